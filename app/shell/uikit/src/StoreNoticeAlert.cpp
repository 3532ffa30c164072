/*
 * Shows the text that takeMessage() hands over as an alert, or returns null when there is none.
 */
#include "shell/StoreNoticeAlert.h"
#include "shell/GUI.h"
#include "shell/UIHelpers.h"

QMessageBox* StoreNotice::showPending() {
    const QString msg = takeMessage();
    if (msg.isEmpty()) return nullptr;
    return UIHelpers::showAlertWithTitle(GUI::GUI_TS("Store_Damaged_Title"), msg);
}
