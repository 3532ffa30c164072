// main of the playback suites: a QApplication on the offscreen platform and the English text
// table.
#include <gtest/gtest.h>
#include <QApplication>
#include <QThreadPool>
#include <cstdlib>
#include "shell/SdkSeam.h"
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define XS_LEAK_CHECK_NOW 1
#endif
#endif

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SdkSeam::InitLanguage(XS_SHELL_RESOURCES_DIR "/lang/en.txt");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The pool's idle threads end by themselves after a while: ended now, they are done before
    // the leak check.
    QThreadPool::globalInstance()->waitForDone();
#ifdef XS_LEAK_CHECK_NOW
    // The leak check while every thread is still and the suites' objects are gone, not at exit,
    // where the libraries' threads (the drawing's, the toolkit's) wind down beside it: its tracer
    // crashed on such a thread on busy machines, after every test had passed.
    __lsan_do_leak_check();
#endif
    return result;
}
