#pragma once
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// Screenshot tests: a fixed look (the fonts shipped with the tests, the Fusion style) and a
// tolerant comparison with a stored reference picture.
namespace ShellScreenshot {

// Makes the shipped fonts the application font, so pictures do not depend on the machine.
void UseTestLook();

struct Tolerance {
    int channel = 40;              // a pixel differs when a channel differs by more
    double maxBadFraction = 0.01;  // share of differing pixels that is still a match
};

// Compares shot with refDir/name.png. A missing reference (or TESK_UPDATE_SCREENSHOTS=1)
// writes the reference and fails, so a new picture is looked at before it is committed.
// On a mismatch the actual picture and a difference map are saved beside the test
// ("screenshots_out/<name>.png" and "<name>.diff.png" in the working folder).
::testing::AssertionResult MatchesReference(const QImage& shot, const QString& refDir, const QString& name,
                                            Tolerance tol = Tolerance());

// The comparison alone: the number of pixels that differ beyond the channel tolerance,
// or -1 when the sizes differ.
long CountDifferentPixels(const QImage& a, const QImage& b, int channel, QImage* diff = nullptr);

} // namespace ShellScreenshot
