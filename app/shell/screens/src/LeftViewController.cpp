/*
 * Runs the side menu: a table of destinations, links to the version and help screens, and the
 * logout button. The rows are rebuilt from the settings on each question, so reloadRows() must run
 * after the connection mode or push flag changes; viewDidAppear() sees to that. A tap passes
 * through didSelectRow() and localLogin() or cloudLogin() to open(), which replaces the root of
 * the SideMenuContainer, while openOver() presents a screen on top of it. Logging out stops the
 * network layer on a worker, and loggedOut() then resets the menu and presents the login screen.
 */
#include "shell/LeftViewController.h"
#include <optional>
#include <QPointer>
#include <QStringListModel>
#include "TeskSDK/TeskSDK.h"
#include "shell/AppState.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/HelpViewController.h"
#include "shell/Images.h"
#include "shell/LocalConfigureViewController.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/SideMenuContainer.h"
#include "shell/VersionViewController.h"

namespace {

// In points, and used twice: for the cells and for placing the links under the last row in
// layoutViews(). Both must agree, or the links overlap the rows.
constexpr double kRowHeight = 60;
constexpr double kHeaderHeight = 64;

// One menu destination. The texts are plain pointers that are not copied, so they must outlive the
// entry, as string literals do.
struct Entry {
    // A key for the text table, not the shown text: the cell function translates it.
    const char* title;
    const char* image;
    const char* screen;  // the class the row opens
    // When empty, open() finds the screen itself: the shared device screen for row 0, otherwise a
    // new LocalConfigureViewController.
    std::optional<ScreenId> registered;  // made by its area through the ScreenRegistry
};
// The recordings icon has no ".png" ending: it is named so among the pictures.
const Entry kDevices{"DeviceList", "DeviceList.png", "DeviceListViewController", std::nullopt};
const Entry kRecords{"Local_Records", "Local_Records", screenName(ScreenId::LocalVideoViewController),
                     ScreenId::LocalVideoViewController};
const Entry kAlbum{"LocalAlbum", "LocalAlbum.png", screenName(ScreenId::MyPictureVC), ScreenId::MyPictureVC};
const Entry kPush{"Push", "Push.png", screenName(ScreenId::FunctionPushViewController),
                  ScreenId::FunctionPushViewController};
const Entry kSettings{"Settings", "Local_Settings.png", "LocalConfigureViewController", std::nullopt};

// The rows listed now, built afresh for every question.
std::vector<Entry> Entries(bool local) {
    // The device list must stay first, since open() treats row 0 as that screen. The push row goes
    // in before the settings, so the settings are row 3 without it and row 4 with it.
    std::vector<Entry> e{kDevices, kRecords, kAlbum};
    if (!local && SettingsStore::standard().boolean(QLatin1String(SettingKeys::kPushFlag))) e.push_back(kPush);
    e.push_back(kSettings);
    return e;
}

QPushButton* FootButton(const char* key, const char* name, QWidget* parent) {
    auto* b = new QPushButton(GUI::GUI_TS(key), parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; text-decoration: underline; }"));
    return b;
}

} // namespace

// A menu row whose picture and title are made on first use and sized from the cell's height at
// that moment. The cell must have its final height before leftImage() or titleLab() is called.
LeftMainTableViewCell::LeftMainTableViewCell(const QString& reuseId, QWidget* parent) : TableViewCell(reuseId, parent) {
    setObjectName(QStringLiteral("LeftMainTableViewCell"));
    // Drawn at full strength: dimmed to 0.3, white on the menu's dark blue fell to about 2:1
    // contrast and the rows looked switched off.
    setAttribute(Qt::WA_TranslucentBackground);
}

void LeftMainTableViewCell::resizeEvent(QResizeEvent* e) {
    TableViewCell::resizeEvent(e);
    if (m_titleLab) {
        QRect r = m_titleLab->geometry();
        // The title takes up to 280 points but stops 10 short of the row's edge. In a
        // 60-point-high row it starts at 61: a width of 320 leaves 249, and a width of 360 would
        // leave 289, cut to 280. The outer limit keeps a very narrow row from giving a negative
        // width.
        r.setWidth(std::max(0, std::min(Points::pt(280), width() - r.x() - Points::pt(10))));
        m_titleLab->setGeometry(r);
    }
}

