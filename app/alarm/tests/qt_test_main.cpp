// main of the alarm suites: a QApplication on the offscreen platform, the English text
// table, one fixed font.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include "shell/SdkSeam.h"
#include "testing/ScreenshotCompare.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SdkSeam::InitLanguage(XS_SHELL_RESOURCES_DIR "/lang/en.txt");
    screenshot::UseFixedFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
