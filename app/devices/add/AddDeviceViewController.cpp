/*
 * Shows the add-device screen: a bar with a menu button and a turning cross, a two-part key, and a
 * pager holding the manual form and the Wi-Fi steps. m_page is the shared record of the page in
 * view; taps on the key and swipes write it, and placePages reads it at each resize. Add and
 * search requests go out through m_adapter and are answered by its signals, which reach
 * onAddResult and onSearchResult. A successful add sends a notice and, after a delay, closes the
 * screen.
 */
#include "list/ChannelNames.h"
#include "add/AddDeviceViewController.h"
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "add/AddDeviceRecord.h"
#include "add/LocalAddDeviceViewController.h"
#include "list/DeviceListViewController.h"
#include "shell/AppState.h"
#include "shell/AutoResizing.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "list/BarTitle.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ResultWords.h"
#include "shell/SideMenuContainer.h"
#include "shell/UiTimer.h"

namespace {
constexpr int kFrameMs = 50;
// The answers to an add of a device the list already holds: the account's and the local list's.
constexpr int kCloudDeviceExists = -213620, kLocalDeviceExists = -99992;

// The close button: its picture drawn turned by the "rotation" property (degrees).
class TurnButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The origin moves to the middle before the turn, so the cross turns in place: a plus at 0 and
    // 90 degrees, an x at 45. A 44-pixel button gets arms of 15.4 pixels and a pen 3.85 wide.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(property("rotation").toDouble());
        const double s = std::min(width(), height()) * 0.35;
        p.setPen(QPen(Qt::white, std::max(2.0, s / 4)));
        p.drawLine(QPointF(-s, 0), QPointF(s, 0));
        p.drawLine(QPointF(0, -s), QPointF(0, s));
    }
};
} // namespace

AddDeviceViewController::AddDeviceViewController(QWidget* parent)
    : BaseViewController(parent), m_adapter(new DeviceListAdapter(this)) {
    setObjectName(QStringLiteral("AddDeviceViewController"));
    connect(m_adapter, &DeviceListAdapter::deviceAdded, this,
            [this](SdkResult r, const DeviceRecord& rec) { onAddResult(r, rec); });
    connect(m_adapter, &DeviceListAdapter::lanSearchAnswered, this,
            [this](SdkResult r, const QList<FoundDevice>& found) { onSearchResult(r, found); });
    // createNavigationBar places the bar's insides from width(), so the screen needs its size
    // before viewDidLoad runs.
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}

void AddDeviceViewController::install() {
    DeviceListViewController::addDeviceScreenFactory() = [] { return new AddDeviceViewController(); };
}

void AddDeviceViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AddDeviceViewController { background: white; }"));
    createNavigationBar();
    createChoiseView();
    createScrollView();
    // Comes last because it puts the bar, the key and the pager into one column and uses all three
    // pointers.
    layoutViews();
}

void AddDeviceViewController::createNavigationBar() {
    m_navBar = new MyNavigationBar(this);
    m_navBar->setObjectName(QStringLiteral("navBar"));
    const double w = Points::fromPx(width());
    // As wide as its insides are placed for: from here on they follow its size.
    m_navBar->setGeometry(Points::rect(0, 0, w, kBarHeight));
    m_navBar->setAttribute(Qt::WA_StyledBackground);
    m_navBar->setStyleSheet(QStringLiteral("MyNavigationBar { background: rgb(18,115,196); }"));
    QLabel* title = BarTitle("Device_List2", Points::rect(60, kBarTop, w - 120, kBarHeight - kBarTop));
    m_navBar->setTitleLabel(title);
    auto* left = new QPushButton();
    left->setObjectName(QStringLiteral("btnLeft"));
    left->setGeometry(Points::rect(0, kBarTop, 44, 44));
    Images::setBackground(left, QStringLiteral("btn_menu.png"));
    if (Images::named(QStringLiteral("btn_menu.png")).isNull()) {
        left->setText(QStringLiteral("\u2630"));
        left->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 22px; }"));
    }
    connect(left, &QPushButton::clicked, this, [this] { showMenuAction(); });
    m_navBar->setBtnLeft(left);
    auto* right = new TurnButton();
    right->setObjectName(QStringLiteral("btnRight"));
    right->setGeometry(Points::rect(w - 44, kBarTop, 44, 44));
    right->setProperty("imageName", QStringLiteral("btn_add.png"));
    right->setProperty("rotation", 0.0);
    right->setProperty("picturePainted", true);  // the cross is drawn, turning as the screen closes
    right->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(right, &QPushButton::clicked, this, [this] { closeSelfView(); });
    m_navBar->setBtnRight(right);
    m_navBar->setImgView(MyNavigationBar::imageLabel(QStringLiteral("top.png"), QRectF(0, 0, w, kBarHeight)));
    m_navBar->showMyNavBar();
    AutoResizing::install(m_navBar);
    // The screen opens with the plus turning into an x; closeSelfView later turns it on to 90, a
    // plus again.
    turnCloseButton(45, nullptr);
}

