#pragma once
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "shell/AppPaths.h"
#include "shell/SecretBox.h"
#include "shell/SettingsStore.h"
#include "shell/StoreNotice.h"
#include "shell/UiTimer.h"

// A fresh file tree, settings store and virtual time for each test.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SecretBox::resetForTests();
        StoreNotice::clear();
        SetTimerHost(&timers);
    }
    void TearDown() override {
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
};
