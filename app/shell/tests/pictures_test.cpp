// Every picture the code names is in the resources and loads: names written in the sources
// (literals with a picture ending, or given to the picture helpers and "imageName"
// properties), the families the screens number at run time, and the names the text tables
// give; and every picture file of our own loads.
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include "shell/AppPaths.h"
#include "shell/Images.h"
#include "shell/Language.h"

namespace {

// Names in the sources that are not resources: files the application writes itself.
const QSet<QString> kNotResources = {
    QStringLiteral("walk-sample.png"),  // an advertisement picture the walk writes to the cache
    QStringLiteral("thumbnail"),        // a recording's own thumbnail, read from its file
    QStringLiteral("snapshot"),         // a snapshot the user took, read from its file
};

// Picture families whose names the screens number at run time ("%1" = 0 .. count - 1).
struct Family {
    const char* pattern;
    int count;
};
const Family kFamilies[] = {
    {"ic_pre%1.png", 3},  {"ic_select%1.png", 3}, {"ic_Area%1.png", 6}, {"ic_Area_select%1.png", 6},
    {"stay%1.png", 4},    {"remove%1.png", 4},
};

QStringList SourceFiles() {
    QStringList files;
    QDirIterator it(QStringLiteral(XS_APP_SOURCES), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(QLatin1String("/tests/")) || f.contains(QLatin1String("/fuzz/")) || f.contains(QLatin1String("/app/testing/")))
            continue;
        files << f;
    }
    return files;
}

// Names the sources give pictures, each with the first file that names it.
QMap<QString, QString> NamedInSources() {
    static const QRegularExpression literal(QStringLiteral(R"re("([A-Za-z0-9_ .@-]+\.(?:png|jpg))")re"));
    // The name as the picture argument of the helpers, or as an "imageName" property.
    static const QRegularExpression given(QStringLiteral(
        R"re((?:[iI]mageName"\s*,\s*|Images::(?:named|picture)\(|Images::(?:setOn|setBackground)\([\w>().-]+,\s*|imageLabel\(|AlarmImages::(?:show|named)\((?:[\w>().-]+,\s*)?)QStringLiteral\("([^"%]+)"\))re"));
    // The picture arguments (normal, selected, highlighted) of a button helper that takes
    // its object name first: PicButton(parent, "name", "normal", "selected", "held", ...).
    static const QRegularExpression picButton(QStringLiteral(R"re(PicButton\(\s*[^,;]+,\s*[^,;]+,((?:\s*(?:"[^"]*"|nullptr|[\w\[\].]+)\s*,){3}))re"));
    static const QRegularExpression argument(QStringLiteral(R"re("([^"%]+)")re"));
    static const QRegularExpression comment(QStringLiteral(R"re(//[^\n]*)re"));
    QMap<QString, QString> names;
    for (const QString& file : SourceFiles()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.readAll()).remove(comment);
        for (const auto* re : {&literal, &given}) {
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const QString name = it.next().captured(1);
                if (!names.contains(name)) names.insert(name, QDir(QStringLiteral(XS_APP_SOURCES)).relativeFilePath(file));
            }
        }
        auto calls = picButton.globalMatch(text);
        while (calls.hasNext()) {
            auto args = argument.globalMatch(calls.next().captured(1));
            while (args.hasNext()) {
                const QString name = args.next().captured(1);
                if (!names.contains(name)) names.insert(name, QDir(QStringLiteral(XS_APP_SOURCES)).relativeFilePath(file));
            }
        }
    }
    return names;
}

// The picture under a name: the shell's resources, or an area's own resources folder.
bool Exists(const QString& name) {
    if (!Images::named(name).isNull()) return true;
    QDirIterator it(QStringLiteral(XS_APP_SOURCES), {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(QLatin1String("/resources/images/"))) return true;
    }
    return false;
}

TEST(Pictures, EveryNameInTheSourcesHasAPicture) {
    const QMap<QString, QString> names = NamedInSources();
    ASSERT_GT(names.size(), 100) << "the scan found too few names: is XS_APP_SOURCES right?";
    QStringList missing;
    for (auto it = names.begin(); it != names.end(); ++it)
        if (!kNotResources.contains(it.key()) && !Exists(it.key())) missing << it.key() + " (" + it.value() + ")";
    for (const Family& fam : kFamilies)
        for (int i = 0; i < fam.count; ++i) {
            const QString name = QString::fromLatin1(fam.pattern).arg(i);
            if (!Exists(name)) missing << name;
        }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " pictures missing:\n" << missing.join("\n").toStdString();
}

// The scan sees the pictures the live view's button helper and key tables name (the full
// screen's flip and PTZ keys, the floating pad's keys and their held pictures).
TEST(Pictures, TheScanSeesTheLiveViewsKeys) {
    const QMap<QString, QString> names = NamedInSources();
    for (const char* name : {"btn_tool_reversal.png", "btn_tool_reversal_highlighted.png", "fl_ptz.png", "fl_up.png",
                             "fl_up_selected.png", "fl_center.png", "btn_tool_pause_highlighted.png"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

TEST(Pictures, EveryPictureATextTableNamesExists) {
    for (const QString& code : OfferedLanguageCodes())
        for (const auto& [key, value] : ReadTextTable(LanguageTableFile(code)))
            if (value.endsWith(QLatin1String(".png")) || value.endsWith(QLatin1String(".jpg"))) {
                EXPECT_FALSE(Images::named(value).isNull()) << code.toStdString() << " " << key.toStdString() << "=" << value.toStdString();
            }
}

TEST(Pictures, OurOwnDrawnPicturesLoad) {
    const QDir dir(AppPaths::resources() + QStringLiteral("/images"));
    const QStringList svgs = dir.entryList({"*.svg"}, QDir::Files);
    ASSERT_FALSE(svgs.isEmpty());
    for (const QString& f : svgs) {
        const QPixmap pm = Images::named(f);
        EXPECT_FALSE(pm.isNull()) << f.toStdString() << " does not load (is the SVG image plugin installed?)";
        EXPECT_GE(pm.width(), 4) << f.toStdString();
    }
    // A name with the ending of the drawn picture's raster twin reads the drawing.
    EXPECT_TRUE(Images::path(QStringLiteral("new_back.png")).endsWith(QLatin1String("/new_back.svg")));
    EXPECT_TRUE(Images::path(QStringLiteral("bg")).endsWith(QLatin1String("/bg.png")));
    EXPECT_TRUE(Images::named(QStringLiteral("no_such_picture.png")).isNull());
}

} // namespace
