#pragma once
// Real-window tests: an X server of their own (Xvfb on a free display, with a window manager),
// the program's windows on it through the xcb platform, and the picture the X server shows
// grabbed from its root window (not from the widgets), so native windows, stacking and
// compositing faults show as a user would see them.
//
// Link tesk_real_window and take main from tesk_real_window_main: it starts the server and
// the manager, points DISPLAY and QT_QPA_PLATFORM=xcb at them, makes the QApplication, runs
// the tests and ends both. Tests use the helpers below; waits poll with generous deadlines.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace realwindow {

// The X server and window manager of this test program (started by the main).
class XSession {
public:
    XSession() = default;
    ~XSession() { Stop(); }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts Xvfb (width x height x 24, no TCP) on a display number it picks itself and the
    // window manager, and waits until the manager runs. False with Error() on failure.
    bool Start(int width = 1280, int height = 800);
    void Stop();
    const std::string& Display() const { return m_display; }
    // The X server's process (benchmarks add its CPU: it puts the pictures on the screen).
    int ServerPid() const { return m_server; }
    const std::string& Error() const { return m_error; }

private:
    std::string StartServer(int width, int height, bool* ended);
    int m_server = -1;   // process ids
    int m_manager = -1;
    std::string m_display;
    std::string m_error;
};

// The whole screen as the X server has it now (root window, RGB32); null on failure.
QImage GrabScreen();
// The same picture with only area (screen coordinates) read from the server, the rest black:
// cheaper where a check looks at one window of a large screen.
QImage GrabScreen(const QRect& area);
// The waits' ms are deadlines of a quiet machine, raised by the deadline scale of
// testing/Waits.h (XS_DEADLINE_SCALE; 8 under sanitizers or in CI); a wait that gives up says
// so on standard error.
//
// Shows the window and waits (up to ms) until the X server has it mapped and the toolkit has
// painted it; the window manager has placed it by then. On failure it says what the server
// and the toolkit had.
bool ShowAndWait(QWidget* window, int ms = 20000);
// Pumps the toolkit's events until done() holds or ms passed; what names the event in the
// give-up line.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000, const char* what = nullptr);
// The same with a fixed bound, not raised: for settling, where running out is an answer too.
bool PumpWithin(const std::function<bool()>& done, int ms);
// Pumps the toolkit's events until the window's layout has settled after a change of size: the
// pending layout requests are handled and a further round moves no widget (up to ms, raised).
bool WaitLayoutSettled(QWidget* window, int ms = 10000);
// Resizes the window (a real resize through the window manager) and waits until it has the
// size, on the server too and at the place the toolkit thinks it is (so a real click lands where
// a widget is drawn), and its layout has settled (raised deadlines). False when either did not
// happen.
bool ResizeWindow(QWidget* window, QSize to);
// Scrolls every shown list under root (each scroll area's vertical bar) to its end (toEnd) or
// back to its start, as a user's finger would, and lets the lists lay their rows out.
void ScrollLists(QWidget* root, bool toEnd);

// One step of a drive through window sizes: the size, then every list scrolled to its end
// (scroll 1) or back to its start (-1) before the look.
struct SizeStep {
    QSize size;
    int scroll = 0;
    // "320x568", "320x568-scrolled", "1280x800-scrolled-back".
    QString name() const;
};
// The drive every screen of the walk follows while it is open: the default size, a small
// phone's, scrolled to the end there, the default again, a desktop's, scrolled back to the
// start, and the small one again.
const std::vector<SizeStep>& ResizeSequence();
// Drives the window through the steps while a screen is open: at each step (resized, scrolled,
// settled) look(step) gives the faults there; each comes back prefixed with its step. The
// window is left at the last step's size.
QStringList DriveSizes(QWidget* window, const std::vector<SizeStep>& steps, const std::function<QStringList(const SizeStep&)>& look);
// Pumps the toolkit's events for ms (not raised): nothing is to happen within it, or the
// toolkit takes what was just sent.
void PumpFor(int ms);
// Grabs the screen until pred holds for a grab (returned in *last, also when it never held)
// or ms passed; the toolkit's events run between grabs.
bool WaitForScreen(const std::function<bool(const QImage&)>& pred, int ms = 20000, QImage* last = nullptr);
// A widget's rectangle on the screen (global coordinates).
QRect ScreenRect(const QWidget* w);
// A real click of the left button at a screen position (XTest): the X server routes it to
// whichever window is on top there.
bool Click(QPoint screenPos);
// A real click on a widget as a user makes it once the widget is there: waits (up to ms, raised)
// until it is shown with nothing over its centre, clicks there, and waits until the toolkit has
// delivered the button's release to it. False otherwise, saying on standard error what was over
// it.
bool ClickOn(QWidget* w, int ms = 20000);
// A click of the right button (a context menu's).
bool RightClick(QPoint screenPos);
// The left button's parts apart, for drags: pressed at a position, moved, released.
bool Press(QPoint screenPos);
bool MoveTo(QPoint screenPos);
bool Release(QPoint screenPos);

// Region checks on a grabbed picture. A rectangle is uniform when every pixel is within
// tolerance (per channel) of its first pixel; *colour gets that pixel.
bool Uniform(const QImage& img, const QRect& r, int tolerance = 8, QColor* colour = nullptr);
// The share (0..1) of pixels in r that differ by more than tolerance in some channel between
// a and b (the same rectangle of both pictures).
double DifferingShare(const QImage& a, const QImage& b, const QRect& r, int tolerance = 24);
// The share of pixels in r farther than tolerance from colour.
double ShareNotColour(const QImage& img, const QRect& r, const QColor& colour, int tolerance = 24);
// Distinct colours in r (counted up to limit), a measure of detail: text, video.
int DistinctColours(const QImage& img, const QRect& r, int limit = 1000);
// Top-level windows the X server shows (viewable children of its root window, menus and other
// override-redirect windows included) other than the one that holds window: one line each.
// While an alert, a sheet or the photo browser is up, the application shows no second window.
QStringList ForeignTopLevelWindows(const QWidget* window);
// The box around the pixels of r that differ from background by more than tolerance in some
// channel (empty when none do).
QRect DrawnBox(const QImage& img, const QRect& r, QRgb background, int tolerance = 64, const QList<QRect>& skip = {});
// The colour most pixels of r have.
QRgb CommonColour(const QImage& img, const QRect& r);
// The WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(QRgb a, QRgb b);
// On a grab of the screen: each shown title bar's title (a widget of class MyNavigationBar and
// its label "titleLabel") under root as drawn, found from the pixels that differ from the bar's
// colour between the bar's buttons: its box is centred on root (the screen, which fills the
// window, or a panel) within tolerance pixels and lies inside it. One line per fault.
QStringList GrabbedTitleFaults(const QImage& grab, const QWidget* root, int tolerance = 4);
// On a grab: shown texts (labels and buttons with plain text, enabled) under root whose drawn
// colour reads against their background at less than WCAG AA (4.5:1; 3:1 for large text). The
// text colour is the pixel of the text's box farthest in contrast from its commonest colour.
QStringList GrabbedContrastFaults(const QImage& grab, const QWidget* root);

// Saves a grab for a look after a failure: <XS_TEST_ARTEFACTS or /tmp>/realwindow-<name>.png.
std::string SaveForLook(const QImage& img, const std::string& name);

} // namespace realwindow
