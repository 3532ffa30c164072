// The shell's screens fit the window at every size: opened at a phone's size and resized to a
// small phone's and a desktop's, the title stays centred inside the window, no text is clipped,
// nothing leaves the window and every named picture loads; an alert shows inside the window;
// every offered language shows texts, never their keys.
#include <gtest/gtest.h>
#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include "shell/ToastView.h"
#include "shell/MyNavigationBar.h"
#include "shell/HudView.h"
#include <QLineEdit>
#include <QBoxLayout>
#include <map>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include "TestHome.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/AppState.h"
#include "shell/AutoResizing.h"
#include "shell/ClickPicViewController.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/HelpViewController.h"
#include "shell/InWindowMessageBox.h"
#include "shell/InWindowOverlays.h"
#include "shell/UIHelpers.h"
#include "shell/LeftViewController.h"
#include "shell/ConfigureViewController.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/ProgressHUD.h"
#include "shell/SideMenuContainer.h"
#include "shell/StreamSetViewController.h"
#include "shell/VersionViewController.h"
#include "shell/XYShowAlertView.h"
#include "testing/CApiDouble.h"
#include "testing/ScreenChecks.h"

namespace {

using namespace screenchecks;

QString T(const char* key) { return GUI::GUI_TS(key); }

const QSize kSizes[] = {{320, 568}, {375, 667}, {1280, 800}};

// The application window as the program builds it: the menu container fills it.
class WindowFit : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        capidouble::Reset();
        AppState::instance().reset();
        Language("en");
    }
    void TearDown() override {
        InWindowOverlays::install(nullptr);
        Settle();
        window.reset();
        ClickPicViewController::DestroyInstance();
        ProgressHUD::destroyInstance();
        Points::setScreenSize(Points::kScreenWidth, Points::kScreenHeight);
        AppState::instance().reset();
        ShellFixture::TearDown();
    }
    void Language(const char* code) { TESK_InitLanguage(QFile::encodeName(LanguageTableFile(code)).constData()); }
    void Open(QSize size) {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("AppWindow"));
        Resize(size);
        menu = new SideMenuContainer(window.get());
        menu->setGeometry(window->rect());
        AutoResizing::install(menu);
        devices = new QWidget();
        devices->setObjectName(QStringLiteral("DeviceList"));
        menu->keepRootAlive(devices);
        menu->setRootViewController(devices);
        left = new LeftViewController();
        menu->setLeftViewController(left);
        AppState& app = AppState::instance();
        app.menuController = menu;
        app.deviceController = devices;
        app.ayLaunching = [] {};
        window->show();
        Settle();
    }
    // What the application window does on a resize: W and H follow, the root fills it.
    void Resize(QSize size) {
        Points::setScreenSize(Points::fromPx(size.width()), Points::fromPx(size.height()));
        window->resize(size);
        if (menu) menu->setGeometry(window->rect());
        Settle();
    }
    template <class S> S* Present(S* s) {
        menu->present(s);
        Settle();
        return s;
    }
    // Each screen the menu and the settings reach, shown in turn.
    struct Screen {
        const char* name;
        std::function<QWidget*()> open;
    };
    std::vector<Screen> Screens() {
        return {
            {"side menu", [this]() -> QWidget* {
                 menu->showLeftViewController(false);
                 Settle();
                 return left;
             }},
            {"settings", [this]() -> QWidget* { return Present(new LocalConfigureViewController()); }},
            {"general", [this]() -> QWidget* { return Present(new GeneralViewController()); }},
            {"stream", [this]() -> QWidget* { return Present(new StreamSetViewController()); }},
            {"version", [this]() -> QWidget* { return Present(new VersionViewController()); }},
            {"help", [this]() -> QWidget* { return Present(new HelpViewController()); }},
            {"log settings", [this]() -> QWidget* { return Present(new ConfigureViewController()); }},
        };
    }
    void Close(QWidget* s) {
        if (s == left) menu->hideLeftViewController(false);
        else menu->dismiss(s);
        Settle();
    }
    std::unique_ptr<QWidget> window;
    SideMenuContainer* menu = nullptr;
    QWidget* devices = nullptr;
    LeftViewController* left = nullptr;
};

