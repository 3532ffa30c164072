/*
 * Plays recordings in up to four windows at once, under a title bar and above a toolbar and a time
 * ruler. Sources come from DevPlayInfo into m_deviceArray; searchFileByTime matches them to the
 * PlayBackControl objects, and a control whose deviceMac is null counts as free. Taps, paging and
 * the toolbar act through m_nSelectIndex, the selected window, and answers from the windows reach
 * the ruler and the speed display when they carry that index. m_scNumber holds the layout, 1 or 4
 * windows. Changing the day or dropping a source first dismisses windows, then places sources
 * after kRestartDelayMs, so placement runs in two steps.
 */
#include "playback/PlayBackViewController.h"
#include <QCoreApplication>
#include <QScrollBar>
#include "playback/PlaybackModel.h"
#include "playback/PlbaBackScrollView.h"
#include "playback/ProgressBackView.h"
#include "shell/ChannelToast.h"
#include "shell/GUI.h"
#include "shell/GestureRecognizer.h"
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/Orientation.h"
#include "shell/Points.h"
#include "shell/PlayWindowCommon.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"

namespace {
// Heights in points. The top strip takes 64, of which the title bar covers the lower 44 from y =
// 20; the play area, the 60 point toolbar and the ruler follow below it.
constexpr double kBar = 64;
constexpr double kToolbar = 60;
} // namespace

PlayBackViewController::PlayBackViewController(QWidget* parent) : BaseViewController(parent) {
    setObjectName(QString::fromLatin1(kClassName));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("PlayBackViewController { background: white; }"));
    NotificationCenter& nc = NotificationCenter::defaultCenter();
    nc.addObserver(QString::fromLatin1(Notify::PlaybackSelectDevice), this, [this](const NSMessage*) { playbackSelectDevice(); });
    nc.addObserver(QString::fromLatin1(Notify::PlayViewCheckScrollType), this, [this](const NSMessage* m) {
        // What counts is whether the notification carries an object; the object's value is not
        // read.
        playViewControllerCheckScrollType(m && m->nsObj.isValid());
    });
}

PlayBackViewController::~PlayBackViewController() {
    // The observers capture this, so they go before anything they use is torn down.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The windows stop their players as they go (PlayBackWindow's destructor).
    for (PlayBackControl* c : m_displayArray) {
        // Cleared before the delete, so that a control stopping its player does not call back into
        // a controller that is being destroyed. The controls were created without a parent, hence
        // the delete by hand.
        c->setDelegate(nullptr);
        delete c;
    }
    m_displayArray.clear();
}

double PlayBackViewController::playHeight() const { return PlbaBackScrollView::pictureHeight(m_screen); }

// Null when the index lies outside the array, as before viewDidLoad has filled it; callers check
// the result.
PlayBackControl* PlayBackViewController::selected() const {
    return m_nSelectIndex >= 0 && m_nSelectIndex < m_displayArray.size() ? m_displayArray[m_nSelectIndex] : nullptr;
}

