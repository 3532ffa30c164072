// main of screen tests: a QApplication on the offscreen platform with the fonts shipped with
// the tests, so pictures of screens look alike on every machine.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <cstdlib>

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int id = QFontDatabase::addApplicationFont(QStringLiteral(XS_TEST_FONTS "/DejaVuSans.ttf"));
    if (id >= 0) {
        QFont f(QFontDatabase::applicationFontFamilies(id).value(0));
        f.setPixelSize(13);
        QApplication::setFont(f);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
