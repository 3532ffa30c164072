/*
 * Runs the live view: video windows on a paged scroll area, with recording, talk, sound, streams,
 * paging, zoom and full screen left to helpers that reach back through lambdas. The constructor
 * wires the helpers and reads the play list; viewDidLoad makes the windows and shows the first
 * page. m_list holds a window and an entry of strings ("handle", "stream", "IFRecording") under
 * the same index, and a handle below 1 means no player. Player answers come back through the
 * mediaPlayer callbacks. Leaving ends the recordings, then the players, and sets m_released, after
 * which paging is no longer asked to play.
 */
#include "DisplayViewController.h"
#include "LiveWindowList.h"
#include "Recode.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/MediaIndex.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/MyScrollView.h"
#include "shell/MyStringManager.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Orientation.h"
#include "shell/PlayerAdapter.h"
#include "LiveCapture.h"
#include "LiveDeviceRecords.h"
#include "LiveFullScreen.h"
#include "LiveTalk.h"
#include "LivePaging.h"
#include "LiveSound.h"
#include "LiveStreams.h"
#include "LiveToolBars.h"
#include "SmallViews.h"
#include "PtzSteering.h"
#include "WindowZoom.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/ThumbnailCache.h"
#include "shell/ToastView.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

namespace {

// Marks the paging scroll view; its scrolling callback checks the tag before it tells the paging.
constexpr int kScrollTag = 65;
// The speed of every PTZ movement.
constexpr int kPtzSpeed = 4;

} // namespace

