// main of the playback suites on the recording double: a QApplication on the offscreen
// platform and the English text table.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include "shell/SdkSeam.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SdkSeam::InitLanguage(XS_SHELL_RESOURCES_DIR "/lang/en.txt");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