QLabel* LeftMainTableViewCell::leftImage() {
    if (!m_leftImage) {
        const double h = Points::fromPx(height());
        titleLab();  // the label goes in first, then the picture
        m_leftImage = new QLabel(this);
        m_leftImage->setObjectName(QStringLiteral("leftImage"));
        // At a height of 60 this is a 46-point square from 10 to 56, five points clear of the
        // title at 61.
        m_leftImage->setGeometry(Points::rect(10, 7, h - 14, h - 14));
        m_leftImage->setScaledContents(true);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_leftImage->show();
    }
    return m_leftImage;
}

QLabel* LeftMainTableViewCell::titleLab() {
    if (!m_titleLab) {
        const double h = Points::fromPx(height());
        m_titleLab = new QLabel(this);
        m_titleLab->setObjectName(QStringLiteral("titleLab"));
        // Sized once; later changes of the row's width are followed by resizeEvent(), changes of
        // its height are not.
        m_titleLab->setGeometry(Points::rect(h + 1, 5, 280, h - 10));
        m_titleLab->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        m_titleLab->show();
    }
    return m_titleLab;
}

LeftViewController::LeftViewController() { setObjectName(QStringLiteral("LeftViewController")); }

// "Local" and "AP" both count as local. Any other value, an empty one included, selects the cloud
// rows.
bool LeftViewController::isLocalMode() {
    const QString mode = SettingsStore::standard().string(QLatin1String(SettingKeys::kConnectionMode));
    return mode == QLatin1String("Local") || mode == QLatin1String("AP");
}

// Describes a row as the menu stands at this moment. A row outside the list gives an empty map,
// whose values read as empty texts.
QVariantMap LeftViewController::entryAt(int row) const {
    const std::vector<Entry> e = Entries(isLocalMode());
    if (row < 0 || row >= (int)e.size()) return {};
    return {{QStringLiteral("title"), QLatin1String(e[row].title)},
            {QStringLiteral("imageName"), QLatin1String(e[row].image)},
            {QStringLiteral("screen"), QLatin1String(e[row].screen)}};
}

void LeftViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_background = new QLabel(this);
    m_background->setObjectName(QStringLiteral("background"));
    m_background->setScaledContents(true);
    Images::setOn(m_background, QStringLiteral("settingBackground.png"));

    m_header = new QLabel(GUI::GUI_TS("Main_Menu"), this);
    m_header->setObjectName(QStringLiteral("menuHeader"));
    m_header->setAlignment(Qt::AlignCenter);
    // Helvetica is rarely installed here, and what stands in for it runs taller than the
    // header's 22 points: the application's own font, bold.
    QFont hf = m_header->font();
    hf.setBold(true);
    hf.setPixelSize(Points::pt(20));
    m_header->setFont(hf);
    m_header->setStyleSheet(QStringLiteral("color: white; background: transparent;"));

    // Starts empty; reloadRows() at the end of viewDidLoad() fills it.
    m_model = new QStringListModel(this);
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("myTableView"));
    m_table->setRowHeight(kRowHeight);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    // The menu's picture shows through the rows.
    m_table->setStyleSheet(QStringLiteral("#myTableView { background: transparent; }"));
    // Each rule is bound to the widget's own object name, so it does not spread to the cells
    // inside, which set their own background when selected.
    for (QWidget* w : {m_table->viewport(), m_table->widget()})
        if (w) w->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(w->objectName()));
    m_table->registerCell(QStringLiteral("cell"), [] {
        // At its row's height before its views are made: they are sized from it.
        auto* c = new LeftMainTableViewCell(QStringLiteral("cell"));
        c->resize(Points::pt(Points::screenWidth()), Points::pt(kRowHeight));
        return c;
    });
    m_table->setCellFunction([this](TableView* t, int row) -> TableViewCell* {
        auto* cell = qobject_cast<LeftMainTableViewCell*>(t->dequeueReusableCell(QStringLiteral("cell")));
        // The cast yields null for a cell of another class, and no cell is returned then.
        if (!cell) return nullptr;
        const QVariantMap e = entryAt(row);
        cell->titleLab()->setText(GUI::GUI_TS(e.value(QStringLiteral("title")).toString().toLatin1().constData()));
        Images::setOn(cell->leftImage(), e.value(QStringLiteral("imageName")).toString());
        // Selection is set afresh each time a cell is filled, both ways, so a cell reused from the
        // chosen row loses its highlight.
        cell->setProperty("selected", row == m_myPath);
        cell->setStyleSheet(row == m_myPath ? QStringLiteral("LeftMainTableViewCell { background: rgba(255,255,255,80); }")
                                            : QString());
        // A plain widget subclass needs this attribute for its style sheet background to be
        // painted; without it the highlight would not show.
        cell->setAttribute(Qt::WA_StyledBackground, row == m_myPath);
        return cell;
    });
    m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
    m_table->setModel(m_model);

    // The label first, the button over it.
    m_logoutLabel = new QLabel(GUI::GUI_TS("Logout"), this);
    m_logoutLabel->setObjectName(QStringLiteral("logoutLabel"));
    m_logoutLabel->setAlignment(Qt::AlignCenter);
    m_logoutLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_logout = new QPushButton(this);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setStyleSheet(QStringLiteral(
        "QPushButton { background: rgba(255,255,255,51); border: 1px solid white; border-radius: 3px; color: white; }"
        "QPushButton:pressed { color: lightgray; }"));
    connect(m_logout, &QPushButton::clicked, this, [this] { btnLogoutClicked(); });

    // In the table's empty footer: the version and help screens, which no entry opens.
    m_version = FootButton("Version", "versionButton", this);
    m_help = FootButton("Help", "helpButton", this);
    connect(m_version, &QPushButton::clicked, this, [this] { openOver(new VersionViewController()); });
    connect(m_help, &QPushButton::clicked, this, [this] { openOver(new HelpViewController()); });
    layoutViews();
    // Counts the rows and lays the views out again, since the links' place depends on that count.
    reloadRows();
}

// Places everything from the current size and m_cellNum. It does nothing before viewDidLoad() has
// made the table, as a resize can come earlier.
void LeftViewController::layoutViews() {
    if (!m_table) return;
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    m_background->setGeometry(rect());
    m_header->setGeometry(Points::rect(0, 32, 0.8 * W, 22));
    const double rowsH = std::max(0, m_cellNum) * kRowHeight;
    m_table->setGeometry(Points::rect(0, kHeaderHeight, W, std::max(0.0, H - kHeaderHeight)));
    // The links sit 20 points below the last row: with five rows at 64 + 300 + 20 = 384, with four
    // at 324.
    const double footY = kHeaderHeight + rowsH + 20;
    // The two links split the left 80 percent of the width: at 320 points the version link spans
    // 20 to 128 and the help link 128 to 236.
    m_version->setGeometry(Points::rect(20, footY, 0.8 * W / 2 - 20, 30));
    m_help->setGeometry(Points::rect(0.8 * W / 2, footY, 0.8 * W / 2 - 20, 30));
    const QRect logout = Points::rect(30, H - 80, W - 140, 60);
    // Label and button get the same rectangle, so the text appears centred on the button, which
    // carries none of its own.
    m_logoutLabel->setGeometry(logout);
    m_logout->setGeometry(logout);
    // The table reaches down behind the links, so they have to stay above it to get their clicks.
    // On a short screen they also lie over the logout button: at a height of 480 with five rows
    // they end at 414 and it starts at 400.
    m_version->raise();
    m_help->raise();
}

void LeftViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    layoutViews();
}

void LeftViewController::viewDidAppear() {
    BaseViewController::viewDidAppear();
    reloadRows();
}

// Brings count, model, table and layout into line with the settings. The count must come first,
// because the loop and layoutViews() both use it.
void LeftViewController::reloadRows() {
    if (!m_model) return;
    m_cellNum = (int)Entries(isLocalMode()).size();
    QStringList rows;
    // The model holds the untranslated keys; it serves for the number of rows, while the cell
    // function asks entryAt() for what to show.
    for (int i = 0; i < m_cellNum; ++i) rows << entryAt(i).value(QStringLiteral("title")).toString();
    m_model->setStringList(rows);
    m_table->reloadData();
    layoutViews();
}