// The helpers are built before some of the members their lambdas use: m_list, for one, is made
// near the end. The lambdas read those members when called, so a helper must not call its host
// functions from its constructor.
DisplayViewController::DisplayViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QStringLiteral("DisplayViewController"));
    // The device requests are made with the adapter's receiver: their answers come here.
    m_answers = new PlayerAdapter(this);
    // Steering is allowed only while the selected window is not idle. The view size comes from the
    // first window, and is an empty QSize until viewDidLoad has made the windows.
    m_ptz = new PtzSteering(
        [this](int command, bool stop) {
            TESK_DevPTZControl(m_answers->receiver(), m_list->selectedDevice().toUtf8().constData(), m_list->selectedChannel(), command, stop ? 1 : 0,
                               kPtzSpeed, 0);
        },
        [this] { return !m_list->selectedIdle(); },
        [this] { return m_list->windows().empty() ? QSize() : m_list->windows()[0]->playView()->geometry().size(); }, this);
    // The host functions are matched by position, and several have the same form, so a swapped
    // pair would still compile. Keep them in the order in which Host declares them.
    m_zoom = new WindowZoom(WindowZoom::Host{[this] { return screenW(); }, [this] { return screenH(); },
                                             [this] { return playAreaH(); }, [this] { return m_list->selected(); },
                                             [this](int k) { return m_list->viewOf(k); },
                                             [this] { return _realPlayScrollView; }, [this] { return m_full->on(); },
                                             [this] { return m_paging->model() == 0; }, [this] { return m_list->channels() == 1; }, m_ptz},
                            this);
    // The answer to a device information request: success starts the window it names, failure
    // leaves the whole live view.
    connect(m_answers, &PlayerAdapter::deviceInfoChanged, this, [this](SdkResult r, int window) {
        ProgressHUD::instance().dismiss();
        if (r.ok()) startRealPlayByChn(window);
        else {
            _myChange = 0;
            leaveViewControllerAction();
        }
    });
    m_records = new LiveDeviceRecords(m_answers, this);
    m_capture = new LiveCapture(
        LiveCapture::Host{[this] { return (int)m_list->entries().size(); }, [this] { return m_list->selected(); },
                          [this](int k) { return m_list->handle(k); },
                          [this](int k) { return m_list->entries()[k].value("IFRecording").toString() == "YES"; },
                          [this](int k) { return m_list->windows()[k]->Statues() == BaseplayViewController::Playing; },
                          [this](int k) { return m_list->windows()[k]->isFeyeYuv(); },
                          [this] { return m_list->selectedIdle(); }, [this] { m_bars->keepAwake(); },
                          [this](bool on, int k) {
                              // The number may lie outside the channels; such a report changes
                              // nothing.
                              if (k < 0 || k >= m_list->channels()) return;
                              m_list->set(k, "IFRecording", on ? "YES" : "NO");
                              m_list->set(k, "Capture", "YES");
                              // A recording that starts lights the record key whichever window it
                              // is in; one that ends clears the key only when its window is the
                              // selected one.
                              if (on) m_bars->showRecording(true);
                              else if (k == m_list->selected()) m_bars->showRecording(false);
                          }},
        this);
    m_bars = new LiveToolBars(LiveToolBars::Host{this, m_ptz, [this] { return m_full->on() && m_paging->model() == 0; }}, this);
    m_sound = new LiveSound(m_bars, [this] { return m_list->handle(m_list->selected()); }, this);
    m_streams = new LiveStreams(
        LiveStreams::Host{m_bars, [this] { return m_list->selected(); }, [this] { return (int)m_list->entries().size(); },
                          [this](int k) { return m_list->handle(k); }, [this](int k) { return m_list->windows()[k]->deviceMac(); },
                          [this] { return m_paging->model() != 0; },
                          [this](int k) { return m_list->entries()[k].value("stream").toString() == "Main"; },
                          [this](int k) { return m_list->entries()[k].value("IFRecording").toString() == "YES"; },
                          [this] { return m_released; }, [this](int k, int stream) { restartWithStream(k, stream); },
                          [this](int k) { m_capture->stop(k); }},
        this);
    m_full = new LiveFullScreen(
        LiveFullScreen::Host{this, m_bars, this, [this] { return QSize(screenW(), screenH()); },
                             [this] { return playAreaH(); }, [this] { return m_list->selected(); },
                             [this] { return m_paging->perPage(); }, [this] { return (int)m_list->channels(); },
                             [this]() -> const std::vector<BaseplayViewController*>& { return m_list->windows(); },
                             [this] { return m_content; },
                             [this] {
                                 // The entries are empty until viewDidLoad fills them, so the
                                 // index is tested before it is used.
                                 return m_list->selected() < (int)m_list->entries().size() &&
                                        m_list->entries()[m_list->selected()].value("stream").toString() == "Main";
                             },
                             [this] { layoutForWindow(); }},
        this);
    m_talk = new LiveTalk(
        LiveTalk::Host{this,
                       [this] {
                           // The area of the menu at the bottom of the screen: with a menu 200
                           // high on a screen of 667, it starts at 467. Before the menu is built
                           // the height is 0.
                           const int h = m_bars->menuView() ? m_bars->menuView()->height() : 0;
                           return QRect(0, screenH() - h, screenW(), h);
                       },
                       [this] { return m_list->selectedDevice(); }, [this] { return m_list->handle(m_list->selected()); },
                       [this] { return m_answers->receiver(); }, [this](bool on) { m_sound->set(on); },
                       [this] { return m_sound->on(); }, [this] { return m_bars->btnTalk(); },
                       [this] { return QList<QPushButton*>{m_bars->btnTVoice(), m_bars->btnVoice()}; }},
        this);
    connect(m_answers, &PlayerAdapter::talkStarted, m_talk, &LiveTalk::talkStarted);
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    // init: the play list is read once; later changes to it leave the windows as they are.
    playInfo = DevPlayInfo::getInstance();
    // The live view works on its own list, whatever another screen left selected.
    playInfo->setPlayMode(0);
    m_list = std::make_unique<LiveWindowList>(playInfo);
    // Unlike the helpers above, this one is given the list pointer itself, so m_list must already
    // exist and has to outlive the paging's use of it.
    m_paging = new LivePaging(
        LivePaging::Host{m_list.get(), m_bars, m_streams, this, [this] { return _realPlayScrollView; },
                         [this] { return m_content; }, [this] { return QSize(screenW(), playAreaH()); },
                         [this] { return m_list->selected(); },
                         [this](int k) {
                             m_list->select(k);
                             m_list->setSelected(k);
                         },
                         [this] {
                             if (!m_sound->on()) return;
                             // Mutes the player of the window selected at the moment of the call,
                             // so it reaches the right one only before the selection moves on.
                             TESK_MediaSetSound(m_list->handle(m_list->selected()), 0, 0);
                             m_sound->set(false);
                         },
                         [this] { updateRecordButton(); }},
        this);
    m_list->select(0);
    // The records are sized first and then filled, with the play list position as the index.
    m_records->setCount(int(m_list->channels()));
    for (int i = 0; i < m_list->channels(); i++) {
        m_records->setDevice(i, playInfo->getDeviceSN(i).toUtf8(), playInfo->getChannelNum(i));
    }
}

