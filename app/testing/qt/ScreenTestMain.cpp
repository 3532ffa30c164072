// main of screen tests: a QApplication on the offscreen platform with one fixed font, so
// pictures of screens look alike on every machine.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include "testing/ScreenshotCompare.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    screenshot::UseFixedFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
