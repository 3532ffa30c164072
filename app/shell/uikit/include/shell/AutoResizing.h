#pragma once
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// The screens lay their views out in points from the window's size W x H once, when they are
// built. AutoResizing keeps that layout right when the window's size changes later, the way the
// phone's autoresizing springs and struts do: each child keeps the margins it was given, and the
// margins say how it moves. Per axis a child that spans most of its parent (60 % or more, or
// both margins at most 1 point) stretches; one centred in its parent stays centred; one nearer
// the far edge keeps its far margin; any other keeps its near margin. Plain containers
// (QWidget, QFrame, the title bar) are walked the same way inside; widgets with a layout
// manager, scroll areas, widgets of their own classes and views marked "laysOutItself" (the
// shell's own title bars) lay their insides out themselves.
// What a layout places is left to it: a plain container a layout places (a title bar in a
// screen's column) is installed on itself, while it is as large as its insides are placed for,
// and then follows its own size.
// Each pass places a child from where its screen placed it (and for which size of the parent),
// not from where the last pass left it, so a window size gives one layout whichever sizes the
// window went through before. A child the screen moved or resized since the last pass is taken
// where the screen put it: that becomes its placing.
class AutoResizing : public QObject {
    Q_OBJECT
public:
    // Follows the screen's size from now on; its present children are laid out for its present
    // size. Installing twice is harmless.
    static void install(QWidget* screen);
    static bool isInstalled(const QWidget* screen);
    // The rule for one axis: a child at [pos, pos + len) of a parent of length from, in a
    // parent of length to. Returns the new position and length.
    static std::pair<int, int> axis(int pos, int len, int from, int to);
    // One pass over a parent's children from one size to another (also for tests).
    static void relayout(QWidget* parent, QSize from, QSize to);

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    explicit AutoResizing(QWidget* screen);
};