// The windows were made without a parent, so they are deleted here. The players are stopped before
// that, while the list and the helpers still exist; a view that was left properly has done so
// already.
DisplayViewController::~DisplayViewController() {
    if (!m_released) stopPlayers();
    for (BaseplayViewController* w : m_list->windows()) delete w;
}

// The size is taken from the caller's window before the view loads, because viewDidLoad copies it
// into m_portrait and lays everything out from it. Without a navigation stack the view is shown on
// its own.
DisplayViewController* DisplayViewController::openOver(QWidget* from) {
    auto* s = new DisplayViewController();
    if (from && from->window()) s->resize(from->window()->size());
    s->loadViewIfNeeded();
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (nav) nav->present(s, true);
    else s->show();
    return s;
}

// The size stored for the layout comes first, then the widget's own, then the screen's, so the
// result is usable before viewDidLoad has stored a size.
int DisplayViewController::screenW() const {
    if (m_portrait.width() > 0) return m_portrait.width();
    return width() > 0 ? width() : Points::pt(Points::screenWidth());
}
int DisplayViewController::screenH() const {
    if (m_portrait.height() > 0) return m_portrait.height();
    return height() > 0 ? height() : Points::pt(Points::screenHeight());
}
int DisplayViewController::playAreaH() const {
    return BaseplayViewController::playAreaHeight(screenW(), screenH());
}

// Clears the lists without deleting the windows in them, so it may run only before any window is
// made.
void DisplayViewController::initData() {
    m_list->windows().clear();
    m_list->entries().clear();
    const int S = screenH();
    // The gap around the play area: what remains beside the fixed heights 64, 44 and 58, split in
    // four. With S 667 and a play area of 375 that is 126 / 4 = 31.5. Screens up to 480 high get
    // no gap.
    _average = S > 480 ? (S - 64 - playAreaH() - 44 - 58) / 4.0 : 0;
}

void DisplayViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Must come before anything is measured: screenW, screenH and playAreaH all start from it.
    m_portrait = size();
    auto& nc = NotificationCenter::defaultCenter();
    // A view that was left (its deletion may still wait for the event loop) starts nothing: new
    // players of its channels would replace those of the view now playing them.
    nc.addObserver(QLatin1String(Notify::AppWillBecomeInactive), this, [this](const NSMessage*) {
        if (!m_released) m_paging->playPage(false);
    });
    nc.addObserver(QLatin1String(Notify::AppWillBecomeActive), this, [this](const NSMessage*) {
        if (!m_released) m_paging->playPage(true);
    });
    nc.addObserver(QLatin1String(Notify::OrientationDidChange), this,
                   [this](const NSMessage*) {
                       m_full->orientationChanged(OrientationProvider()->orientation());
                       m_bars->showPlayKey(m_list->selectedWindow());
                   });
    initData();
    m_bars->buildNavigationBar(screenW());

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(240, 240, 240));
    setPalette(pal);

    const int W = screenW();
    const int P = playAreaH();
    // The number of windows is not the number of channels: 5 channels get 16 windows and 20 get
    // 32. Code that needs a real channel has to compare with channels(), not with the size of the
    // window list.
    const int k = m_list->channels() > 16 ? 32 : 16;
    for (int i = 0; i < k; i++) {
        auto* w = new BaseplayViewController();
        w->setIndexTag(i);
        w->setDelegate(this);
        // The full screen's play key follows the selected window's state whatever changed it
        // (a stop, a lost device, a pause, pictures again).
        connect(w, &BaseplayViewController::stateShown, this, [this, i] {
            if (i == m_list->selected()) m_bars->showPlayKey(m_list->selectedWindow());
        });
        w->playView()->setLayerBorderWidth(0.5);
        // Entry and window are added in the same pass, so index i names both.
        m_list->entries().push_back(LiveWindowList::newEntry());
        m_list->windows().push_back(w);
    }

    _realPlayScrollView = new MyScrollView(this);
    _realPlayScrollView->setProperty("tag", kScrollTag);
    _realPlayScrollView->setPagingEnabled(true);
    _realPlayScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _realPlayScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _realPlayScrollView->setGeometry(0, (int)(64 + _average), W, P);
    _realPlayScrollView->setStyleSheet(QStringLiteral("background: rgb(128,128,128);"));
    m_content = new QWidget();
    m_content->setObjectName(QStringLiteral("realPlayContent"));
    // One screen width for each channel: 5 channels on a width of 375 make 1875. The minimum of 1
    // keeps the content from having no width when the play list is empty.
    m_content->resize(W * qMax<int64_t>(1, m_list->channels()), P);
    _realPlayScrollView->setWidget(m_content);
    // Called when scrolling has come to rest; the paging works out from the offset which page is
    // in view. stopPlayers removes this callback.
    _realPlayScrollView->didEndDecelerating = [this](MyScrollView* sv) {
        if (sv && sv->property("tag").toInt() == kScrollTag) m_paging->settled(sv->contentOffset());
    };
    _slideRect = _realPlayScrollView->geometry();
    for (BaseplayViewController* w : m_list->windows()) {
        DisplayView* v = w->playView();
        v->setParent(m_content);
        v->setGeometry(W * w->index(), 0, W, P);
        // Qt hides a widget when its parent is changed, so it has to be shown again.
        v->show();
        playViewAddTapGesture(v);
    }

    m_bars->buildToolView();
    // The menu starts below the play area and both gaps: 64 + 375 + 2 * 31.5 = 502 in the example
    // of initData.
    m_bars->buildMenuPages(W, screenH(), (int)std::lround(64 + P + 2 * _average),
                           SettingsStore::standard().string(SettingKeys::kLanguage));
    m_bars->buildFullScreenBar();
    connectToolBars();
    m_bars->layout(screenW(), screenH(), (int)std::lround(64 + playAreaH() + 2 * _average));

    _realPlayScrollView->setContentOffset(QPoint(W * m_list->selected(), 0));
    if (m_list->selected() < (int)m_list->windows().size()) m_list->windows()[m_list->selected()]->playView()->setPlayViewSelect(true);

    // Five channels still open four to a page (two pages), as the paging expects.
    const int64_t n = m_list->channels() == 1 ? 1 : m_list->channels() <= 5 ? 4 : m_list->channels() < 10 ? 9 : 16;
    // So 1 channel shows one window to a page, 2 to 5 show four, 6 to 9 show nine, and 10 or more
    // show sixteen.
    m_paging->show(n);
}

void DisplayViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    // A window on the desktop never turns: its size is the layout's, also while the full
    // screen covers it (the full screen follows it now, the rest on the way back).
    m_portrait = size();
    if (m_full->on()) m_full->fitBackground();
    else layoutForWindow();
}

