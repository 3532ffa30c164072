#pragma once
// Configuration screens on the recording double: a fresh file tree, English texts, virtual
// time, and a navigation stack the screens are presented on.
#include <gtest/gtest.h>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/AppPaths.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#include "form/FormValues.h"
#include "shell/UISwitch.h"
#include <QLabel>
#include <algorithm>
#include "testing/CApiDouble.h"
#include "testing/ScreenChecks.h"

class ConfigScreenFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        capidouble::Reset();
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        nav.show();
    }
    void TearDown() override {
        pump();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    // The stack at a small phone's, a phone's and a desktop's window size: title centred, no
    // text clipped, nothing outside the window, every picture there.
    void expectFitsAtEachSize() {
        for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
            Points::setScreenSize(size.width(), size.height());
            nav.resize(size);
            pump();
            const QStringList faults = screenchecks::AllLayoutFaults(&nav);
            EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << ":\n" << faults.join("\n").toStdString();
        }
    }
    // Answers waiting on the main loop, then the Qt turns they queued.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            XMainLoop::RunPending();
            QCoreApplication::processEvents();
        }
    }
    static std::string Reply(const std::string& name, const std::string& body) {
        return "{\"Name\":\"" + name + "\",\"" + name + "\":" + body + "}";
    }
    // The JSON text of a write as sent (its terminating NUL checked and dropped).
    static QJsonDocument Sent(const capidouble::Call& c) {
        std::string text = c.arg(3);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(c.arg(4), std::to_string(text.size()));
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\0');
            text.pop_back();
        }
        return QJsonDocument::fromJson(QByteArray::fromStdString(text));
    }
    bool onStack(QWidget* w) const { return nav.contains(w); }
    // Every value control of the screen that shows a value (a switch's setting, a slider's
    // place, a field's or a value label's text, a choice), one line each.
    static QStringList ValuesShown(QWidget* screen) {
        QStringList out;
        for (const QString& c : FormValues::shown(screen)) out << c + " shows a value";
        return out;
    }
    // The not-read look every configuration screen shares, one line per fault: below the banner,
    // every shown part of the form lies under it (none half covered), out of reach, its words
    // drawn in the disabled grey (no darker than `darkest`), and no control shows a value.
    static QStringList NotReadLookFaults(QWidget* screen, const QWidget* banner, int darkest = 100) {
        QStringList out = ValuesShown(screen);
        for (QWidget* w : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (w == banner || w->isWindow() || !w->isVisible() || w->geometry().top() < banner->geometry().top()) continue;
            const QString name = QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
            if (w->geometry().top() <= banner->geometry().bottom()) out << name + " lies under the banner";
            if (w->isEnabled()) out << name + " can be used";
            QList<QLabel*> labels = w->findChildren<QLabel*>();
            if (auto* l = qobject_cast<QLabel*>(w)) labels << l;
            for (QLabel* l : labels) {
                if (!l->isVisible() || l->text().trimmed().isEmpty()) continue;
                const QImage img = l->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                int dark = 255;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x) {
                        const QRgb px = img.pixel(x, y);
                        if (qAlpha(px) >= 200) dark = std::min(dark, qGray(px));
                    }
                if (dark < darkest) out << name + ": words drawn dark (" + QString::number(dark) + "): " + l->text();
            }
        }
        return out;
    }
    // Answers each configuration read from the table by its name (a missing name: no answer;
    // a code below 0: that failure, without a text).
    static void answerReads(std::map<std::string, std::pair<int, std::string>> table) {
        capidouble::Respond(TeskMsg::EMSG_DEV_GET_CONFIG_JSON, [table](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = table.find(c.arg(2));
            if (it == table.end()) return std::nullopt;
            capidouble::Answer a{.param1 = it->second.first, .str = c.arg(2)};
            if (a.param1 >= 0) a.data = Reply(c.arg(2), it->second.second);
            return a;
        });
    }
    // Answers each configuration write by its name with the result in the table (none: no answer).
    static void answerWrites(std::map<std::string, int> results) {
        capidouble::Respond(TeskMsg::EMSG_DEV_SET_CONFIG_JSON, [results](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = results.find(c.arg(2));
            if (it == results.end()) return std::nullopt;
            return capidouble::Answer{.param1 = it->second, .str = c.arg(2)};
        });
    }

    QTemporaryDir dir;
    ManualTimerHost timers;
    NavigationStack nav;
};
