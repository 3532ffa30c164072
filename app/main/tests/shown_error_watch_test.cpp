// The one watcher of what the screens show going wrong: each kind of error a screen shows is
// heard once, named with the screen it shows on; what is not an error is not heard; what a step
// provokes on purpose is heard as expected.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <functional>
#include "binding/NotReadBanner.h"
#include "main/ShownErrorWatch.h"
#include "playback/PlayBackWindow.h"
#include "shell/AppState.h"
#include "shell/PlayStateWords.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"

namespace {

// A screen with a title bar's title, on top of the application's container.
class WatchedScreens : public ::testing::Test {
protected:
    void SetUp() override {
        menu = new SideMenuContainer();
        menu->resize(375, 667);
        AppState::instance().menuController = menu;
        screen = new QWidget();
        screen->setObjectName(QStringLiteral("StorageScreen"));
        auto* column = new QVBoxLayout(screen);
        auto* title = new QLabel(QStringLiteral("Storage"), screen);
        title->setObjectName(QStringLiteral("titleLabel"));
        column->addWidget(title);
        menu->setRootViewController(screen);
        menu->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        ProgressHUD::destroyInstance();
        AppState::instance().menuController = nullptr;
        delete menu;
    }
    struct Heard {
        QString screen, words;
        bool expected;
    };
    std::vector<Heard> hear(ShownErrorWatch& watch, const std::function<void()>& show) {
        std::vector<Heard> got;
        auto c = QObject::connect(&watch, &ShownErrorWatch::shown, [&](const QString& s, const QString& w, bool e) {
            got.push_back({s, w, e});
        });
        show();
        QCoreApplication::processEvents();
        QObject::disconnect(c);
        return got;
    }
    SideMenuContainer* menu = nullptr;
    QWidget* screen = nullptr;
};

TEST_F(WatchedScreens, EveryKindOfShownErrorIsHeardOnceWithItsScreen) {
    ShownErrorWatch watch;
    PlayStateWords words([](const QString&, const QString&) {});
    NotReadBanner* banner = nullptr;
    const QString screenName = QStringLiteral("\"Storage\" (QWidget)");
    struct Case {
        const char* what;
        std::function<void()> show;
        const char* words;  // heard, or null for nothing heard
    } cases[] = {
        {"a failure in the overlay", [] { ProgressHUD::instance().showError(QStringLiteral("Recording failed")); },
         "Recording failed"},
        {"the same failure again (heard once)", [] { ProgressHUD::instance().showError(QStringLiteral("Recording failed")); },
         nullptr},
        {"a success in the overlay", [] { ProgressHUD::instance().showSuccess(QStringLiteral("Saved")); }, nullptr},
        {"a busy overlay", [] { ProgressHUD::instance().showStatus(QStringLiteral("Loading...")); }, nullptr},
        {"the not-read look",
         [&] {
             banner = new NotReadBanner(screen, nullptr);
             banner->setWhy({QStringLiteral("The device answered with values that cannot be right")});
             banner->showOn();
         },
         "The device answered with values that cannot be right"},
        {"an alert with a warning",
         [&] {
             auto* box = new QMessageBox(QMessageBox::Warning, QString(), QStringLiteral("The disk is full"), QMessageBox::Ok, screen);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
         },
         "The disk is full"},
        {"an alert that only informs",
         [&] {
             auto* box = new QMessageBox(QMessageBox::Information, QString(), QStringLiteral("Saved"), QMessageBox::Ok, screen);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->show();
         },
         nullptr},
        {"a play window's fault", [&] { words.lasting(QStringLiteral("Error"), QStringLiteral("Opening failed")); },
         "Opening failed"},
        {"a play window at the end of a recording",
         [&] { words.lasting(QString::fromLatin1(PlayBackWindow::kStateEnded), QStringLiteral("End of the recording")); },
         nullptr},
        {"a play window on a day without recordings",
         [&] { words.lasting(QString::fromLatin1(PlayBackWindow::kStateNoRecord), QStringLiteral("No recording")); },
         nullptr},
    };
    int faults = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = hear(watch, c.show);
        if (!c.words) {
            EXPECT_TRUE(got.empty()) << got.front().words.toStdString();
            continue;
        }
        ++faults;
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(got[0].words.startsWith(QLatin1String(c.words))) << got[0].words.toStdString();
        EXPECT_EQ(got[0].screen, screenName);
        EXPECT_FALSE(got[0].expected);
    }
    EXPECT_EQ(watch.faults(), faults);
    // The banner's words when the screen is left: heard once already, not again.
    EXPECT_TRUE(hear(watch, [&] { watch.look(screen); }).empty());
}

// Words a step provokes on purpose are heard as expected and not counted; a step that asks for
// a refusal hears all as expected while it runs; after that, the same kind is a fault again.
TEST_F(WatchedScreens, WhatAStepAsksForIsHeardAsExpected) {
    ShownErrorWatch watch;
    watch.expect({QStringLiteral("The device disconnected")});
    auto got = hear(watch, [] { ProgressHUD::instance().showError(QStringLiteral("Channel 2 The device disconnected")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].expected);
    watch.expect({});
    watch.expectAll(true);
    got = hear(watch, [] { ProgressHUD::instance().showError(QStringLiteral("No wireless alarm")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].expected);
    watch.expectAll(false);
    got = hear(watch, [] { ProgressHUD::instance().showError(QStringLiteral("Snapshot not saved")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].expected);
    EXPECT_EQ(watch.faults(), 1);
}

// An overlay made anew (its window went, as at the language change) is heard from its first
// message on.
TEST_F(WatchedScreens, ANewOverlayIsHeardFromItsFirstMessage) {
    ShownErrorWatch watch;
    ProgressHUD::destroyInstance();
    const auto got = hear(watch, [] { ProgressHUD::instance().showError(QStringLiteral("Save failed")); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].words, QStringLiteral("Save failed"));
}

} // namespace