// Repeats the measurements of viewDidLoad for the new size and keeps the number of windows to a
// page. The tests let it run on a resize that arrives before the scroll view and the tool bars are
// built.
void DisplayViewController::layoutForWindow() {
    // The screen is the window: the paging view and its windows follow its size too.
    if (_realPlayScrollView) {
        const int S = screenH();
        _average = S > 480 ? (S - 64 - playAreaH() - 44 - 58) / 4.0 : 0;
        _realPlayScrollView->setGeometry(0, (int)(64 + _average), screenW(), playAreaH());
        _slideRect = _realPlayScrollView->geometry();
        m_paging->place(m_paging->perPage());
    }
    if (m_bars->toolView()) m_bars->layout(screenW(), screenH(), (int)std::lround(64 + playAreaH() + 2 * _average));
    m_talk->place();
}

void DisplayViewController::updateRecordButton() {
    // With no entry for the selection, as before viewDidLoad, the key shows no recording.
    const bool rec = m_list->selected() < (int)m_list->entries().size() &&
                     m_list->entries()[m_list->selected()].value("IFRecording").toString() == "YES";
    m_bars->showRecording(rec, false);
}

// ---- play actions ----

void DisplayViewController::btnStopClicked() {
    // Talk and sound end first: both find their player through the selected window's handle, which
    // is set to "0" below.
    if (m_talk->hTalk()) m_talk->closeTalkView();
    if (m_sound->on()) m_sound->set(false);
    const int i = m_list->selected();
    if (i >= (int)m_list->windows().size()) return;
    BaseplayViewController* w = m_list->windows()[i];
    // A window whose device link was lost is stopped only in its look: its player comes back
    // with the device unless it is stopped too.
    if (w->Statues() != BaseplayViewController::Stopped || !w->deviceMac().isEmpty()) {
        if (m_list->entries()[i].value("IFRecording").toString() == "YES") {
            ProgressHUD::instance().showSuccess(GUI::GUI_TS("Recording") + GUI::GUI_TS("Saving"), 1000);
            // The recording is told to stop at once, but the player only a second later. The
            // window may be deleted in that second, hence the QPointer.
            m_capture->stop(i);
            QPointer<BaseplayViewController> keep(w);
            RunAfter(1000, this, [keep] {
                if (keep) keep->stopPlay();
            });
        } else {
            w->stopPlay();
        }
    }
    // The position stays where it is, empty: later windows keep their channels, and the
    // entry forgets its player so that nothing resumes a stopped one.
    m_list->markStopped(i);
    // viewWillAppear, viewWillDisappear and stopPlayers all take a handle below 1 as no player to
    // resume, pause or stop.
    m_list->set(i, "handle", "0");
    m_list->select(i);
}

// A label as sender names its window by its "tag", and a stopped window is then started again
// here. Any other sender, or a label whose window is not stopped, falls through to the selected
// window.
void DisplayViewController::btnPauseClicked(QWidget* sender) {
    if (auto* img = qobject_cast<QLabel*>(sender)) {
        const int t = img->property("tag").toInt();
        if (t >= 0 && t < (int)m_list->windows().size()) {
            BaseplayViewController* w = m_list->windows()[t];
            if (w->deviceMac().isEmpty()) {
                // A window the user stopped stays one of the view's windows.
                if (!m_list->stopped(t)) backAction();
                return;
            }
            if (w->Statues() == BaseplayViewController::Stopped) {
                // The spinner replaces the disconnected label and the still picture before the new
                // start.
                w->playView()->activityView()->startAnimating();
                w->playView()->label_Disconnected()->hide();
                w->playView()->image_View()->hide();
                w->playStart();
                return;
            }
        }
    }
    const int i = m_list->selected();
    if (i >= (int)m_list->windows().size()) return;
    BaseplayViewController* w = m_list->windows()[i];
    if (w->deviceMac().isEmpty()) {
        m_bars->showPlayKey(m_list->selectedWindow());  // stopped: nothing to pause or resume
        return;
    }
    if (w->words().hasLasting()) {
        // Lost or refused: the play key starts it again, as a tap on the window does.
        const int h = w->retryAfterFailure();
        // Only a real handle is tagged and stored. Attribute 1 carries the window's index, which
        // mediaPlayerPauseAndResumeResult reads back to find the window.
        if (h >= 1) {
            TESK_SetIntAttr(h, 1, w->index());
            m_list->set(i, "handle", QString::asprintf("%i", h));
        }
        m_bars->showPlayKey(m_list->selectedWindow());
        return;
    }
    // The appear and disappear paths pass 0 to resume and 1 to pause; the key passes -1. The keys
    // change when the answer arrives in mediaPlayerPauseAndResumeResult.
    w->pauseAndResumePlay(-1);
}