double AddDeviceViewController::btnRightRotation() const {
    return m_navBar && m_navBar->btnRight() ? m_navBar->btnRight()->property("rotation").toDouble() : 0;
}

// The degrees are the angle to end at, not an amount to turn by. Each step has its own timer and
// works out its angle from the start angle read here, so rounding does not add up: from 45 to 90,
// the step halfway shows 67.5. The done callback runs after the last step, and not at all if the
// button is gone by then.
void AddDeviceViewController::turnCloseButton(double degrees, std::function<void()> done) {
    QPointer<QPushButton> b = m_navBar->btnRight();
    const double from = b->property("rotation").toDouble();
    // kTurnMs must be at least kFrameMs; with no steps, done would never run and closeSelfView
    // would not finish.
    const int frames = kTurnMs / kFrameMs;
    for (int i = 1; i <= frames; ++i) {
        RunAfter((int64_t)i * kFrameMs, this, [b, from, degrees, i, done] {
            if (!b) return;
            b->setProperty("rotation", from + (degrees - from) * i / frames);
            b->update();
            if (i == frames && done) done();
        });
    }
}

void AddDeviceViewController::createChoiseView() {
    if (m_seg) return;
    m_seg = new QWidget(this);
    m_seg->setObjectName(QStringLiteral("segController"));
    m_seg0 = new QPushButton(GUI::GUI_TS("Manual_Add"), m_seg);
    m_seg0->setObjectName(QStringLiteral("segment0"));
    m_seg1 = new QPushButton(GUI::GUI_TS("Wifi_Config"), m_seg);
    m_seg1->setObjectName(QStringLiteral("segment1"));
    // The part of the page in view shows chosen (the first page's at the start), also after a
    // swipe; tapping the other part turns the page.
    auto* parts = new QHBoxLayout(m_seg);
    parts->setContentsMargins(Points::pt(8), Points::pt(6), Points::pt(8), Points::pt(6));
    parts->setSpacing(0);
    for (QPushButton* b : {m_seg0, m_seg1}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        // Ignoring the width hint, with equal stretch, gives both parts the same width however
        // long their translated words are.
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: rgb(10,111,194); border: 1px solid rgb(10,111,194); }"
                                        "QPushButton:checked, QPushButton:pressed { background: rgb(10,111,194); color: white; }"));
        parts->addWidget(b, 1);
    }
    m_seg0->setChecked(true);
    // Connected to clicked and not to toggled: the setChecked calls made after a swipe must not
    // turn the page again.
    connect(m_seg0, &QPushButton::clicked, this, [this] { choiseView(0); });
    connect(m_seg1, &QPushButton::clicked, this, [this] { choiseView(1); });
}