// The order matters: m_screen before playHeight, which is computed from it; the controls before
// the scroll view content that takes in their windows; and addPlaybackProcess last, since it uses
// the title bar, the date view, the scroll view and the ruler.
void PlayBackViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    m_screen = QSizeF(Points::fromPx(width()), Points::fromPx(height()));
    // A widget not laid out yet has no usable size, so the screen's is taken until resizeEvent
    // brings a real one.
    if (m_screen.width() < 1 || m_screen.height() < 1) m_screen = QSizeF(Points::screenWidth(), Points::screenHeight());
    const double W = m_screen.width(), H = m_screen.height(), P = playHeight();
    // The status bar's strip above the bar.
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("statusStrip"));
    top->setAttribute(Qt::WA_StyledBackground, true);
    top->setStyleSheet(QStringLiteral("background: rgb(18,115,196);"));
    top->setGeometry(Points::rect(0, 0, W, kBar));
    m_statusStrip = top;
    initData();
    for (int i = 0; i < 4; ++i) {
        auto* c = new PlayBackControl(i);
        c->setDelegate(this);
        m_displayArray << c;
    }
    m_navBar = PlaybackNavigationBar::initWithPlayBackModel(this);
    m_navBar->setDelegate(this);
    m_playArea = new QWidget(this);
    m_playArea->setObjectName(QStringLiteral("playArea"));
    m_playArea->setGeometry(Points::rect(0, kBar, W, P));
    m_playScrollView = new PlbaBackScrollView(m_screen, m_playArea);
    m_playScrollView->didEndDecelerating = [this](MyScrollView*) { scrollViewDidEndDecelerating(); };
    for (PlayBackControl* c : m_displayArray) {
        c->basePlay()->setParent(m_playScrollView->content());
        playViewAddTapGesture(c->basePlay()->playView());
    }
    m_toolBar = new PlayToolbar(this);
    m_toolBar->setDelegate(this);
    m_pBackView = new ProgressBackView(QRectF(0, kBar + P + kToolbar, W, H - kBar - P - kToolbar), this);
    m_pBackView->setObjectName(QStringLiteral("pBackView"));
    QPointer<PlayBackViewController> self(this);
    m_pBackView->setTouchSeektoTime([self](int64_t second) {
        if (self) self->touchAndSeekToTime(second);
    });
    m_speedView = new SpeedSelecteView(this);
    m_speedView->setDelegate(this);
    m_dateView = new DateSelectView(this);
    m_dateView->setDelegate(this);
    m_dateView->setGeometry(Points::rect(0, kBar, W, H - kBar));
    layoutPortrait();
    // Qt does not show children added to a parent that is already visible. The speed strip and the
    // date view are left out, as they come up on request.
    for (QWidget* w : {(QWidget*)top, (QWidget*)m_navBar, m_playArea.data(), (QWidget*)m_playScrollView,
                       (QWidget*)m_toolBar, (QWidget*)m_pBackView})
        w->show();
    addPlaybackProcess(1);
}

// The screen is the window: laid out again from its new size.
void PlayBackViewController::resizeEvent(QResizeEvent* e) {
    BaseViewController::resizeEvent(e);
    // A resize can arrive before viewDidLoad has built the views; m_playArea stands for them here.
    if (!m_playArea) return;
    const QSizeF now(Points::fromPx(width()), Points::fromPx(height()));
    if (now == m_screen || now.width() < 1 || now.height() < 1) return;
    // Stored before playHeight is asked, or P would belong to the old size.
    m_screen = now;
    const double W = m_screen.width(), H = m_screen.height(), P = playHeight();
    if (m_statusStrip) m_statusStrip->setGeometry(Points::rect(0, 0, W, kBar));
    m_navBar->setGeometry(Points::rect(0, 20, W, 44));
    m_pBackView->setGeometry(Points::rect(0, kBar + P + kToolbar, W, H - kBar - P - kToolbar));
    m_dateView->setGeometry(Points::rect(0, kBar, W, H - kBar));
    m_playScrollView->setScreenSize(m_screen);
    const int o = OrientationProvider()->orientation();
    if (o == IOrientationProvider::LandscapeLeft || o == IOrientationProvider::LandscapeRight) layoutLandscape();
    else layoutPortrait();
    m_playScrollView->refreshTransform();
}

void PlayBackViewController::layoutPortrait() {
    const double W = m_screen.width(), P = playHeight();
    m_toolBar->setBackgroundOpacity(1.0);
    m_toolBar->setGeometry(Points::rect(0, kBar + P, W, kToolbar));
    m_speedView->setGeometry(Points::rect((W - 320) / 2, kBar + P - 50, 320, 44));
    m_playArea->setGeometry(Points::rect(0, kBar, W, P));
}