// Sets the keys only; the players are paused or resumed by the callers or have already answered.
// The full screen's key follows the flag first and is then corrected for a selected window that
// has no device or a lasting failure.
void DisplayViewController::showPaused(bool paused) {
    if (!paused)
        if (QPushButton* b = m_bars->btnPlay()) b->setChecked(false);
    if (QPushButton* b = m_bars->btnTPlay()) {
        b->setChecked(paused);
        // A stopped or lost selected window is not resumed with the others.
        const int i = m_list->selected();
        if (i >= 0 && i < (int)m_list->windows().size() &&
            (m_list->windows()[i]->deviceMac().isEmpty() || m_list->windows()[i]->words().hasLasting()))
            m_bars->showPlayKey(m_list->selectedWindow());
    }
    // True while pictures play, false while they are paused.
    setProperty("idleTimerDisabled", !paused);
}

// A change of stream needs a new player: the old one is stopped, the stream is set before
// playStart, and the new handle replaces the old in the entry.
void DisplayViewController::restartWithStream(int i, int stream) {
    BaseplayViewController* w = m_list->windows()[i];
    TESK_MediaStop(m_list->handle(i), 0);
    w->playView()->activityView()->startAnimating();
    w->setStream(stream);
    const int h = w->playStart();
    TESK_SetIntAttr(h, 1, w->index());
    // The entry is changed as a copy and put back whole. "IFRecording" goes to "NO" because the
    // new player records nothing yet.
    QVariantMap e = m_list->entries()[i];
    e["handle"] = QString::number(h);
    e["IFRecording"] = "NO";
    e["stream"] = stream == 0 ? "Main" : "Sub";
    m_list->entries()[i] = e;
    // Sound belongs to a handle, so the new player has to be given it again, and only when its
    // window is the selected one.
    if (m_sound->on() && i == m_list->selected()) {
        TESK_MediaSetSound(h, 100, 0);
        m_sound->set(true);
    }
}

// The index comes from a device's answer, so it is checked before use.
void DisplayViewController::startRealPlayByChn(int i) {
    if (i < 0 || i >= (int)m_list->windows().size()) return;
    BaseplayViewController* w = m_list->windows()[i];
    w->playView()->activityView()->startAnimating();
    // 1 is the sub stream, as restartWithStream names it in the entry.
    w->setStream(1);
    const int h = w->playStart();
    TESK_SetIntAttr(h, 1, w->index());
    m_list->set(i, "handle", QString::number(h));
}

void DisplayViewController::stopRealPlayByChn(int i) {
    if (i < 0 || i >= (int)m_list->entries().size()) return;
    TESK_MediaStop(m_list->handle(i), 0);
    m_list->set(i, "handle", "0");
}

// ---- life cycle and leaving ----