void AddDeviceViewController::createScrollView() {
    if (m_scroll) return;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollView"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The hidden bar still holds the scroll position; choiseView and placePages turn the pages by
    // setting its value.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages = new QWidget();
    m_pages->setObjectName(QStringLiteral("pages"));
    m_pages->setAttribute(Qt::WA_StyledBackground);
    m_pages->setStyleSheet(QStringLiteral("#pages { background: white; }"));
    // The scroll area takes ownership of m_pages. It does not resize it, as widgetResizable stays
    // off, so placePages sets the size.
    m_scroll->setWidget(m_pages);
    m_manual = new ManualAddView(m_pages);
    m_manual->delegate = this;
    QPointer<AddDeviceViewController> self(this);
    // If this screen has gone, it can no longer present the screen handed in, so that one is
    // deleted here.
    m_manual->skipToViewController = [self](QWidget* vc) {
        if (self) self->presentViewController(vc, true);
        else vc->deleteLater();
    };
    m_wifi = new WifiConfigureView(m_pages);
    m_wifi->wifiConfigureViewDelegate = this;
    // The steps' operation button leads to the configuration itself, on the local add
    // screen's Wi-Fi tab.
    connect(m_wifi->btnOperation(), &QPushButton::clicked, this, [this] {
        auto* local = new LocalAddDeviceViewController();
        presentViewController(local, false);
        local->btnTwoClicked();
    });
}

void AddDeviceViewController::layoutViews() {
    if (!m_scroll || layout()) return;
    // The bar, the two-part key under it, the pager in the rest of the screen.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar->setFixedHeight(Points::pt(kBarHeight));
    m_seg->setFixedHeight(Points::pt(kSegHeight));
    column->addWidget(m_navBar);
    column->addWidget(m_seg);
    column->addWidget(m_scroll, 1);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        const int w = m_scroll->viewport()->width();
        // Moves made by placePages do not count as swipes; without this check a resize could
        // change m_page. Half the width decides the page: at a width of 320, position 159 is still
        // page 0 and 160 is page 1.
        if (w <= 0 || m_placingPages) return;
        // A swipe that comes to rest on a page chooses that page's part.
        const int page = v * 2 >= w ? 1 : 0;
        m_page = page;
        (page == 0 ? m_seg0 : m_seg1)->setChecked(true);
    });
    placePages();
}

void AddDeviceViewController::placePages() {
    // Two pages of the pager's size side by side; the page in view stays in view at any size.
    const QSize vs = m_scroll->viewport()->size();
    // Resizing m_pages can move the scroll position and fire valueChanged, which would overwrite
    // m_page before it is read below. The pages are sized first, since the scroll bar holds its
    // value to the range their width gives.
    m_placingPages = true;
    m_pages->resize(2 * vs.width(), vs.height());
    m_manual->setGeometry(0, 0, vs.width(), vs.height());
    m_wifi->setGeometry(vs.width(), 0, vs.width(), vs.height());
    m_scroll->horizontalScrollBar()->setValue(m_page * vs.width());
    m_placingPages = false;
}

bool AddDeviceViewController::eventFilter(QObject* o, QEvent* e) {
    // The viewport is watched because its size is what a page must fill. The event still goes on
    // to the base class.
    if (m_scroll && o == m_scroll->viewport() && e->type() == QEvent::Resize) placePages();
    return BaseViewController::eventFilter(o, e);
}

void AddDeviceViewController::showMenuAction() {
    if (SideMenuContainer* menu = SideMenuContainer::current(this)) menu->showLeftViewController(true);
}

void AddDeviceViewController::choiseView(int index) {
    if (index != 0 && index != 1) return;
    // Set before the scroll bar moves: while the viewport has no width the handler ignores the
    // move, and placePages later uses m_page to show the chosen page.
    m_page = index;
    (index == 0 ? m_seg0 : m_seg1)->setChecked(true);
    m_scroll->horizontalScrollBar()->setValue(index * m_scroll->viewport()->width());
}

void AddDeviceViewController::closeSelfView() {
    // A second tap, or the delayed close after an add, finds the flag set and leaves the first
    // closing alone.
    if (m_closing) return;
    m_closing = true;
    QPointer<AddDeviceViewController> self(this);
    turnCloseButton(90, [self] {
        if (!self) return;
        emit self->closed();
        // Presented over the list: leave; as the container's root: the list becomes it again.
        NavigationStack* nav = self->navigationStack();
        if (nav && nav->contains(self) && nav->depth() > 1) {
            self->dismissViewController(true);
            return;
        }
        QWidget* list = AppState::instance().deviceController;
        if (SideMenuContainer* menu = SideMenuContainer::current(self); menu && list)
            menu->setRootViewController(list, true);
    });
}