void LeftViewController::didSelectRow(int row) {
    // Set before the row is opened, so the reload at the end of open() highlights the new row.
    m_myPath = row;
    if (isLocalMode()) localLogin(row);
    else cloudLogin(row);
}

void LeftViewController::localLogin(int row) {
    // Local mode has four rows, 0 to 3, as the push row is left out.
    if (row < 0 || row > 3) return;
    open(row);
}

void LeftViewController::cloudLogin(int row) {
    // Allows for the push row. Without it there are four rows, and open() turns row 4 away by the
    // real count.
    if (row < 0 || row > 4) return;
    open(row);
}

// Finds the row's screen and makes it the menu's root. The menu is looked up before a screen is
// made, so nothing is built that has no place to go.
void LeftViewController::open(int row) {
    const std::vector<Entry> entries = Entries(isLocalMode());
    if (row < 0 || row >= (int)entries.size()) return;
    // Refers into the local list above, so it must not be kept beyond this call.
    const Entry& e = entries[row];
    SideMenuContainer* menu = SideMenuContainer::current(this);
    if (!menu) return;
    QWidget* screen = nullptr;
    if (row == 0) {
        // A screen that already exists and is shared through AppState, unlike the ones made in the
        // other branches.
        screen = AppState::instance().deviceController;
    } else if (e.registered) {
        screen = ScreenRegistry::make(*e.registered);
    } else {
        // Reached by the settings row, the one entry besides the device list that has no
        // registered screen.
        screen = new LocalConfigureViewController();
    }
    if (!screen) {
        // Its area is not part of this build.
        ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
        return;
    }
    screen->setGeometry(menu->rect());
    menu->setRootViewController(screen, true);
    menu->hideLeftViewController(true);
    // Moves the highlight to the row just opened.
    m_table->reloadData();
}

// Takes charge of a newly made screen: it is handed to the menu or, without a menu, deleted here.
// The root screen and m_myPath stay as they are, so the highlighted row is still right afterwards.
void LeftViewController::openOver(QWidget* screen) {
    SideMenuContainer* menu = SideMenuContainer::current(this);
    if (!menu) {
        delete screen;
        return;
    }
    menu->hideLeftViewController(true);
    menu->present(screen, true);
}

void LeftViewController::btnLogoutClicked() {
    // A second click while the first logout is running is ignored, so the network layer is not
    // stopped twice. loggedOut() opens the way again.
    if (m_loggingOut) return;
    m_loggingOut = true;
    // Stopping the network layer waits for its sessions and servers to let go: on a worker,
    // behind a notice that takes the clicks, so the GUI thread keeps drawing. The login screen
    // comes once it has stopped (it starts the layer again).
    ProgressHUD::instance().showStatus(GUI::GUI_TS("loading"), ProgressHUD::MaskClear);
    // The notice goes in any case; a menu gone meanwhile gets nothing.
    QPointer<LeftViewController> self(this);
    BackgroundWork::Run(nullptr, [] { TESK_UnInitNetSDK(); }, [self] {
        ProgressHUD::instance().dismiss();
        if (self) self->loggedOut();
    });
}

// Runs after the network layer has stopped and the notice is gone. It readies the menu for the
// next login before the login screen covers it.
void LeftViewController::loggedOut() {
    m_loggingOut = false;
    // No row has this number, so the reload below clears the highlight.
    m_myPath = -1;
    if (m_table) m_table->reloadData();
    AppState& app = AppState::instance();
    SideMenuContainer* menu = SideMenuContainer::current(this);
    // The function may be unset, and then no login screen is presented.
    QWidget* login = app.loginController ? app.loginController() : nullptr;
    if (menu) {
        menu->hideLeftViewController(false);
        if (login) {
            // Given the menu's size before it is presented, as open() does for its screens.
            login->setGeometry(menu->rect());
            menu->present(login, true);
        }
    }
    // Set in either case, with or without a menu or login screen.
    app.isInitSDK = 1;
}
