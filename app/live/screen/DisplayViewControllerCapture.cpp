// The live view's snapshot and record keys (LiveCapture does the work) and the image flip.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include "DisplayViewController.h"
#include "LiveSound.h"
#include "LiveWindowList.h"
#include "LiveCapture.h"
#include "LiveToolBars.h"
#include "LiveDeviceRecords.h"
#include "SmallViews.h"
#include "TeskSDK/TeskSDK.h"
#include "shell/PlayerAdapter.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"
#include "shell/ZQPaths.h"

// ---- snapshot and recording (LiveCapture) ----

void DisplayViewController::btnCaptureClicked(QWidget*) { m_capture->snapshot(); }

void DisplayViewController::btnRecordClicked(QWidget*) { m_capture->toggleRecord(); }

// ---- image flip ----

void DisplayViewController::btnReversalClicked(QWidget*) {
    // The idle reset comes before the checks, so a press that is refused below still counts as use
    // of the bars.
    m_bars->resetIdle();
    const int k = m_list->selected();
    // Both bounds are tested before the window is indexed: with 4 windows, a selection of -1 or 4
    // skips the fish-eye refusal and goes on to the flip request, which works from the selected
    // device and not from the window.
    if (k >= 0 && k < (int)m_list->windows().size() && m_list->windows()[k]->isFeyeYuv()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("No_Support_Fish"), 1000);
        return;
    }
    // The status is shown only for a request that was sent; any other result ends here with no
    // message from this method.
    if (m_records->flip(m_list->selectedDevice().toUtf8()) != LiveDeviceRecords::Flip::Sent) return;
    ProgressHUD::instance().showStatus(GUI::GUI_TS("Set_image_cfg"));
}
