/*
 * Runs the editor for one rule: live video fills a square, with the drawing view over it and the
 * scene chooser beneath. The draw type must be set before setInterfaceControl, and both before the
 * view loads, because it decides which rule is enabled and which point list loadRule puts in the
 * drawing view. Edits then collect in m_data and in the drawing view's DrawControl, and reach the
 * controller in save. The media handle is shared by viewDidLoad, backAction and the destructor;
 * zero means there is no stream to stop.
 */
#include "analysis/IntelViewController.h"
#include <QMessageBox>
#include <algorithm>
#include <QPushButton>
#include "TeskSDK/TeskSDK.h"
#include "binding/ConfigScreen.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/PlayerAdapter.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/RenderViewWidget.h"

IntelViewController::IntelViewController(QWidget* parent)
    : BaseViewController(parent), m_player(new PlayerAdapter(this)) {
    setObjectName(QStringLiteral("IntelViewController"));
    connect(m_player, &PlayerAdapter::startAnswered, this, [this](SdkResult r) { startFailed(r); });
    connect(m_player, &PlayerAdapter::playInfo, this, [this] { setSpinning(false); });
    connect(m_player, &PlayerAdapter::playFailed, this, [this] { setSpinning(false); });
    connect(m_player, &PlayerAdapter::bufferingBegan, this, [this] { setSpinning(true); });
    connect(m_player, &PlayerAdapter::bufferingEnded, this, [this] {
        // Takes away the placeholder that an earlier startFailed may have shown.
        m_placeholder->hide();
        setSpinning(false);
    });
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("IntelViewController { background: white; }"));
}

IntelViewController::~IntelViewController() {
    // A handle still set here means the screen went away without backAction, so the stream is
    // stopped now.
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    if (m_directionAlert) m_directionAlert->deleteLater();
}

// The two rules of a module exclude each other: editing the line (0) turns the perimeter off, and
// editing the stolen region (3) turns the abandoned one off. The switches of the other module stay
// as they were copied.
void IntelViewController::setInterfaceControl(InterInterfaceControl* control) {
    m_control = control;
    if (control) m_data = control->intelData;
    switch (m_drawType) {
    case 0: m_data.ModuleType = 0; m_data.TripWireEnable = true; m_data.PerimeterEnable = false; break;
    case 1: m_data.ModuleType = 0; m_data.TripWireEnable = false; m_data.PerimeterEnable = true; break;
    case 2: m_data.ModuleType = 1; m_data.AbandumEnable = true; m_data.StolenEnable = false; break;
    case 3: m_data.ModuleType = 1; m_data.AbandumEnable = false; m_data.StolenEnable = true; break;
    default: break;
    }
}

// Returns a reference to the pointer itself, so save can put a new list in its place.
IntelData::PointList& IntelViewController::listOf(int kind) {
    switch (kind) {
    case 0: return m_data.TripWireArray;
    case 1: return m_data.PerimeterArray;
    case 2: return m_data.AbandumArray;
    default: return m_data.StolenArray;
    }
}

void IntelViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    QPointer<IntelViewController> self(this);
    m_navBar = MyNavigationBar::makeFullBar(this, "Video_Analyze", [self] {
        if (self) self->backAction();
    });
    m_save = new QPushButton(GUI::GUI_TS("Save"));
    m_save->setObjectName(QStringLiteral("Save"));
    ConfigScreen::styleSaveKey(m_save);
    m_save->setGeometry(Points::rect(W - 60, 22, 55, 40));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_navBar->setBtnRight(m_save);
    m_navBar->showMyNavBar();
    m_navBar->show();

    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("playArea"));
    m_container->setAttribute(Qt::WA_StyledBackground, true);
    m_container->setStyleSheet(QStringLiteral("#playArea { background: rgb(230,230,230); }"));
    m_video = new RenderViewWidget(m_container);
    m_video->setObjectName(QStringLiteral("playView"));
    m_placeholder = new QLabel(m_container);
    m_placeholder->setObjectName(QStringLiteral("image_View"));
    m_placeholder->setScaledContents(true);
    Images::setOn(m_placeholder, QStringLiteral("play_state.png"));
    m_placeholder->hide();
    // The figure's points are held in the square of the analysis plane's conversion.
    const double plane = InterInterfaceControl::mainScreenWidth();
    // Built with the plane's side, not the window's, because screenToDevice divides by that same
    // width: a corner at half the plane must come out at half the grid.
    m_superView = new SuperView(QRectF(0, 0, plane, plane), m_container);
    m_superView->setDelegate(this);
    m_superView->setDrawType(m_drawType);
    loadRule();
    for (QWidget* w : std::initializer_list<QWidget*>{m_container, m_video, m_superView}) w->show();

    // Set before the start call, so that a failure answer clears it and is not overwritten
    // afterwards.
    setSpinning(true);
    const QByteArray dev = m_devID.toUtf8();
    m_handle =
        TESK_MediaStartRealPlay(m_player->receiver(), dev.constData(), m_channelNum, m_stream, m_video->renderView(), 0);

    const double S = squareSide(W, H);
    m_alarmView = new AlarmAreaTypeView(QRectF(0, S + 74, W, std::max(0.0, H - S - 74)), this);
    m_alarmView->setAlarmType(m_drawType);
    m_alarmView->setDelegate(this);
    m_alarmView->show();
    place();
}

// The drawing square is W wide, but never so tall that the chooser under it loses its strip
// and buttons: on a short or a wide window it is smaller and centred.
double IntelViewController::squareSide(double W, double H) {
    return std::max(0.0, std::min(W, H - 74 - AlarmAreaTypeView::neededHeight(W)));
}