TEST_F(WindowFit, EveryScreenFitsOpenedAndResizedAtEachSize) {
    for (QSize opened : kSizes) {
        Open(opened);
        for (const Screen& sc : Screens()) {
            QWidget* s = sc.open();
            for (QSize size : {opened, kSizes[0], kSizes[2], kSizes[1]}) {
                Resize(size);
                SCOPED_TRACE(QStringLiteral("%1 opened at %2x%3, now %4x%5")
                                 .arg(sc.name).arg(opened.width()).arg(opened.height()).arg(size.width()).arg(size.height())
                                 .toStdString());
                EXPECT_EQ(s->window(), window.get());
                const QStringList faults = AllLayoutFaults(window.get());
                EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            }
            Resize(opened);
            Close(s);
        }
        window.reset();
        menu = nullptr;
    }
}

TEST_F(WindowFit, EveryOfferedLanguageShowsTextsNotKeys) {
    for (const QString& code : OfferedLanguageCodes()) {
        Language(code.toUtf8().constData());
        Open(kSizes[1]);
        for (const Screen& sc : Screens()) {
            QWidget* s = sc.open();
            SCOPED_TRACE(QStringLiteral("%1 in %2").arg(sc.name, code).toStdString());
            const QStringList faults = RawKeyFaults(window.get(), code) + PictureFaults(window.get());
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            Close(s);
        }
        window.reset();
        menu = nullptr;
    }
}

