// main of real-window suites: an X server and window manager of their own, the toolkit on
// them through xcb, then every test; both end with the program.
#include <gtest/gtest.h>
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include "testing/RealWindow.h"

int main(int argc, char** argv) {
    realwindow::XSession session;
    // A suite whose windows are as large as a desktop's asks for a larger screen (WxH), so
    // the window manager's frame fits around them.
    int width = 1280, height = 800;
    if (const char* size = std::getenv("XS_REALWINDOW_SCREEN")) std::sscanf(size, "%dx%d", &width, &height);
    if (!session.Start(width, height)) {
        std::fprintf(stderr, "real-window tests: %s\n", session.Error().c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Pictures must not depend on the machine's scaling or theme.
    setenv("QT_SCALE_FACTOR", "1", 1);
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    int rc;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    session.Stop();
    return rc;
}