void IntelViewController::place() {
    // Resize events can arrive before viewDidLoad has built the widgets. The chooser is made last,
    // so once it exists the others do too.
    if (!m_alarmView) return;
    const double W = Points::fromPx(width()), H = Points::fromPx(height());
    const double S = squareSide(W, H);
    // In a window 400 wide whose height leaves 300 for the square, S is 300 and the container
    // starts at x = 50.
    m_container->setGeometry(Points::rect((W - S) / 2, 74, S, S));
    m_video->setGeometry(0, 0, Points::pt(S), Points::pt(S));
    m_placeholder->setGeometry(Points::rect(S / 2 - 30, S / 2 - 30, 60, 60));
    m_superView->setShownSide(S);
    m_alarmView->setGeometry(Points::rect(0, S + 74, W, std::max(0.0, H - S - 74)));
}

void IntelViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    place();
}

void IntelViewController::loadRule() {
    m_superView->setDrawType(m_drawType);
    DrawControl& c = m_superView->control();
    DrawControl::Points pts;
    // A list that is still null gives an empty figure. It is loaded all the same, so that the undo
    // history starts afresh.
    if (const IntelData::PointList& l = listOf(m_drawType)) pts.assign(l->begin(), l->end());
    c.loadPointArray(pts);
    if (m_drawType == 0) {
        // The loaded line's arrow is its normal's direction, as the drawing view shows it, so
        // saving it unchanged keeps its point order.
        if (m_data.IsDoubleDir) c.dPoint.type = 103;
        else if (pts.size() >= 2) c.dPoint.type = SuperView::normalDirection(pts[0], pts[1]);
        else c.dPoint.type = 101;
    }
    m_superView->update();
}

void IntelViewController::setSpinning(bool on) {
    m_spinning = on;
    setProperty("spinning", on);
}

void IntelViewController::selectScenarios(int sceneType) {
    m_superView->setDrawType(m_drawType);
    m_superView->setSelectSceneType(sceneType);
    // Scene types other than 101 to 103 leave the two-way flag unchanged.
    if (sceneType == 103) m_data.IsDoubleDir = true;
    else if (sceneType == 101 || sceneType == 102) m_data.IsDoubleDir = false;
}

// The index of the button is the value stored in DirectionLimit: 0 two-way, 1 into, 2 leave. The
// choice changes only m_data and goes out with the next save. open() returns at once, so the box
// outlives this call; it deletes itself on close, which also clears the QPointer.
void IntelViewController::selectAlarmOrientation() {
    if (m_directionAlert) m_directionAlert->close();
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("directionAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(GUI::GUI_TS("Choose_direction_alert"));
    static const char* kKeys[3] = {"Two-way_alert", "Into_alert", "Leave_alert"};
    for (int i = 0; i < 3; i++) {
        QPushButton* b = box->addButton(GUI::GUI_TS(kKeys[i]), QMessageBox::AcceptRole);
        b->setObjectName(QString::fromLatin1(kKeys[i]));
        // The current limit is shown in the destructive (red) style.
        const bool current = m_data.DirectionLimit == i;
        b->setProperty("destructive", current);
        if (current) b->setStyleSheet(QStringLiteral("color: rgb(255,59,48);"));
        connect(b, &QPushButton::clicked, this, [this, i] { m_data.DirectionLimit = i; });
    }
    m_directionAlert = box;
    box->open();
}

void IntelViewController::cancelSelectScene() { m_superView->toTheBeforeStep(); }

void IntelViewController::save() {
    DrawControl& c = m_superView->control();
    const int kind = c.drawType;
    // Two points is the least for a figure of any kind. The higher minimum for areas, 3 or 4, is
    // enforced by the controller's setters below.
    if (c.pointArray.size() < 2) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Parameter_Error"));
        return;
    }
    if (kind == 0) {
        // The order of the chosen crossing direction, by the arrow the line shows.
        c.direction = SuperView::normalDirection(c.pointArray[0], c.pointArray[1]);
        // Swaps the ends if the arrow now shown differs from the chosen one in dPoint.type. This
        // must come before the list is built, since start and end are written to the record in
        // this order.
        c.checkLineDirection();
        m_data.TripWireArray = std::make_shared<QList<QPointF>>(c.pointArray.begin(), c.pointArray.end());
        m_superView->update();
    }
    if (c.checkGraphValidated()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Parameter_Error"));
        return;
    }
    // A new list replaces the pointer instead of changing the old list in place: m_data was copied
    // from the controller, so both can share one list object, and an in-place edit would reach the
    // controller's settings before the save is accepted.
    listOf(kind) = std::make_shared<QList<QPointF>>(c.pointArray.begin(), c.pointArray.end());
    if (!m_control) return;
    // The editor's settings go to the controller only with a save that can go through.
    const IntelData before = m_control->intelData;
    // The setter takes its points from the controller's intelData, so the copy has to be in place
    // before the call. If the points are refused, the old settings come back and nothing is sent.
    m_control->intelData = m_data;
    if (!m_control->setAnalyzePointArrayWithType(kind)) {
        m_control->intelData = before;
        return;
    }
    m_control->saveAnalyzeConfig();
}

void IntelViewController::backAction() {
    // Leaving is ignored while the HUD is up, so the screen is not dismissed in the middle of a
    // save.
    if (ProgressHUD::instance().isShown()) return;
    if (m_handle != 0) TESK_MediaStop(m_handle, 0);
    // Cleared so that the destructor does not stop the same stream again.
    m_handle = 0;
    dismissViewController(true);
}

void IntelViewController::startFailed(SdkResult result) {
    if (result.ok()) return;
    m_placeholder->show();
    m_placeholder->raise();
    // The placeholder has just been raised above its siblings, so the drawing view goes back on
    // top and the rule can still be edited without a picture.
    m_superView->raise();
    setSpinning(false);
}