TEST_F(WindowFit, AlertsAndNoticesShowInsideTheWindow) {
    Open(kSizes[1]);
    InWindowOverlays::install(window.get());
    auto* box = new QMessageBox(QMessageBox::NoIcon, T("Warm_prompt"),
                                T("If you change your current language, you need to close and reopen push switches, to ensure the proper push language"),
                                QMessageBox::NoButton, menu);
    box->addButton(T("OK"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    Settle();
    EXPECT_TRUE(ForeignWindows(window.get()).isEmpty()) << ForeignWindows(window.get()).join("\n").toStdString();
    ASSERT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isWindow());
    QWidget* layer = InWindowOverlays::layerOf(box);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->geometry(), window->rect());
    auto* title = layer->findChild<QLabel*>(QStringLiteral("alertTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), T("Warm_prompt"));
    for (QSize size : kSizes) {
        Resize(size);
        const QRect card(box->parentWidget()->mapTo(window.get(), QPoint(0, 0)), box->parentWidget()->size());
        EXPECT_TRUE(window->rect().contains(card)) << size.width();
        EXPECT_LE(std::abs(card.center().x() - window->rect().center().x()), 2);
        const QStringList faults = ClippedFaults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
    box->buttons().first()->click();
    Settle();
    EXPECT_TRUE(window->findChildren<QWidget*>(QStringLiteral("alertLayer")).isEmpty());

    // The progress overlay and the banner are views of the window too.
    ProgressHUD::instance().showSuccess(QStringLiteral("ok"), 0);
    XYShowAlertView::shareInstance()->showAlertViewWithTitle(QStringLiteral("t"), QStringLiteral("d"));
    Settle();
    EXPECT_EQ(ProgressHUD::instance().window(), window.get());
    EXPECT_EQ(XYShowAlertView::shareInstance()->window(), window.get());
    EXPECT_TRUE(ForeignWindows(window.get()).isEmpty()) << ForeignWindows(window.get()).join("\n").toStdString();
    delete XYShowAlertView::shareInstance();
}

// Every message box is the one in-window message box, laid out for the window at each size:
// the title once, the texts wrapped to the card's width (not a word or a character to a line)
// and whole, the buttons inside the card, and a press of a shown button answers the message
// box with its own button, as the screens expect.
TEST_F(WindowFit, MessageBoxesAreLaidOutForTheWindowAndAnsweredWhereTheyAreShown) {
    struct Case {
        const char* name;
        const char* language;
        std::function<QMessageBox*()> open;
        const char* answer;  // the text of the button pressed
    };
    const QString notice =
        QStringLiteral("If you change your current language, you need to close and reopen push switches, to ensure the proper push language");
    const std::vector<Case> cases = {
        // The shell's one-button alert: title and text alike, the message as informative text.
        {"helper alert", "en", [&] { return UIHelpers::showAlertWithTitle(T("Warm_prompt"), T(notice.toUtf8().constData()), T("OK")); }, "OK"},
        {"helper alert zh_TW", "zh_TW", [&] { return UIHelpers::showAlertWithTitle(T("Warm_prompt"), T(notice.toUtf8().constData()), T("OK")); }, "OK"},
        {"helper alert ko_KR", "ko_KR", [&] { return UIHelpers::showAlertWithTitle(T("Warm_prompt"), T(notice.toUtf8().constData()), T("OK")); }, "OK"},
        // A message box with a title, a text and two buttons; the second answers.
        {"two buttons", "en", [&] {
             auto* box = new QMessageBox(QMessageBox::NoIcon, T("Warm_prompt"), T("Clean_caches2"), QMessageBox::NoButton, menu);
             box->addButton(T("Cancel"), QMessageBox::RejectRole);
             box->addButton(T("OK"), QMessageBox::AcceptRole);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->open();
             return box;
         }, "OK"},
        // No button given: the toolkit's OK, shown too.
        {"no button", "en", [&] {
             auto* box = new QMessageBox(menu);
             box->setAttribute(Qt::WA_DeleteOnClose);
             box->setText(QStringLiteral("Channel1 has no recording on this day; choose another day or channel"));
             box->open();
             return box;
         }, "OK"},
    };
    for (const Case& c : cases) {
        for (QSize size : kSizes) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()));
            Language(c.language);
            Open(size);
            InWindowOverlays::install(window.get());
            QPointer<QMessageBox> box = c.open();
            Settle();
            ASSERT_TRUE(box && box->isVisible());
            EXPECT_FALSE(box->isWindow());
            QWidget* layer = InWindowOverlays::layerOf(box);
            ASSERT_TRUE(layer);
            auto* card = layer->findChild<InWindowMessageBox*>();
            ASSERT_TRUE(card);
            const QRect cardRect(card->mapTo(window.get(), QPoint(0, 0)), card->size());
            EXPECT_TRUE(window->rect().contains(cardRect));
            EXPECT_LE(std::abs(cardRect.center().x() - window->rect().center().x()), 2);
            int titles = 0;
            for (QLabel* l : layer->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == box->windowTitle()) ++titles;
            EXPECT_LE(titles, 1) << "title shown " << titles << " times";
            int texts = 0;
            for (QLabel* l : {card->messageLabel(), card->informativeLabel()}) {
                if (!l->isVisible()) continue;
                ++texts;
                const QFontMetrics fm(l->font());
                EXPECT_GE(l->width(), card->width() - 40) << l->text().toStdString();
                EXPECT_GE(l->height() + 1, l->heightForWidth(l->width())) << l->text().toStdString();
                const int lines = l->heightForWidth(l->width()) / fm.lineSpacing();
                EXPECT_LE(lines, fm.horizontalAdvance(l->text()) / l->width() + 2) << l->text().toStdString();
            }
            EXPECT_EQ(texts, 1);
            const QStringList faults = ClippedFaults(window.get()) + HiddenFaults(layer);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            ASSERT_EQ(card->buttons().size(), box->buttons().size());
            for (QPushButton* b : card->buttons()) {
                EXPECT_TRUE(b->isVisible());
                EXPECT_TRUE(card->rect().contains(QRect(b->mapTo(card, QPoint(0, 0)), b->size()))) << b->text().toStdString();
            }
            // The way out on the left, the answer on the right.
            if (card->buttons().size() == 2) {
                EXPECT_EQ(card->buttons().first()->text(), T("Cancel"));
            }
            QAbstractButton* expected = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == T(c.answer) || (!expected && b->text().remove(u'&') == QLatin1String("OK"))) expected = b;
            ASSERT_TRUE(expected);
            QSignalSpy finished(box.data(), &QDialog::finished);
            QAbstractButton* clicked = nullptr;
            QObject::connect(box.data(), &QMessageBox::buttonClicked, [&](QAbstractButton* b) { clicked = b; });
            QPushButton* shown = nullptr;
            for (QPushButton* b : card->buttons())
                if (b->text() == expected->text()) shown = b;
            ASSERT_TRUE(shown);
            QTest::mouseClick(shown, Qt::LeftButton);
            EXPECT_EQ(clicked, expected);
            EXPECT_EQ(finished.count(), 1);
            Settle();
            EXPECT_TRUE(!box || !box->isVisible());
            for (QWidget* l : window->findChildren<QWidget*>(QStringLiteral("alertLayer"))) EXPECT_FALSE(l->isVisible());
            InWindowOverlays::install(nullptr);
            window.reset();
            menu = nullptr;
        }
    }
    Language("en");
}

