#pragma once
// A fresh file tree, settings, virtual time and C API double for each alarm test.
#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TeskSDK/XMainLoop.h"
#include "shell/AppPaths.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/UiTimer.h"
#ifndef ALARM_REAL_SDK
#include "testing/CApiDouble.h"
#endif

class AlarmFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        SettingsStore::resetStandard();
        SetTimerHost(&timers);
        timers.setWallMs(1709640000000); // 2024-03-05 12:00:00 UTC
#ifndef ALARM_REAL_SDK
        capidouble::Reset();
#endif
    }
    void TearDown() override {
        pump();
        ProgressHUD::instance().dismiss();
        SetTimerHost(nullptr);
        SettingsStore::resetStandard();
        AppPaths::setBase(QString());
    }
    // Answers waiting on the main loop, then the Qt turns they queued.
    static void pump() {
        for (int i = 0; i < 3; ++i) {
            XMainLoop::RunPending();
            QCoreApplication::processEvents();
        }
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A JPEG of w x h (a gradient, so it is well over 1024 bytes).
    static QByteArray jpeg(int w, int h, QColor c = QColor(200, 80, 40)) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((c.red() + x) % 256, (c.green() + y) % 256, (c.blue() + x * y) % 256));
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", 90);
        return out;
    }
    QTemporaryDir dir;
    ManualTimerHost timers;
};
