// The shell's window on a real X server with a window manager: resized to a small phone's, a
// phone's and a desktop's size the settings screen fits; an alert shows inside the window (the
// X server shows no second window and the card is drawn over the dimmed screen).
#include <gtest/gtest.h>
#include <QMessageBox>
#include "TestHome.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/AppState.h"
#include "shell/AutoResizing.h"
#include "shell/GUI.h"
#include "shell/InWindowOverlays.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"
#include "testing/CApiDouble.h"
#include "testing/RealWindow.h"
#include "testing/ScreenChecks.h"

namespace {

using namespace screenchecks;

class RealWindowFit : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        TESK_InitLanguage(QFile::encodeName(LanguageTableFile("en")).constData());
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("AppWindow"));
        window->resize(375, 667);
        menu = new SideMenuContainer(window.get());
        menu->setGeometry(window->rect());
        AutoResizing::install(menu);
        auto* root = new QWidget();
        root->setObjectName(QStringLiteral("DeviceList"));
        menu->setRootViewController(root);
        AppState::instance().menuController = menu;
        InWindowOverlays::install(window.get());
    }
    void TearDown() override {
        InWindowOverlays::install(nullptr);
        window.reset();
        ProgressHUD::destroyInstance();
        Points::setScreenSize(Points::kScreenWidth, Points::kScreenHeight);
        AppState::instance().reset();
        Settle();
        ShellFixture::TearDown();
    }
    bool Resize(QSize size) {
        Points::setScreenSize(size.width(), size.height());
        window->resize(size);
        menu->setGeometry(window->rect());
        return realwindow::PumpUntil([&] { return window->size() == size && menu->size() == size; }, 10000);
    }
    std::unique_ptr<QWidget> window;
    SideMenuContainer* menu = nullptr;
};

TEST_F(RealWindowFit, SettingsFitAtEachSizeAndAlertsStayInTheWindow) {
    ASSERT_TRUE(realwindow::ShowAndWait(window.get()));
    menu->present(new LocalConfigureViewController());
    Settle();
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        ASSERT_TRUE(Resize(size)) << size.width();
        const QStringList faults = AllLayoutFaults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << ":\n" << faults.join("\n").toStdString();
    }

    auto* box = new QMessageBox(QMessageBox::NoIcon, GUI::GUI_TS("Warm_prompt"), GUI::GUI_TS("Clean_caches2"),
                                QMessageBox::NoButton, menu);
    box->addButton(GUI::GUI_TS("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    ASSERT_TRUE(realwindow::PumpUntil([&] { return box->isVisible(); }));
    EXPECT_FALSE(box->isWindow());
    EXPECT_TRUE(ForeignWindows(window.get()).isEmpty()) << ForeignWindows(window.get()).join("\n").toStdString();
    QWidget* card = box->parentWidget();
    EXPECT_TRUE(window->rect().contains(QRect(card->mapTo(window.get(), QPoint(0, 0)), card->size())));
    // What the X server shows: the white card over the dimmed window. Places are read at each
    // grab: the window manager may still be moving the window after the resizes.
    QImage shot;
    QPoint inCard, dimmed;
    EXPECT_TRUE(realwindow::WaitForScreen(
        [&](const QImage& s) {
            const QRect c = realwindow::ScreenRect(card), w = realwindow::ScreenRect(window.get());
            inCard = c.topLeft() + QPoint(c.width() / 2, 6);
            dimmed = w.topLeft() + QPoint(w.width() / 2, w.height() - 20);
            return s.rect().contains(inCard) && s.rect().contains(dimmed) && QColor(s.pixel(inCard)).lightness() > 240 &&
                   QColor(s.pixel(dimmed)).lightness() < 200;
        },
        10000, &shot))
        << "card " << inCard.x() << "," << inCard.y() << " dimmed " << dimmed.x() << "," << dimmed.y()
        << " saved " << (shot.save(QStringLiteral("real_window_alert.png")) ? "real_window_alert.png" : "(not saved)");
    box->buttons().first()->click();
    Settle();
    EXPECT_TRUE(window->findChildren<QWidget*>(QStringLiteral("alertLayer")).isEmpty());
}

} // namespace
