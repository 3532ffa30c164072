// The live view's tool bars' actions (the bars themselves are LiveToolBars; the landscape full
// screen is LiveFullScreen).
#include <QLabel>
#include <cmath>
#include <QPushButton>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LiveWindowList.h"
#include "LiveTalk.h"
#include "LiveFullScreen.h"
#include "LiveStreams.h"
#include "LivePaging.h"
#include "LiveToolBars.h"
#include "PtzSteering.h"
#include "WindowZoom.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/NavigationStack.h"
#include "shell/Orientation.h"
#include "shell/PageControl.h"
#include "shell/ProgressHUD.h"
#include "shell/ScreenRegistry.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"


// ---- tool bars ----

QWidget* DisplayViewController::navigationBar() const { return m_bars->navigationBar(); }

void DisplayViewController::connectToolBars() {
    LiveToolBars* b = m_bars;
    connect(b, &LiveToolBars::backClicked, this, &DisplayViewController::backAction);
    connect(b, &LiveToolBars::fullScreenClicked, this, &DisplayViewController::rightAction);
    connect(b, &LiveToolBars::fullScreenBackClicked, this, &DisplayViewController::btnFullClicked);
    connect(b, &LiveToolBars::stopClicked, this, &DisplayViewController::btnStopClicked);
    connect(b, &LiveToolBars::soundClicked, this, [this](QPushButton* sender) {
        sender->setChecked(m_sound->on());  // the action sets it
        m_sound->toggle();
    });
    connect(b, &LiveToolBars::menuClicked, this, &DisplayViewController::btnMenuClicked);
    connect(b, &LiveToolBars::captureClicked, this, &DisplayViewController::btnCaptureClicked);
    connect(b, &LiveToolBars::recordClicked, this, &DisplayViewController::btnRecordClicked);
    connect(b, &LiveToolBars::splitClicked, this, [this](int n) { m_paging->splitClicked(n); });
    connect(b, &LiveToolBars::talkClicked, m_talk, &LiveTalk::btnTalkClicked);
    connect(b, &LiveToolBars::streamClicked, m_streams, &LiveStreams::switchSelected);
    connect(b, &LiveToolBars::refreshClicked, this, &DisplayViewController::btnPTZClicked);
    connect(b, &LiveToolBars::playbackClicked, this, &DisplayViewController::btnRefreshClicked);
    connect(b, &LiveToolBars::pauseClicked, this, &DisplayViewController::btnPauseClicked);
    connect(b, &LiveToolBars::flipClicked, this, &DisplayViewController::btnReversalClicked);
}

// ---- navigation actions ----

void DisplayViewController::rightAction(QWidget*) {
    m_full->turnRight();
    // The bar's play key says the selected window's state as the full screen opens.
    m_bars->showPlayKey(m_list->selectedWindow());
}

void DisplayViewController::btnFullClicked() { m_full->back(); }

DisplayViewController::MenuHook& DisplayViewController::menuHook() {
    static MenuHook hook;
    return hook;
}

void DisplayViewController::btnMenuClicked(QWidget*) {
    m_talk->stopTalk();  // a running talk ends first
    if (openConfigMenu()) return;
    // Without the menu screen: the device's configuration pop-up; its players pause too.
    if (menuHook() && !m_list->selectedDevice().isEmpty()) {
        _myChange = 1;
        playInfo->setSelectIndex(m_list->selected());
        if (menuHook()(this, m_list->selectedDevice(), m_list->selectedChannel())) return;
        _myChange = 0;
    }
    ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
}

void DisplayViewController::btnPTZClicked(QWidget*) {
    const int i = m_list->selected();
    if (i >= (int)m_list->windows().size()) return;
    TESK_MediaRefresh(m_list->handle(i), 0);
    m_list->windows()[i]->playView()->activityView()->startAnimating();
}

void DisplayViewController::btnRefreshClicked(QWidget*) {
    m_talk->stopTalk();
    if (!ScreenRegistry::has(ScreenId::PlayBackViewController)) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Function_Not_Available"), 1500);
        return;
    }
    // The selected window's channel: paging moves the selection without naming it, so it is
    // taken from the window's place in the play list now.
    m_list->select(m_list->selected());
    if (m_list->selectedDevice().isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Invalid_Operation"), 1500);
        return;
    }
    playInfo->setSelectIndex(m_list->selected());
    // The playback screen reads its one source from the playback list when it is made.
    playInfo->setPlayMode(1);
    playInfo->setPlayArray(PlayItemList{std::make_shared<PlayItem>(m_list->selectedDevice(), m_list->selectedChannel())});
    QWidget* pb = ScreenRegistry::make(ScreenId::PlayBackViewController);
    if (!pb) return;
    if (NavigationStack* nav = navigationStack()) {
        pb->resize(nav->size());
        presentViewController(pb, true);
    } else {
        pb->setAttribute(Qt::WA_DeleteOnClose);
        pb->resize(size());
        pb->show();
    }
}