void DisplayViewController::viewWillAppear() {
    // Read before the next line can raise the brightness; viewWillDisappear puts this value back.
    lightValue = property("brightness");
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) setProperty("brightness", 1.0);
    // Set by openConfigMenu, whose menu only paused the players, so they are resumed here and not
    // started anew.
    if (_myChange != 0) {
        for (int i = 0; i < (int)m_list->windows().size(); i++)
            if (m_list->handle(i) > 0) m_list->windows()[i]->pauseAndResumePlay(0);
        showPaused(false);
    } else if (m_stoppedOnDisappear && !m_released) {
        // Back from a screen that stopped the players (record playback): the live list again,
        // and the page in view plays anew.
        m_stoppedOnDisappear = false;
        playInfo->setPlayMode(0);
        m_paging->playPage(true);
    }
}

// The counterpart of viewWillAppear: under the configuration menu the players are paused, under
// another screen they are stopped and m_stoppedOnDisappear asks for a fresh page on return. After
// leaving, the players are gone already and only the brightness is restored.
void DisplayViewController::viewWillDisappear() {
    if (!m_released) {
        // Sound goes off while the selected handle is still valid; the loop below may clear it.
        if (m_sound->on()) m_sound->toggle();
        if (_myChange != 0) {
            for (int i = 0; i < (int)m_list->windows().size(); i++)
                if (m_list->handle(i) >= 1) m_list->windows()[i]->pauseAndResumePlay(1);
            showPaused(true);
        } else {
            for (int i = 0; i < (int)m_list->entries().size(); i++) {
                TESK_MediaStop(m_list->handle(i), 0);
                m_list->set(i, "handle", "0");
            }
            m_stoppedOnDisappear = true;
        }
    }
    // The brightness as it was before the screen showed (leaving too), once the switch was
    // ever set, whichever way.
    if (SettingsStore::standard().contains(SettingKeys::kLightAble)) setProperty("brightness", lightValue);
}

// Recordings end under any screen that covers this one, the configuration menu included. When the
// view is left, leaveViewControllerAction has dealt with them before.
void DisplayViewController::viewDidDisappear() {
    if (!m_released) m_capture->stopAll();
}

// Returns false when nothing opens: the selected position has no device, the menu screen is not
// registered, or it could not be made. _myChange is set only after these tests, so a failed
// attempt does not alter how the players are treated.
bool DisplayViewController::openConfigMenu() {
    const QString dev = playInfo->getDeviceSN(m_list->selected());
    if (dev.isEmpty() || !ScreenRegistry::has(ScreenId::MenuViewController)) return false;
    // Estimates the device's channel count from the play list: the highest channel number of this
    // device plus one. Channels 0 and 3 in the list give 4, and 1 is the least.
    int channels = 1;
    for (int i = 0; i < playInfo->getPlayCount(); i++)
        if (playInfo->getDeviceSN(i) == dev) channels = qMax(channels, playInfo->getChannelNum(i) + 1);
    const QByteArray devBytes = dev.toUtf8();
    QWidget* menu = ScreenRegistry::make(ScreenId::MenuViewController,
        {{QStringLiteral("devID"), dev},
         {QStringLiteral("channelNum"), playInfo->getChannelNum(m_list->selected())},
         {QStringLiteral("totalCNum"), channels},
         {QStringLiteral("isFish"), m_list->selected() < (int)m_list->windows().size() && m_list->windows()[m_list->selected()]->isFeyeYuv()},
         {QStringLiteral("ifP2PFailed"), m_records->getDevNetState(devBytes.constData())}});
    if (!menu) return false;
    // Pause, not stop: the windows resume when the menu goes.
    _myChange = 1;
    playInfo->setSelectIndex(m_list->selected());
    if (NavigationStack* nav = navigationStack()) menu->resize(nav->size());
    // Presenting hides this view, and viewWillDisappear then reads _myChange, so the flag has to
    // be set before this call.
    presentViewController(menu, true);
    return true;
}

void DisplayViewController::backAction(QWidget*) {
    _myChange = 0;
    leaveViewControllerAction();
}