// m_screen keeps its upright meaning here, so width and height swap roles. With a 375 x 667 screen
// the play area becomes 667 x 375, the toolbar starts at y = 375 - 60 = 315 and the speed strip at
// y = 375 - 60 - 44 = 271.
void PlayBackViewController::layoutLandscape() {
    const double W = m_screen.width(), H = m_screen.height();
    // The play area fills the turned screen (H wide, W high); the bars sit at its bottom.
    m_toolBar->setBackgroundOpacity(0.3);
    m_playArea->setGeometry(Points::rect(0, 0, H, W));
    // The bars move into the play area, because orientationChanged raises that area above its
    // siblings and would cover them. Their geometry is relative to the new parent, so it is set
    // afterwards.
    m_toolBar->setParent(m_playArea);
    m_toolBar->setGeometry(Points::rect(0, W - kToolbar, H, kToolbar));
    m_speedView->setParent(m_playArea);
    m_speedView->setGeometry(Points::rect((H - 320) / 2, W - kToolbar - 44, 320, 44));
    // Changing the parent hides a widget in Qt, so the toolbar is shown again; the speed strip
    // waits until it is asked for.
    m_toolBar->show();
}

void PlayBackViewController::viewWillAppear() {
    for (PlayBackControl* c : m_displayArray)
        if (!c->deviceMac().isNull()) c->viewAppearAndResume();
    if (SettingsStore::standard().boolean(SettingKeys::kLightAble)) setProperty("brightness", 1.0);
}

void PlayBackViewController::viewWillDisappear() {
    // On closing, navigationBarEventLeft has already dismissed the windows, and there is nothing
    // left to pause.
    if (m_closing) return;
    for (PlayBackControl* c : m_displayArray)
        if (!c->deviceMac().isNull()) c->viewDisappearAndPause();
}

// A missing list and an empty one differ: without a list searchFileByTime does nothing, while an
// empty list makes it dismiss the windows still playing. The list is copied, so removing entries
// here leaves the shared one as it was.
void PlayBackViewController::initData() {
    PlayItemListPtr list = DevPlayInfo::getInstance()->getPlayArray();
    m_hasDevices = list != nullptr;
    m_deviceArray = list ? *list : PlayItemList();
}

// m_scNumber is set first, because refreshPlayViewWithNumber reads the member as well as its
// argument.
void PlayBackViewController::addPlaybackProcess(int n) {
    m_scNumber = n;
    m_navBar->setTitleImageV(n);
    searchFileByTime(m_dateView->date(), n);
    refreshPlayViewWithNumber(n);
}

// Brings the windows in line with m_deviceArray. Windows with a source still listed play on
// untouched, windows with a dropped source are dismissed, and sources without a window get a free
// one and a search for the date.
void PlayBackViewController::searchFileByTime(const QDateTime& date, int) {
    if (!m_hasDevices) return;
    auto sameSource = [](const PlayItemPtr& item, PlayBackControl* c) {
        return item && item->device() == c->deviceMac() && item->channel() == c->channel();
    };
    // Windows whose source left the list stop first; the list is placed once they are free.
    bool stopped = false;
    for (PlayBackControl* c : m_displayArray) {
        if (c->deviceMac().isNull()) continue;
        bool kept = false;
        for (const PlayItemPtr& item : m_deviceArray) kept = kept || sameSource(item, c);
        if (!kept) {
            c->presentViewDismiss();
            stopped = true;
        }
    }
    if (stopped) {
        QPointer<PlayBackViewController> self(this);
        // The rerun passes this point once the dismissed windows report no device; until then it
        // dismisses and waits again. m_firstFree is not reset before the return, so the window the
        // user tapped still comes first.
        RunAfter(kRestartDelayMs, this, [self, date] {
            if (self) self->searchFileByTime(date, self->m_scNumber);
        });
        return;
    }
    PlayItemList toPlace = m_deviceArray;
    // Free windows from the one whose "+" was pressed on, then those before it.
    QList<PlayBackControl*> freeList;
    // The first pass takes the indexes from m_firstFree up, the second those below it. With
    // m_firstFree = 2 the order is 2, 3, 0, 1.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < m_displayArray.size(); ++i)
            if ((i >= m_firstFree) == (pass == 0)) freeList.append(m_displayArray[i]);
    m_firstFree = 0;
    // Takes the busy windows out of freeList and their sources out of toPlace, leaving just the
    // new pairs to make. The inner loop runs backwards so that removeAt does not shift entries
    // still to be looked at.
    for (PlayBackControl* c : m_displayArray) {
        if (c->deviceMac().isNull()) continue;
        freeList.removeAll(c);
        for (int i = toPlace.size() - 1; i >= 0; --i)
            if (sameSource(toPlace[i], c)) toPlace.removeAt(i);
    }
    if (toPlace.isEmpty()) return;
    // With two windows playing and five sources listed, three remain for two free windows: none of
    // the three is placed, and the list shrinks to the two that play.
    if (freeList.size() < toPlace.size()) {
        // All or none: more new sources than free windows assigns nothing, and the playing
        // windows go on. Said, naming each source by its channel as the user counts them; they
        // leave the list, or the next day (which frees every window and places the whole list
        // again) would find too few windows for it and show nothing at all.
        QList<int> channels;
        for (const PlayItemPtr& item : toPlace) {
            channels.append(item->channel() + 1);
            m_deviceArray.removeAll(item);
        }
        ProgressHUD::instance().showError(ChannelToast::compose(
            channels, GUI::GUI_TS("Playback_Sources_Dropped").arg(toPlace.size()), QStringLiteral("\n")));
        return;
    }
    for (int i = 0; i < toPlace.size(); ++i) {
        PlayBackControl* c = freeList[i];
        // The device and channel go in before searchByTime, which is given just the date. freeList
        // is at least as long as toPlace here, so the index stays in range.
        c->basePlay()->playView()->setPlayState();
        c->setDeviceMac(toPlace[i]->device());
        c->setChannel(toPlace[i]->channel());
        c->searchByTime(date);
        c->getCapability();
    }
    // dateSelectedAction compares against this date to tell whether a newly chosen day is a
    // change.
    m_pBackView->setDate(m_dateView->date().date());
}