// A screen placed by hand at the phone's size (a panel inset on both sides holding a field
// with its key beside it, a key at the far edge, a centred picture, a near-edge label) gives one
// layout per window size, whichever sizes the window went through before: a field that fell
// under the rule's stretching share at a small window kept that width at every larger one. A
// child the screen moves itself between two resizes is taken where the screen put it.
TEST(AutoResizingRule, OneLayoutPerSizeWhateverCameBefore) {
    QWidget screen;
    screen.resize(375, 667);
    auto* panel = new QWidget(&screen);
    panel->setGeometry(40, 80, 295, 300);
    auto* field = new QWidget(panel);
    field->setGeometry(0, 50, 195, 40);  // two thirds of the panel at 375, just over half at 320
    auto* key = new QWidget(panel);
    key->setGeometry(205, 50, 90, 40);
    auto* corner = new QWidget(&screen);
    corner->setGeometry(325, 10, 40, 40);
    auto* picture = new QWidget(&screen);
    picture->setGeometry(127, 400, 120, 60);
    auto* label = new QWidget(&screen);
    label->setGeometry(20, 500, 100, 20);
    AutoResizing::install(&screen);
    screen.show();  // a hidden widget hears of its new size only when shown
    const QList<QWidget*> children{panel, field, key, corner, picture, label};
    auto layout = [&] {
        QList<QRect> out;
        for (QWidget* w : children) out << w->geometry();
        return out;
    };
    std::map<int, QList<QRect>> first;
    for (QSize size : {QSize(375, 667), QSize(320, 568), QSize(375, 667), QSize(1280, 800), QSize(320, 568), QSize(1280, 800)}) {
        screen.resize(size);
        const QList<QRect> now = layout();
        auto [it, fresh] = first.emplace(size.width(), now);
        if (!fresh) EXPECT_EQ(now, it->second) << "at " << size.width() << "x" << size.height();
    }
    // The field keeps its share of the panel and the key its margin at the panel's far edge.
    screen.resize(1280, 800);
    EXPECT_EQ(panel->geometry(), QRect(40, 80, 1200, 300));
    EXPECT_EQ(field->width(), panel->width() - 100);
    EXPECT_EQ(key->geometry().right(), panel->width() - 1);
    // Moved by its screen: from there on.
    screen.resize(375, 667);
    label->setGeometry(20, 520, 100, 20);
    screen.resize(320, 568);
    EXPECT_EQ(label->geometry(), QRect(20, 568 - 127 - 20, 100, 20));  // its new foot margin
    screen.resize(375, 667);
    EXPECT_EQ(label->geometry(), QRect(20, 520, 100, 20));
}

