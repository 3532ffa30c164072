// Main or sub stream of the live view's windows.
#include "LiveStreams.h"
#include <QPushButton>
#include "LiveToolBars.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/BackgroundWork.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"

LiveStreams::LiveStreams(Host host, QObject* parent) : QObject(parent), m_host(std::move(host)) {}

// Going down to the sub stream works in any split; only the way up to the main stream is refused
// while several windows share a page. A recording window just leaves m_needChange set here, and
// switchAfterRecording() finishes the job.
void LiveStreams::switchSelected() {
    const int i = m_host.selected();
    if (i >= m_host.count()) return;
    if (m_host.recording(i)) {
        m_needChange = true;
        ProgressHUD::instance().showSuccess(GUI::GUI_TS("Changing_stream_and_stoping_record"), 1500);
        m_host.stopRecording(i);
        return;
    }
    LiveToolBars* bars = m_host.bars;
    if (m_host.onMain(i)) {
        m_host.restart(i, 1);
        bars->showStream(1);
        if (QPushButton* hd = bars->hdButton()) hd->setChecked(false);
        return;
    }
    if (m_host.split()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("Can_not_use_HD_in_this_mode"));
        return;
    }
    m_host.restart(i, 0);
    bars->showStream(0);
    if (QPushButton* hd = bars->hdButton()) hd->setChecked(true);
}

bool LiveStreams::switchAfterRecording() {
    if (!m_needChange) return false;
    // Cleared before the restart, so one key press gives one switch; a recording that ends for
    // another reason finds it false and changes no stream.
    m_needChange = false;
    const int i = m_host.selected();
    if (i >= m_host.count()) return true;
    const bool toMain = !m_host.onMain(i);
    m_host.restart(i, toMain ? 0 : 1);
    LiveToolBars* bars = m_host.bars;
    bars->showStream(toMain ? 0 : 1);
    if (QPushButton* hd = bars->hdButton()) hd->setChecked(toMain);
    bars->showRecording(false);
    return true;
}

void LiveStreams::askLanTable(int window, const QString& dev, int handle) {
    m_pendingChecks++;
    // The lambda holds its own copy of the bytes, since the lookup runs after this method has
    // returned.
    const QByteArray id = dev.toUtf8();
    BackgroundWork::Run<int>(
        this,
        [id] {
            char info[244];
            return TESK_DevGetSearchInfo(id.constData(), info);
        },
        [this, window, dev, handle](int found) { lanTableAnswer(window, dev, handle, found); });
}

void LiveStreams::lanTableAnswer(int window, const QString& dev, int handle, int found) {
    // Counted down ahead of the early returns, so a dropped answer does not leave pendingChecks()
    // above zero.
    m_pendingChecks--;
    if (found != 1 || m_host.released()) return;
    // Only while the window still plays what was asked about, in a split of several windows.
    if (window >= m_host.count() || m_host.handle(window) != handle || handle == 0) return;
    if (m_host.device(window) != dev || !m_host.split()) return;
    if (m_host.onMain(window)) return;
    // switchSelected() stops a recording before it restarts a window; this path does not, so a
    // recording window keeps its stream.
    if (m_host.recording(window)) return;
    m_host.restart(window, 0);
    // The stream key speaks for the selected window alone, so other windows move up without
    // touching it.
    if (window == m_host.selected()) m_host.bars->showStream(0);
}