// Leaves at once, without the turn of the cross and without emitting closed() here.
void AddDeviceViewController::backAction() { dismissViewController(true); }

void AddDeviceViewController::cannelView() { closeSelfView(); }

void AddDeviceViewController::searchDevice() {
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Searching2"));
    const int r = m_adapter->searchLan(kSearchTimeMs);
    // Not posted: no answer will end the overlay, so it ends here with the reason.
    if (r != 0) ProgressHUD::instance().showError(ChannelNames::parseError(r), 3000);
}

// The record comes by value, so wiping its password on both ways out leaves the caller's own copy
// as it was. The list check comes first, so no request goes out for a device already listed.
void AddDeviceViewController::addDevice(SDBDeviceInfo rec) {
    if (const char* key = AddDeviceRecord::alreadyListedKey(rec)) {
        std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
        ProgressHUD::instance().showError(GUI::GUI_TS(key), 3000);
        return;
    }
    const int r = m_adapter->addDevice(rec);
    std::memset(rec.loginPsw, 0, sizeof rec.loginPsw);
    // A negative value means the request failed at the start; the result of the add itself comes
    // to onAddResult.
    if (r < 0) ProgressHUD::instance().showError(ChannelNames::parseError(r), 3000);
}

void AddDeviceViewController::onAddResult(SdkResult result, const DeviceRecord& rec) {
    if (result.ok()) {
        // Synchronously: the notice's record is valid only during the call.
        SDBDeviceInfo copy = rec.record;
        // Receivers must be ready for a null record, which is sent when the answer carried no
        // valid one. The password in the copy is wiped right after.
        GUI::SendMessag(QLatin1String(Notify::OnAddDev), rec.valid ? &copy : nullptr, result.code);
        std::memset(copy.loginPsw, 0, sizeof copy.loginPsw);
        QPointer<AddDeviceViewController> self(this);
        RunAfter(kCloseDelayMs, this, [self] {
            ProgressHUD::instance().dismiss();
            if (self) self->closeSelfView();
        });
        return;
    }
    ProgressHUD::instance().dismiss();
    // The account's list or the local list already holds the device (a list not reloaded yet).
    if (result.code == kCloudDeviceExists || result.code == kLocalDeviceExists) {
        ProgressHUD::instance().showError(GUI::GUI_TS(AddDeviceRecord::kAlreadyListedKey), 3000);
        return;
    }
    ProgressHUD::instance().showError(ChannelNames::parseError(result.code), 3000);
}

void AddDeviceViewController::onSearchResult(SdkResult result, const QList<FoundDevice>& records) {
    // A positive code with an empty list counts as nothing found: searchOutcome then gets 0, while
    // a negative code is passed on as the reason.
    if (result.code <= 0 || records.isEmpty()) {
        // A search that failed says why (a busy port among the reasons); only one that found
        // nothing says so.
        ProgressHUD::instance().showError(ResultWords::searchOutcome(result.code < 0 ? result.code : 0, "No_device"), 3000);
        return;
    }
    ProgressHUD::instance().dismiss();
    // The first sound record fills the form: its serial number as number (and as name when
    // none was typed); the user adds it with OK.
    for (const FoundDevice& record : records) {
        auto d = AddDeviceRecord::searchResult(record);
        if (!d) continue;
        // Replaces a number already typed, while a typed name is kept.
        m_manual->numberTextField()->setText(d->deviceSerialNo);
        if (m_manual->deviceNameTextField()->text().isEmpty()) m_manual->deviceNameTextField()->setText(d->deviceSerialNo);
        return;
    }
    // Reached when devices answered but none had a sound record, which counts as nothing found.
    ProgressHUD::instance().showError(GUI::GUI_TS("No_device"), 3000);
}
