/*
 * Shows a settings page with an icon, a version line and a three-row table, and leads from it to
 * other screens. viewDidLoad sizes the page and fills m_showListArr, then configSubView calls the
 * builders, which create their view on first use and keep it in a member. A row tap reaches
 * didSelectRow, which finds the row by its translated text. Three taps on the icon, caught in
 * eventFilter, open ClickPicViewController when its screens are enabled. The back button opens the
 * side menu instead of leaving the page.
 */
#include "shell/LocalConfigureViewController.h"
#include <QMouseEvent>
#include <QStringListModel>
#include "shell/ClickPicViewController.h"
#include "shell/GUI.h"
#include "shell/GeneralViewController.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/SideMenuContainer.h"
#include "shell/VersionViewController.h"

namespace {
// Translation keys in row order. didSelectRow picks its action by index into this array, so moving
// a key here means moving its branch there too.
const char* const kRows[] = {"account_privacy", "general", "Shared"};

// A plain row: the text and a disclosure mark, no highlight.
class SettingsCell : public TableViewCell {
public:
    explicit SettingsCell(const QString& id) : TableViewCell(id) {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("SettingsCell { background: white; border-bottom: 1px solid rgb(220,220,220); }"));
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("textLabel"));
        text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        mark = new QLabel(QStringLiteral("\u203A"), this);
        mark->setObjectName(QStringLiteral("disclosure"));
        mark->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent; font-size: 20px;"));
    }
    void resizeEvent(QResizeEvent*) override {
        // At scale 1 a cell 280 wide puts the text at 15 to 245 and the mark at 255 to 275, so
        // long text stops 10 short of the mark.
        text->setGeometry(Points::pt(15), 0, width() - Points::pt(50), height());
        mark->setGeometry(width() - Points::pt(25), 0, Points::pt(20), height());
    }
    QLabel* text;
    QLabel* mark;
};
} // namespace

LocalConfigureViewController::LocalConfigureViewController() { setObjectName(QStringLiteral("LocalConfigureViewController")); }

void LocalConfigureViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The size comes first because the builders below work out their positions from width() and
    // height().
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("LocalConfigureViewController { background: white; }"));
    // This appends, so a second run would double the rows. It must also come before configSubView,
    // where the model takes its copy of the list.
    for (const char* k : kRows) m_showListArr << GUI::GUI_TS(k);
    createNaviBar();
    configSubView();
}

void LocalConfigureViewController::createNaviBar() {
    m_bar = MyNavigationBar::makeFullBar(this, "Settings", [this] { backAction(); });
}

void LocalConfigureViewController::backAction() {
    // current() prefers the container held in AppState and then walks up the parents. With
    // neither, the button does nothing.
    if (SideMenuContainer* menu = SideMenuContainer::current(this)) menu->showLeftViewController(true);
}

QLabel* LocalConfigureViewController::IconIView() {
    if (!m_icon) {
        // Points::rect takes points while width() is in pixels, hence the conversion back. For a
        // page 320 points wide the icon gets x 130 to 190 and y 120 to 180, centred on (160, 150).
        const double W = Points::fromPx(width());
        m_icon = new QLabel(this);
        m_icon->setObjectName(QStringLiteral("IconIView"));
        m_icon->setGeometry(Points::rect(W / 2 - 30, 150 - 30, 60, 60));
        m_icon->setScaledContents(true);
        Images::setOn(m_icon, QStringLiteral("Icon.png"));
        m_icon->installEventFilter(this);  // the tap recogniser
    }
    return m_icon;
}

