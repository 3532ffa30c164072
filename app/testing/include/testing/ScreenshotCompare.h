#pragma once
// The one screenshot comparison of the screen tests (see app/testing/README.md).
//
// A picture of a screen is compared with a reference picture stored beside the test, region by
// region: the title bar, every named control (objectName, "tag" or "imageName" property), the
// content area, and the content area cut into tiles. A region fails when more than half a
// percent of its pixels differ by more than a small tolerance per channel, so a missing button,
// title, row or label fails even where it is a sliver of the whole screen. Rendering is
// deterministic here (offscreen platform, the fonts shipped in app/testing/fonts, the Fusion
// style), so the budgets are small.
//
// A program linked with it sees an English desktop whatever the machine's language (the
// locale variables are set before it starts: LANG C.UTF-8, fontconfig's language English), so
// no picture depends on the desktop's language; a test of another language chooses it in the
// application (its stored language or language source), not through the desktop.
//
// A missing reference fails. References are written only on request: XS_UPDATE_SCREENSHOTS=1
// (scripts/update-screenshots.sh reruns the screen tests so). The reference carries the regions
// of the screen it was taken from, so a control that is gone from the new picture is still
// compared where it was. On a failure the actual picture and a difference map are saved in the
// build folder (<test binary's folder>/screenshots/).
#include <gtest/gtest.h>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace screenshot {

// The shipped fonts (DejaVu Sans, 13 px), the Fusion style and a steady text cursor for the
// whole application.
// Call before the screen is built; calling again does nothing.
void UseFixedFont();

struct Region {
    QString name;
    QRect rect;
};

// The regions of w's picture, in w's coordinates: "title bar", each visible named descendant
// ("saveButton", "QLabel[tag=101]", "QPushButton[imageName=back.png]"), "content".
QList<Region> RegionsOf(QWidget* w);

struct Budget {
    int channel = 16;       // a pixel differs when one of its channels differs by more
    double share = 0.005;   // of a region's pixels that may differ
    int tile = 48;          // side of the content tiles, pixels
};

struct RegionDifference {
    QString name;
    QRect rect;
    qint64 differing = 0;
    qint64 pixels = 0;
    double share() const { return pixels ? (double)differing / (double)pixels : 0.0; }
};

struct Comparison {
    bool sameSize = true;
    QList<RegionDifference> failed;  // worst first
    QImage diff;                     // red where pixels differ, the reference faded elsewhere
    bool matches() const { return sameSize && failed.isEmpty(); }
    std::string describe(const QImage& actual, const QImage& reference) const;
};

// The comparison itself: each region of `regions` is compared at its place in both pictures.
Comparison Compare(const QImage& actual, const QImage& reference, const QList<Region>& regions,
                   const Budget& budget = Budget());

// The regions stored in a reference picture (empty for a picture without them).
QList<Region> StoredRegions(const QImage& reference);

// True when XS_UPDATE_SCREENSHOTS=1: MatchesReference writes references instead of comparing.
bool UpdatingReferences();

// w's picture against the reference at referencePath (a .png). Fails when the reference is
// missing; writes it only in update mode.
::testing::AssertionResult MatchesReference(QWidget* w, const QString& referencePath,
                                            const Budget& budget = Budget());

// Succeeds when w's picture does NOT match the reference, and, when region is given, that
// region is among those that differ: a changed screen (a control hidden, another state) is
// caught and named. Never writes; the reference must exist.
::testing::AssertionResult DiffersFromReference(QWidget* w, const QString& referencePath,
                                                const QString& region = QString(), const Budget& budget = Budget());

}  // namespace screenshot
