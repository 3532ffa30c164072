/*
 * Runs the SDK's main-loop work on Qt's event loop: each wakeup queues a call to RunPending on the
 * application object.
 */
#include "shell/QtMainLoopDriver.h"
#include <QCoreApplication>
#include <QMetaObject>
#include "TeskSDK/XMainLoop.h"

namespace QtMainLoopDriver {

void install() {
    XMainLoop::SetWakeup([] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { XMainLoop::RunPending(); }, Qt::QueuedConnection);
    });
    // Queues one run straight away, for work already pending before the hook was set.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { XMainLoop::RunPending(); }, Qt::QueuedConnection);
}

void uninstall() { XMainLoop::SetWakeup(nullptr); }

} // namespace QtMainLoopDriver
