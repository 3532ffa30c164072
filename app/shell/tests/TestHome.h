/*
 * Gives each shell test its own temporary folder as file root and a manual timer host, and resets
 * the shared stores around it. Settle() drains queued work, so a test can check results that
 * arrive later.
 */
#pragma once
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include "TeskSDK/XMainLoop.h"
#include "shell/AppPaths.h"
#include "shell/BackgroundWork.h"
#include "shell/SecretBox.h"
#include "shell/SecretStore.h"
#include "shell/SettingsStore.h"
#include "shell/StoreNotice.h"
#include "shell/UiTimer.h"

// A fresh file tree, settings store and virtual time for each test.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The root changes before the stores are reset, so a store that is rebuilt starts from the
        // new folder.
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SecretBox::resetForTests();
        Secrets::resetForTests();
        StoreNotice::clear();
        SetTimerHost(&timers);
    }
    void TearDown() override {
        // The timer host is a member of the fixture, so the shared pointer must be cleared before
        // it is destroyed.
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
};

// Lets queued presentations, deferred deletions, answers and background work finish.
inline void Settle() {
    // One step can queue work for another, such as a background task that posts an event, so the
    // steps are repeated; a longer chain needs another call.
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        BackgroundWork::WaitForIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XMainLoop::RunPending();
    }
}
