/*
 * Shows a three-column grid of peripheral kinds and runs pairing for the one tapped. The position
 * of a kind in the peripheral table doubles as its index in the picture, text and colour lists and
 * as the tag of its grid item. A tap opens a page for that tag, and the page calls back here as
 * its delegate to start or stop pairing. Requests go out through the alarm adapter, and their
 * answers come back later in onCommand, which ends the page's waiting.
 */
#include "alarm/AddManagementViewController.h"
#include <QFontMetrics>
#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QPushButton>
#include "TeskSDK/TeskSDK.h"
#include "alarm/PeripheralCommand.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenLayout.h"

AddManagementViewController::AddManagementViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("AddManagementViewController"));
    m_alarms = new AlarmAdapter(this);
    // Any answer at all may let a start be sent again.
    connect(m_alarms, &AlarmAdapter::answered, this, [this] { m_ablePair = true; });
    // Both connections are made before any command can be sent, so the first answer already finds
    // its handler.
    connect(m_alarms, &AlarmAdapter::peripheralCommandDone, this, &AddManagementViewController::onCommand);
}

AddManagementViewController::~AddManagementViewController() = default;

void AddManagementViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // The three lists must be filled before addImages, which reads them by index for each kind.
    m_imagesCount = peripheral::kKindCount;
    m_ablePair = true;
    for (int i = 0; i < m_imagesCount; ++i) {
        const peripheral::Kind& k = peripheral::KindAt(i);
        m_imageArray << QLatin1String(k.gridImage);
        m_textArray << GUI::GUI_TS(k.textKey);
        m_colorArray << QColor(k.r, k.g, k.b);
    }
    m_bar = MyNavigationBar::makeCompactBar(this, "Add_Peripherals", 220, 20, [this] { backAction(); });
    QFont tf = m_bar->titleLabel()->font();
    tf.setBold(true);
    m_bar->titleLabel()->setFont(tf);
    m_bar->showMyNavBar();
    addImages();
}

void AddManagementViewController::addImages() {
    // The grid fills the screen under the title bar and places its items for its own size
    // whenever that changes (placeItems).
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("gridView"));
    for (int i = 0; i < m_imagesCount; ++i) button(m_imageArray[i], m_colorArray[i], m_textArray[i], i);
    // The filter goes on only after the items exist. The direct placeItems call below gives them a
    // first layout without waiting for a resize.
    m_grid->installEventFilter(this);
    QVBoxLayout* column = ScreenLayout::under(this, m_bar);
    column->addWidget(m_grid, 1);
    placeItems();
}

// Only watches the grid's resizes: the event still goes on to the base class, so nothing is
// swallowed here.
bool AddManagementViewController::eventFilter(QObject* o, QEvent* e) {
    if (o == m_grid && e->type() == QEvent::Resize) placeItems();
    return BaseViewController::eventFilter(o, e);
}

// Works in points and converts back to pixels when setting geometry. With W = 320, H = 500 and t =
// 17, the width allows 80 and the height 113, so w = 80, h = 107, left = 20 and top = 59.5. Item 4
// (column 1, row 1) then sits at x = 120, y = 186.5.
void AddManagementViewController::placeItems() {
    const double W = Points::fromPx(m_grid->width());
    const double H = Points::fromPx(m_grid->height());
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(Points::pt(14));
    // Measured on one fixed sample without word wrap, so t is the height of a single bold line and
    // does not depend on the language in use.
    const double t = Points::fromPx(QFontMetrics(bold).boundingRect(QRect(0, 0, Points::pt(200), Points::pt(20000)), 0,
                                                                     QString::fromUtf8("\xe9\x97\xa8\xe7\xa3\x81\xe8\xae\xbe\xe5\xa4\x87"))
                                        .height());
    // A third of the width less the gaps, but no taller than three rows fit in the grid's
    // height (a desktop-wide window would make them leave the window); the grid is centred.
    const double w = std::max(40.0, std::min((W - 80) / 3, (H - 20) / 3 - t - 30));
    const double h = t + w + 10;
    m_imageWidth = w;
    m_imageHeight = h;
    // 3 * w + 40 is three items and the two 20-point gaps between them. When the 40-point minimum
    // makes the rows taller than the grid, top stays at 0 instead of going negative.
    const double left = (W - (3 * w + 40)) / 2;
    // Three rows of items h + 20 high (room for the text's second line).
    const double top = std::max(0.0, (H - 3 * (h + 20)) / 2);
    for (int i = 0; i < m_imagesCount; ++i) {
        auto* item = m_grid->findChild<QWidget*>(QStringLiteral("kindItem%1").arg(i), Qt::FindDirectChildrenOnly);
        if (!item) continue;
        item->setGeometry(Points::rect(left + (i % 3) * (w + 20), top + (i / 3) * (h + 20), w, h + 20));
        auto* pic = item->findChild<QLabel*>(QStringLiteral("kindImage"));
        pic->setGeometry(Points::rect(0, 0, w, w));
        pic->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(m_colorArray[i].name()).arg(Points::pt(w / 2)));
        item->findChild<QLabel*>(QStringLiteral("kindText"))->setGeometry(Points::rect(0, w, w, h - w + 20));
        // The button covers the picture and the first text line, but not the extra 20 points kept
        // for a second line.
        item->findChild<QPushButton*>(QStringLiteral("kindButton"))->setGeometry(0, 0, item->width(), Points::pt(h));
    }
}