// Recordings are told to stop before their players go. The answer to such a stop can call back()
// once more, so back() has to bear being called twice.
void DisplayViewController::leaveViewControllerAction() {
    m_capture->stopAllForLeaving();
    back();
}

void DisplayViewController::back() {
    // Read before stopPlayers sets m_released: only the first call dismisses the view, a second
    // finds the handles at "0".
    const bool first = !m_released;
    // Leaving from the full screen gives the window its portrait shape back first.
    if (m_full->on()) m_full->back();
    stopPlayers();
    if (first && navigationStack()) dismissViewController(true);
}

// Each handle is cleared as it is stopped, so a repeated call does not stop a player twice.
void DisplayViewController::stopPlayers() {
    for (int i = 0; i < (int)m_list->entries().size(); i++) {
        const int h = m_list->handle(i);
        if (h >= 1) {
            TESK_MediaStop(h, 0);
            m_list->set(i, "handle", "0");
        }
    }
    m_talk->stopTalk();
    m_released = true;
    // Scrolling that is still running down would otherwise reach the paging after the view was
    // left.
    if (_realPlayScrollView) _realPlayScrollView->didEndDecelerating = nullptr;
}

// ---- results ----

void DisplayViewController::mediaPlayerStartResult(MediaPlayerModel*, int windowNumber, int dssResult) {
    // Only result 3 is told to the user; the others pass without a word.
    if (dssResult != 3) return;
    const QString text = GUI::GUI_TS("Channel") + QString::number(windowNumber) + GUI::GUI_TS("DSS_Video_Hint");
    QWidget* menu = m_bars->menuView();
    ToastView* t = ToastView::show(menu ? menu : this, text, 1000);
    if (!menu) return;
    // At the top of the menu area, where it hides no window; the keys under it still take
    // presses for the second it shows.
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The toast is kept within the menu's width. When that makes it narrower its text may wrap, so
    // the height is asked for again at the new width and never made smaller.
    const int w = std::min(t->width(), menu->width());
    t->resize(w, t->hasHeightForWidth() ? std::max(t->height(), t->heightForWidth(w)) : t->height());
    // Centred along the top edge: a toast 200 wide in a menu of 375 is placed at 87.
    t->move((menu->width() - w) / 2, 0);
}

void DisplayViewController::mediaPlayerStartRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) {
    m_capture->startAnswer(result, sender, path);
}

// m_capture decides what the answer means. If it completes a leaving, the view goes now; after an
// ordinary stop, a stream change that waited for the recording can go ahead.
void DisplayViewController::mediaPlayerStopRecordResult(MediaPlayerModel*, int result, int sender, const QString& path) {
    switch (m_capture->stopAnswer(result, sender, path)) {
    case LiveCapture::Stopped::LeavingDone:
        back();
        break;
    case LiveCapture::Stopped::Stopped:
        m_streams->switchAfterRecording();
        break;
    default:
        break;
    }
}

void DisplayViewController::mediaPlayerPauseAndResumeResult(MediaPlayerModel* m, int result) {
    if (!m) return;
    // The window index stored as attribute 1 when the player was started; a negative value names
    // no window.
    const int w = TESK_GetIntAttr(m->player(), 1);
    if (w < 0) return;
    // The pause keys say the selected window's state: the pages out of view pause too.
    const bool selected = w == m_list->selected();
    // 2 means paused and 1 resumed. A pause also ends the window's recording, whether or not the
    // window is selected, while the keys change only for the selected one.
    if (result == 2) {
        if (w < m_list->channels() && w < (int)m_list->windows().size()) {
            if (selected) showPaused(true);
            if (m_list->entries()[w].value("IFRecording").toString() == "YES") m_capture->stop(w);
        }
    } else if (result == 1 && w < (int)m_list->windows().size()) {
        if (selected) showPaused(false);
    }
}

// ---- helpers ----

int DisplayViewController::timeZoneMinutes(int offsetFromUtcSeconds) { return -(offsetFromUtcSeconds / 60); }