// Callers set m_scNumber to n beforehand. One window is scrolled to the selected index, and
// whether it may page depends on that window; four windows leave scrolling on.
void PlayBackViewController::refreshPlayViewWithNumber(int n) {
    m_playScrollView->refreshView(m_displayArray, n);
    if (m_scNumber == 1) {
        m_playScrollView->setScrollViewOffset(m_nSelectIndex);
        setScrollEnable(selected());
    } else {
        m_playScrollView->setProperty("scrollEnabled", true);
    }
    refreshPastView(m_nSelectIndex, m_nSelectIndex);
}

// Deselects before it selects, so passing the same index twice, as refreshPlayViewWithNumber does,
// ends with the window selected.
void PlayBackViewController::refreshPastView(int oldIndex, int newIndex) {
    if (oldIndex >= 0 && oldIndex < m_displayArray.size())
        m_displayArray[oldIndex]->basePlay()->playView()->setPlayViewSelect(false);
    if (newIndex >= 0 && newIndex < m_displayArray.size())
        m_displayArray[newIndex]->basePlay()->playView()->setPlayViewSelect(true);
}

void PlayBackViewController::setScrollEnable(PlayBackControl* c) {
    const bool on = m_scNumber != 1 || (c && c->checkFeyeScrollType());
    m_playScrollView->setProperty("scrollEnabled", on);
    m_playScrollView->setPagingEnabled(true);
    // The view itself stays enabled even when paging is off, since disabling it in Qt would also
    // disable the windows inside and their taps.
    m_playScrollView->setEnabled(true);
    m_playScrollView->horizontalScrollBar()->setEnabled(on);
}

// A tap on a free window opens the source picker and leaves the selection alone. On the selected
// window it goes to the control's own handler, and on another busy window it moves the selection
// there and starts playing.
void PlayBackViewController::singleTapAction(int c) {
    if (c < 0 || c >= m_displayArray.size()) return;
    PlayBackControl* ctl = m_displayArray[c];
    if (ctl->basePlay()->deviceMac().isNull()) {
        selectDevicePlayback();
        // Remembered for searchFileByTime, which fills this window first when the picker's choice
        // arrives.
        m_firstFree = c;
        return;
    }
    if (c == m_nSelectIndex) {
        ctl->didselectPlayViewEvent();
    } else {
        // The voice of the window being left stops and toolbar item 2 goes off with it. Item 5
        // shows recording and takes the state of the newly selected window.
        if (PlayBackControl* prev = selected()) prev->toolbarControl()->stopVoice();
        m_toolBar->setUpdate(2, false);
        ctl->searchAndPlay();
        m_toolBar->setUpdate(5, ctl->toolbarControl()->recordMode() != 0);
    }
    // Needs the old index to clear its border, so it runs before m_nSelectIndex changes.
    refreshPastView(m_nSelectIndex, c);
    m_nSelectIndex = c;
    showSelectedDay();
    // The speed shown is the selected window's player's.
    showSpeed();
}

