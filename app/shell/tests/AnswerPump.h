#pragma once
// Adapter tests: answers posted to a receiver are handed over by the SDK's main loop on the
// test thread. No wall-clock bound, only a count of turns.
#include <QCoreApplication>
#include <QThread>
#include "TeskSDK/XMainLoop.h"

template <class F>
bool PumpAnswersUntil(F cond) {
    for (int i = 0; i < 2000 && !cond(); ++i) {
        XMainLoop::RunPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!cond()) QThread::msleep(1);
    }
    return cond();
}