// Every kind of notice (the progress overlay's message, a toast, a success notice, the alarm
// banner) on every kind of screen (a form whose OK and Cancel sit in the window's middle, a list
// whose rows hold keys down the window, a page of fields under a title bar): it lies over no
// key, field or title bar, at each window size.
TEST_F(WindowFit, NoticesLieInFreeSpaceOnEveryScreen) {
    struct Place {
        const char* name;
        std::function<void(QWidget*)> build;
    };
    const Place places[] = {
        {"form with its keys in the middle", [](QWidget* s) {
             auto* bar = MyNavigationBar::makeFullBar(s, "Edit", [] {});
             (void)bar;
             auto* column = new QVBoxLayout(s);
             column->setContentsMargins(20, 80, 20, 20);
             for (int i = 0; i < 4; ++i) column->addWidget(new QLineEdit(s));
             auto* keys = new QHBoxLayout();
             keys->addWidget(new QPushButton(QStringLiteral("OK"), s));
             keys->addWidget(new QPushButton(QStringLiteral("Cancel"), s));
             column->addLayout(keys);
             column->addStretch(1);
         }},
        {"list of rows with keys", [](QWidget* s) {
             MyNavigationBar::makeFullBar(s, "File List", [] {});
             auto* column = new QVBoxLayout(s);
             column->setContentsMargins(0, 64, 0, 0);
             column->setSpacing(0);
             for (int i = 0; i < 12; ++i) {
                 auto* row = new QHBoxLayout();
                 auto* key = new QPushButton(QStringLiteral("Get"), s);
                 key->setFixedHeight(40);
                 row->addWidget(key);
                 row->addWidget(new QLabel(QStringLiteral("10:0%1:00").arg(i % 10), s), 1);
                 column->addLayout(row);
             }
             column->addStretch(1);
         }},
    };
    const struct {
        const char* name;
        std::function<QWidget*()> show;
    } kinds[] = {
        {"message", [] {
             ProgressHUD::instance().showSuccess(QStringLiteral("Connected directly"), 60000);
             return static_cast<QWidget*>(&ProgressHUD::instance());
         }},
        {"toast", [this] { return static_cast<QWidget*>(ToastView::show(menu->top(), QStringLiteral("Saved"), 60000)); }},
        {"notice", [this] {
             HudView* hud = HudView::showSuccess(QStringLiteral("Saved"), window.get());
             return hud->findChild<QWidget*>(QStringLiteral("hudBox"));
         }},
        {"banner", [] {
             XYShowAlertView::shareInstance()->showAlertViewWithTitle(QStringLiteral("Alarm"), QStringLiteral("Motion detection"));
             return static_cast<QWidget*>(XYShowAlertView::shareInstance());
         }},
    };
    for (QSize size : kSizes) {
        Open(size);
        InWindowOverlays::install(window.get());
        for (const Place& place : places)
            for (const auto& kind : kinds) {
                SCOPED_TRACE(QStringLiteral("%1 on a %2 at %3x%4").arg(kind.name, place.name).arg(size.width()).arg(size.height()).toStdString());
                auto* screen = new QWidget();
                place.build(screen);
                Present(screen);
                QWidget* notice = kind.show();
                Settle();
                ASSERT_TRUE(notice && notice->isVisible());
                const QRect n(notice->mapTo(window.get(), QPoint(0, 0)), notice->size());
                EXPECT_TRUE(window->rect().contains(n));
                for (QWidget* w : screen->findChildren<QWidget*>()) {
                    if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<MyNavigationBar*>(w)))
                        continue;
                    const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
                    EXPECT_FALSE(r.intersects(n)) << w->metaObject()->className() << " " << w->objectName().toStdString() << " under it";
                }
                ProgressHUD::instance().dismiss();
                XYShowAlertView::shareInstance()->hide();
                for (QWidget* t : window->findChildren<QWidget*>(QStringLiteral("ToastView"))) delete t;
                for (HudView* h : window->findChildren<HudView*>()) delete h;
                Close(screen);
            }
        InWindowOverlays::install(nullptr);
        delete XYShowAlertView::shareInstance();
        window.reset();
        menu = nullptr;
    }
}

// The walk's check that a size gives its layout again: a field placed otherwise at a size
// seen before is named; the same place, a list's scroll or a clock's new text are not.
TEST(LayoutWatchCheck, NamesWhatIsNotWhereItWasAtASizeSeenBefore) {
    QWidget window;
    window.resize(375, 667);
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("field"));
    field->setGeometry(20, 80, 335, 40);
    auto* clock = new QLabel(QStringLiteral("10:00:00"), &window);
    clock->setGeometry(20, 140, 100, 20);
    window.show();
    LayoutWatch watch(&window);
    EXPECT_TRUE(watch.look(&window).isEmpty());
    window.resize(320, 568);
    field->setGeometry(20, 80, 180, 40);
    clock->setText(QStringLiteral("10:00:01"));
    EXPECT_TRUE(watch.look(&window).isEmpty());
    window.resize(375, 667);
    clock->setGeometry(40, 150, 90, 20);  // its text changed: not compared
    const QStringList faults = watch.look(&window);
    ASSERT_EQ(faults.size(), 1) << faults.join("\n").toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("field "))) << faults[0].toStdString();
    field->setGeometry(20, 80, 335, 40);
    EXPECT_TRUE(watch.look(&window).isEmpty());
}

} // namespace