// Index 3 stands in when no window is selected, so that showSpeed still has an entry to look up.
// The result indexes speedArray without a range check and must be valid there.
int PlayBackViewController::speedIndex() const {
    PlayBackControl* c = selected();
    return c ? c->speedIndex() : 3;
}

void PlayBackViewController::showSpeed() {
    if (!m_speedView || !m_toolBar) return;
    const int index = speedIndex();
    m_speedView->markSpeed(index);
    m_toolBar->setSpeedUpdateUI(SpeedSelecteView::speedArray()[index]);
}

// Selects the window, then toggles between one and four. The toggle comes last because the single
// layout scrolls to m_nSelectIndex. A free window can be enlarged too, as its device is not
// checked.
void PlayBackViewController::doubleTapAction(int c) {
    if (c < 0 || c >= m_displayArray.size()) return;
    refreshPastView(m_nSelectIndex, c);
    m_nSelectIndex = c;
    showSelectedDay();
    showSpeed();
    navigationBarEventTitle();
}

// In the single layout the page offset is the window's index, and the selection follows it. With
// four windows on screen the offset names no single window, so it is ignored.
void PlayBackViewController::scrollViewDidEndDecelerating() {
    if (m_scNumber != 1) return;
    const int p = m_playScrollView->getScrollViewOffset();
    if (p != m_nSelectIndex && p >= 0 && p < m_displayArray.size()) {
        refreshPastView(m_nSelectIndex, p);
        m_nSelectIndex = p;
        showSelectedDay();
        showSpeed();
    }
}

// Changes the layout without a new search, so playback goes on in the windows.
void PlayBackViewController::navigationBarEventTitle() {
    m_scNumber = m_scNumber == 4 ? 1 : 4;
    refreshPlayViewWithNumber(m_scNumber);
    m_navBar->setTitleImageV(m_scNumber);
}

void PlayBackViewController::navigationBarEventRight() {
    if (m_dateView && m_dateView->isHidden()) {
        m_dateView->dateSelectVIewShow();
        m_dateView->raise();
    }
}

void PlayBackViewController::dateSelectedAction(bool chosen) {
    if (!chosen) return;
    const QDate day = m_dateView->date().date();
    // The ruler holds the day last placed; choosing it again must not interrupt playback.
    if (m_pBackView->date() == day) return;
    m_navBar->setBtnRightTitle(m_dateView->date());
    // Frees the windows but keeps m_deviceArray, from which addPlaybackProcess places the same
    // sources again for the new day. The layout is read when the timer fires, so a toggle made
    // during the wait is kept.
    for (PlayBackControl* c : m_displayArray) c->presentViewDismiss();
    QPointer<PlayBackViewController> self(this);
    RunAfter(kRestartDelayMs, this, [self] {
        if (self) self->addPlaybackProcess(self->m_scNumber);
    });
}

void PlayBackViewController::navigationBarEventLeft() {
    // Set first: from here viewWillDisappear and playbackSelectDevice return at once.
    m_closing = true;
    for (PlayBackControl* c : m_displayArray) {
        c->presentViewDismiss();
        c->setDelegate(nullptr);
    }
    if (m_navBar) m_navBar->setDelegate(nullptr);
    if (m_toolBar) m_toolBar->setDelegate(nullptr);
    if (m_speedView) m_speedView->setDelegate(nullptr);
    if (m_dateView) m_dateView->setDelegate(nullptr);
    m_deviceArray.clear();
    // A placement still waiting on its timer then ends at the first check of searchFileByTime
    // instead of starting players on a closing screen.
    m_hasDevices = false;
    // The live view's list is the current one again.
    DevPlayInfo::getInstance()->setPlayMode(0);
    dismissViewController(true);
}