// Builds one item without any geometry; placeItems later finds the item and its parts by the
// object names set here, so both places must keep the same names.
QWidget* AddManagementViewController::button(const QString& image, const QColor& color, const QString& text, int tag) {
    auto* item = new QWidget(m_grid);
    item->setObjectName(QStringLiteral("kindItem%1").arg(tag));
    auto* pic = new QLabel(item);
    pic->setObjectName(QStringLiteral("kindImage"));
    pic->setAlignment(Qt::AlignCenter);
    // The coloured circle is painted in placeItems, because its radius is half of a width known
    // only there.
    Q_UNUSED(color);
    Images::setOn(pic, Images::named(image), image);
    auto* label = new QLabel(text, item);
    label->setObjectName(QStringLiteral("kindText"));
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPixelSize(Points::pt(14));
    label->setFont(bold);
    // Grey that still reads at 4.9:1 on the white grid (the lighter grey was 3:1).
    label->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent;"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(!GUI::currentLanguage().startsWith(QLatin1String("zh")));
    // Created last, so it lies above the picture and the text and receives the clicks meant for
    // either.
    auto* btn = new QPushButton(item);
    btn->setObjectName(QStringLiteral("kindButton"));
    btn->setProperty("tag", tag);
    btn->setFlat(true);
    btn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(btn, &QPushButton::clicked, this, [this, tag] { addmanagement(tag); });
    return item;
}

// The page is a child covering this whole screen. It is remembered in m_controlView so that later
// answers can end its waiting.
void AddManagementViewController::addmanagement(int tag) {
    if (tag < 0 || tag >= m_imagesCount) return;
    auto* page = new FTTBasicView(tag, this);
    page->setPushSerial(m_pushSerial);
    page->setDelegate(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    m_controlView = page;
}

void AddManagementViewController::FTTControlStartPair(const QString& pageClass) {
    // While a start is unanswered a second one is dropped; the flag comes back with the next
    // answer or with a failed send.
    if (!m_ablePair) return;
    const int k = peripheral::KindByPageClass(pageClass);
    if (k < 0) return;
    startPair(QString::fromUtf8(peripheral::KindAt(k).deviceName));
}

void AddManagementViewController::FTTControlStopPair(const QString&) { stopPair(); }

void AddManagementViewController::startPair(const QString& deviceKindName) {
    // Cleared before sending, so that an answer setting it again cannot be overwritten afterwards.
    m_ablePair = false;
    if (m_alarms->sendPeripheralCommand(m_pushSerial, AlarmAdapter::PeripheralCommand::StartPairing, deviceKindName) < 0) {
        // No answer will come: pairing may be started again.
        m_ablePair = true;
        if (m_controlView) m_controlView->stopWaiting();
        ProgressHUD::instance().showError(GUI::GetErrorStr(-1));
        return;
    }
}

void AddManagementViewController::stopPair() {
    m_alarms->sendPeripheralCommand(m_pushSerial, AlarmAdapter::PeripheralCommand::StopPairing);
}

void AddManagementViewController::backAction() { dismissViewController(true); }

// A stop ends the waiting whatever its result. For a start, result is checked first, and ret is
// read only when the request itself succeeded: 100 closes this screen, 108, 112 and 140 show a
// message and leave it open, and other codes only end the waiting.
void AddManagementViewController::onCommand(AlarmAdapter::PeripheralCommand cmd, SdkResult result, int ret,
                                            const QString& name) {
    if (cmd == AlarmAdapter::PeripheralCommand::StopPairing) {
        if (m_controlView) m_controlView->stopWaiting();
        return;
    }
    if (cmd != AlarmAdapter::PeripheralCommand::StartPairing) return;
    if (m_controlView) m_controlView->stopWaiting();
    if (!result.ok()) {
        GUI::ShowNError(result.code, name);
        return;
    }
    switch (ret) {
    case 100:
        dismissViewController(true);
        break;
    case 108:
        ProgressHUD::instance().showError(GUI::GUI_TS("No button operation"), 1000);
        break;
    case 112:
        ProgressHUD::instance().showError(GUI::GUI_TS("Existing equipment"), 1000);
        break;
    case 140:
        ProgressHUD::instance().showError(GUI::GUI_TS("According to the wrong button"), 1000);
        break;
    default:
        break;
    }
}