QLabel* LocalConfigureViewController::versionLab() {
    if (!m_version) {
        const double W = Points::fromPx(width());
        m_version = new QLabel(this);
        m_version->setObjectName(QStringLiteral("versionLab"));
        // Centred on y 200, so it covers 180 to 220 and begins right where the icon ends.
        m_version->setGeometry(Points::rect(0, 200 - 20, W, 40));
        m_version->setAlignment(Qt::AlignCenter);
        m_version->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    return m_version;
}

TableView* LocalConfigureViewController::dataListTView() {
    if (!m_table) {
        const double W = Points::fromPx(width()), H = Points::fromPx(height());
        // The model holds a copy of the list, while the cell function reads its text from
        // m_showListArr. Both must keep the same rows in the same order.
        m_model = new QStringListModel(m_showListArr, this);
        m_table = new TableView(this);
        m_table->setObjectName(QStringLiteral("dataListTView"));
        // To the foot of the screen: H - 130 high from y 250 reached 120 points below it.
        m_table->setGeometry(Points::rect(20, 250, W - 40, H - 250));
        m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_table->setFrameShape(QFrame::NoFrame);
        m_table->registerCell(QStringLiteral("cell"), [] { return new SettingsCell(QStringLiteral("cell")); });
        m_table->setCellFunction([this](TableView* t, int row) -> TableViewCell* {
            // The cast holds because the maker registered under "cell" builds nothing but
            // SettingsCell.
            auto* c = static_cast<SettingsCell*>(t->dequeueReusableCell(QStringLiteral("cell")));
            c->text->setText(m_showListArr.value(row));
            return c;
        });
        m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
        m_table->setModel(m_model);
    }
    return m_table;
}

void LocalConfigureViewController::configSubView() {
    // Called just to create the icon; the returned pointer isn't needed here.
    IconIView();
    // The two-argument arg() fills both places in one pass, so a percent sign in the translated
    // label can't be mistaken for a place marker.
    versionLab()->setText(QStringLiteral("%1  V%2").arg(GUI::GUI_TS("About_Quorvi"), VersionViewController::shortVersionString()));
    dataListTView();
}

bool LocalConfigureViewController::eventFilter(QObject* o, QEvent* e) {
    if (o == m_icon && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // A release counts as a tap only with the left button and inside the icon. Other releases
        // on the icon are still swallowed by the return below.
        if (me->button() == Qt::LeftButton && m_icon->rect().contains(me->position().toPoint())) phototapped();
        return true;
    }
    return BaseViewController::eventFilter(o, e);
}

void LocalConfigureViewController::phototapped() {
    // Without the diagnostic screens the icon is only a picture.
    if (!ClickPicViewController::logScreensEnabled()) return;
    // Taps one and two stop here, and the third goes on and resets the count, so opening the
    // viewer again takes three more. No time limit applies between taps.
    if (++m_clickpicnum < 3) return;
    m_clickpicnum = 0;
    presentViewController(ClickPicViewController::Instance(), true);
}

void LocalConfigureViewController::didSelectRow(int row) {
    // value() gives an empty string for a row out of range instead of failing.
    const QString text = m_showListArr.value(row);
    if (text == GUI::GUI_TS(kRows[0])) {
        // make() returns null when no plain maker is registered for this screen, and the user then
        // gets a message instead of a page.
        if (QWidget* s = ScreenRegistry::make(ScreenId::ProtectAccountViewController)) presentOrderViewController(s);
        else ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
    } else if (text == GUI::GUI_TS(kRows[1])) {
        presentOrderViewController(new GeneralViewController());
    } else if (text == GUI::GUI_TS(kRows[2])) {
        share();
    }
}

void LocalConfigureViewController::share() {
    ShareService& sharing = ShareService::instance();
    // The default share data: WeChat message type and both WeChat targets' title and page.
    const QString title = GUI::GUI_TS("Quorvi_Description");
    const QString url = SettingsStore::standard().string(QLatin1String(SettingKeys::kAppStoreUrl));
    // These values go into the shared service before the sheet opens, and both targets get the
    // same title and page.
    sharing.setExtraInfo(QStringLiteral("wechatMessageType"), 4);
    sharing.setExtraInfo(QStringLiteral("wechatSessionTitle"), title);
    sharing.setExtraInfo(QStringLiteral("wechatTimelineTitle"), title);
    sharing.setExtraInfo(QStringLiteral("wechatSessionUrl"), url);
    sharing.setExtraInfo(QStringLiteral("wechatTimelineUrl"), url);
    sharing.showShareActionSheet(this, sharing.appKey(), QStringLiteral("Quorvi"), QStringLiteral("icon.png"),
                                 {QLatin1String(ShareTargets::kWeChatSession), QLatin1String(ShareTargets::kWeChatTimeline)},
                                 this);
}