void PlayBackViewController::selectDevicePlayback() {
    QWidget* picker = ScreenRegistry::make(ScreenId::SelectDeviceListViewController);
    if (!picker) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"));
        return;
    }
    // The picker shows and returns the playback list.
    DevPlayInfo* info = DevPlayInfo::getInstance();
    // The mode is switched before the list is handed over, so that the playback list is replaced
    // and not the live view's. With no picker the method has returned above with the mode
    // unchanged.
    info->setPlayMode(1);
    // Tells playbackSelectDevice to merge the answer with what is playing instead of replacing it.
    m_adding = true;
    PlayItemList current = m_deviceArray;
    info->setPlayArray(current);
    picker->resize(size());
    // The navigation stack presents the picker; without a stack nothing else would own it, so it
    // is deleted here.
    if (NavigationStack* nav = navigationStack()) nav->present(picker, true);
    else delete picker;
}

void PlayBackViewController::playbackSelectDevice() {
    if (m_closing || !m_dateView) return;
    const bool adding = m_adding;
    m_adding = false;
    initData();
    if (adding) {
        // The picker adds sources: the playing windows keep theirs whatever it hands back
        // (it opens with every channel of a played device chosen), the others go to free
        // windows.
        PlayItemList merged;
        auto listed = [&merged](const QString& device, int channel) {
            for (const PlayItemPtr& m : merged)
                if (m->device() == device && m->channel() == channel) return true;
            return false;
        };
        // Playing sources come first, then the picked ones not yet listed. If a window plays
        // channel 0 and the picker returns channels 0 and 1 of that device, the merged list holds
        // two entries and just channel 1 needs a free window.
        for (PlayBackControl* c : m_displayArray)
            if (!c->deviceMac().isNull() && !listed(c->deviceMac(), c->channel()))
                merged.append(std::make_shared<PlayItem>(c->deviceMac(), c->channel()));
        for (const PlayItemPtr& item : m_deviceArray)
            if (item && !listed(item->device(), item->channel())) merged.append(item);
        m_deviceArray = merged;
        // Holds even when the picker left no list, because the playing windows are sources in
        // their own right.
        m_hasDevices = true;
    } else {
        // The answer replaces the list: windows missing from it are dismissed by the search, and
        // placement starts at window 0.
        m_firstFree = 0;
    }
    if (!m_deviceArray.isEmpty()) addPlaybackProcess(4);
}

void PlayBackViewController::playViewControllerCheckScrollType(bool hasUserInfo) {
    if (m_scNumber != 1 || !m_playScrollView) return;
    m_playScrollView->setProperty("scrollEnabled", hasUserInfo);
    m_playScrollView->horizontalScrollBar()->setEnabled(hasUserInfo);
}

void PlayBackViewController::toolbarFunctionSelected(int tag) {
    if (m_displayArray.size() != 4) return;
    // The speed button opens the strip here; other tags go on to the selected window's control.
    if (tag == 3) {
        m_speedView->showSpeedView();
        m_speedView->raise();
        return;
    }
    if (PlayBackControl* c = selected()) c->toolbarEvent(tag);
}

// A choice is a request. It is refused during intelligent playback, a nonzero return restores the
// level in force, and otherwise playBackSpeedTaken updates the display once the player answers.
void PlayBackViewController::SpeedSelect(int index) {
    PlayBackControl* c = selected();
    if (!c) return;
    if (c->checkIntelPlayType()) {
        ProgressHUD::instance().showError(QString(), 1000);
        // The strip shows the level still in force.
        showSpeed();
        return;
    }
    // The speed shown is the one the player takes (its answer); one it cannot be asked keeps
    // the level in force.
    if (c->toolbarChangeSpeed(index) != 0) showSpeed();
}

void PlayBackViewController::playBackSpeedTaken(int index) {
    if (index == m_nSelectIndex) showSpeed();
}

