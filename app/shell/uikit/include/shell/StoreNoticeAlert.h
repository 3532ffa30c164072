#pragma once
#include "shell/StoreNotice.h"

class QMessageBox;

namespace StoreNotice {
// Shows the pending losses through the alert helper (non-modal) and clears them; null when none.
QMessageBox* showPending();
} // namespace StoreNotice