void PlayBackViewController::playBackStarted(int index) {
    // The speed the new player plays at: its plan's (taken over from the player it replaced), 1x
    // for a new playback.
    if (index == m_nSelectIndex) showSpeed();
}

void PlayBackViewController::touchAndSeekToTime(int64_t second) {
    if (m_nSelectIndex < m_displayArray.size()) m_displayArray[m_nSelectIndex]->seekToTime((int)second);
}

void PlayBackViewController::orientationChanged() {
    const int o = OrientationProvider()->orientation();
    if (o == IOrientationProvider::Portrait || o == IOrientationProvider::PortraitUpsideDown) {
        // The bars return from the play area before layoutPortrait, whose coordinates are relative
        // to the controller.
        if (m_toolBar->parentWidget() != this) m_toolBar->setParent(this);
        if (m_speedView->parentWidget() != this) m_speedView->setParent(this);
        layoutPortrait();
        m_toolBar->show();
    } else if (o == IOrientationProvider::LandscapeLeft || o == IOrientationProvider::LandscapeRight) {
        layoutLandscape();
    } else {
        return;
    }
    m_playArea->raise();
    m_playScrollView->refreshTransform();
}

// The ruler shows the selected window's day, whichever window's search answered last (another
// window's empty day must not blank the day of the one that plays).
void PlayBackViewController::refreshProgressWithSearchResult(const QList<VIDEO_CONTENT>& list, int index) {
    if (index == m_nSelectIndex) m_pBackView->refreshProgressWithSearchResult(std::vector<VIDEO_CONTENT>(list.begin(), list.end()));
}

// Used when the selection changes: the ruler takes the result the window's search model already
// holds, without searching again.
void PlayBackViewController::showSelectedDay() {
    if (PlayBackControl* c = selected()) {
        const QList<VIDEO_CONTENT>& days = c->searchModel()->array_Video();
        m_pBackView->refreshProgressWithSearchResult(std::vector<VIDEO_CONTENT>(days.begin(), days.end()));
    }
}

void PlayBackViewController::refreshWithAddTimeDelegate(int second, int index) {
    if (index == m_nSelectIndex) m_pBackView->refreshWithAddTime(second);
}

void PlayBackViewController::mediaPlayerTimeInfo(MediaPlayerModel*, int time, int index) {
    // While the user drags the ruler, play reports are held back, or they would pull it away from
    // the finger.
    if (index == m_nSelectIndex && !m_pBackView->ifSliding()) m_pBackView->refreshTimeAndProgress(time);
}

// The recording button follows the player's answer, not the tap, so a refused start leaves it off.
void PlayBackViewController::mediaPlayerStartRecordResult(MediaPlayerModel*, int result, int, const QString&) {
    if (result != 0) {
        ProgressHUD::instance().showError(
            PlayWindowCommon::RecordFailureWords(result));
        m_toolBar->setUpdate(5, false);
    } else {
        m_toolBar->setUpdate(5, true);
    }
}

void PlayBackViewController::mediaPlayerStopRecordResult(MediaPlayerModel*, int result, int, const QString&) {
    if (result != 0)
        ProgressHUD::instance().showError(
            PlayWindowCommon::RecordFailureWords(result));
    else ProgressHUD::instance().showSuccess(GUI::GUI_TS("Catch_Video_success"));
    // Off after a failure as well as after a success.
    m_toolBar->setUpdate(5, false);
}

void PlayBackViewController::ToolbarControlVoiceDelegate(int mode) { m_toolBar->setUpdate(2, mode != 0); }

void PlayBackViewController::playViewAddTapGesture(PlaybackDisplayView* v) {
    if (!v) return;
    auto* g = new GestureRecognizer(v);
    QPointer<PlaybackDisplayView> view(v);
    g->onTap = [this, view](QPointF) {
        // The tag is read when the tap arrives and gives the window's index in m_displayArray.
        if (view) singleTapAction(view->property("tag").toInt());
    };
    g->onDoubleTap = [this, view](QPointF) {
        if (view) doubleTapAction(view->property("tag").toInt());
    };
    (void)g;  // a child of the view, gone with it
}
