#include "testing/RealWindow.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTextDocument>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QWindow>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>
#include "testing/Waits.h"
// X11 last: its macros (Bool, None, ...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

extern char** environ;

namespace realwindow {

namespace {

int Spawn(const std::vector<std::string>& args, const std::vector<int>& keepFds, const std::string& display) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) envText.push_back(*e);
    if (!display.empty()) envText.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    (void)keepFds;
    // fork + exec rather than posix_spawn: the child asks to be ended with this process, so a
    // test that crashes leaves no X server behind. Only async-signal-safe calls after fork.
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);  // the parent is already gone
        // The servers' chatter stays out of the test's output.
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (devnull >= 0) close(devnull);
    return pid > 0 ? pid : -1;
}

void End(int& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool Alive(int pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

// A window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
bool ManagerRuns(::Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                      &after, &data);
    if (data) XFree(data);
    return rc == Success && n == 1;
}

// One connection of the helpers' own, apart from the toolkit's.
::Display* Connection() {
    static ::Display* d = nullptr;
    static std::string name;
    const char* now = std::getenv("DISPLAY");
    if (d && now && name == now) return d;
    if (d) XCloseDisplay(d);
    d = now ? XOpenDisplay(now) : nullptr;
    name = now ? now : "";
    return d;
}

} // namespace

// Starts Xvfb and reads the display number it chose (empty with m_error on failure; *ended:
// the server ended or closed the pipe without one, rather than taking too long).
std::string XSession::StartServer(int width, int height, bool* ended) {
    *ended = false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "no pipe";
        return {};
    }
    // -displayfd: the server takes a free display number itself and writes it to the pipe.
    // The write end must survive exec: a copy without close-on-exec.
    const int wfd = fcntl(fds[1], F_DUPFD, 10);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    m_server = Spawn({"Xvfb", "-displayfd", std::to_string(wfd), "-screen", "0", screen, "-nolisten", "tcp",
                      "-noreset", "+extension", "XTEST"},
                     {wfd}, "");
    close(wfd);
    close(fds[1]);
    std::string number;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(30));
    while (m_server > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (!Alive(m_server)) break;
            continue;
        }
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            closed = true;
            break;
        }
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    *ended = number.empty() && m_server > 0 && (!Alive(m_server) || closed);
    if (number.empty())
        m_error = m_server <= 0               ? "Xvfb could not be started"
                  : !Alive(m_server) || closed ? "Xvfb ended without giving a display number"
                                               : "Xvfb gave no display number within " + std::to_string(xs::DeadlineMs(30000) / 1000) + " s";
    return number;
}

bool XSession::Start(int width, int height) {
    Stop();
    // Servers started at the same moment by suites side by side can reach for the same display
    // number; the one that loses the lock file may give up: it is started again at once (the
    // winner's lock file is there by then, so it picks another number), each attempt with its
    // own raised deadline.
    std::string number;
    bool ended = true;
    for (int attempt = 0; attempt < 5 && number.empty() && ended; ++attempt) {
        if (attempt > 0) Stop();
        number = StartServer(width, height, &ended);
    }
    if (number.empty()) {
        Stop();
        return false;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    ::Display* d = Connection();
    if (!d) {
        m_error = "no connection to " + m_display;
        Stop();
        return false;
    }
    m_manager = Spawn({"openbox", "--sm-disable"}, {}, m_display);
    const auto wmDeadline = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(30));
    while (!ManagerRuns(d)) {
        if (m_manager <= 0 || !Alive(m_manager) || std::chrono::steady_clock::now() > wmDeadline) {
            m_error = m_manager <= 0        ? "the window manager (openbox) could not be started"
                      : !Alive(m_manager) ? "the window manager (openbox) ended before it announced itself"
                                          : "the window manager (openbox) did not announce itself within " +
                                                std::to_string(xs::DeadlineMs(30000) / 1000) + " s";
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void XSession::Stop() {
    End(m_manager);
    End(m_server);
}

// What the toolkit has changed but not yet painted (a label given its first text by a timer just
// now, say) is painted and sent, and the server has taken it in, before the screen is read: the
// widget tree the checks read and the pixels they judge are then of the same moment. Without
// this, a loaded machine could show a label's new text in the tree and its old, empty box on the
// screen.
void PaintPending() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed()) w->repaint();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (xcb_connection_t* c = x11->connection()) free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

QImage GrabScreen() { return GrabScreen(QRect()); }

QImage GrabScreen(const QRect& area) {
    ::Display* d = Connection();
    if (!d) return QImage();
    PaintPending();
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, root, &a)) return QImage();
    // Only the part asked for crosses the connection; the rest of the picture stays black.
    const QRect screen(0, 0, a.width, a.height);
    const QRect r = area.isNull() ? screen : (area & screen);
    QImage img(a.width, a.height, QImage::Format_RGB32);
    img.fill(Qt::black);
    if (r.isEmpty()) return img;
    XImage* xi = XGetImage(d, root, r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!xi) return QImage();
    const bool plain = xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00 && xi->blue_mask == 0xff;
    for (int y = 0; y < r.height(); y++) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(r.y() + y)) + r.x();
        if (plain) {
            std::memcpy(line, xi->data + size_t(y) * size_t(xi->bytes_per_line), size_t(r.width()) * 4);
        } else {
            for (int x = 0; x < r.width(); x++) {
                const unsigned long p = XGetPixel(xi, x, y);
                line[x] = qRgb(int((p & xi->red_mask) >> 16), int((p & xi->green_mask) >> 8), int(p & xi->blue_mask));
            }
        }
        // Opaque, whatever the server kept in the unused byte.
        for (int x = 0; x < r.width(); x++) line[x] |= 0xff000000u;
    }
    XDestroyImage(xi);
    return img;
}

namespace {
void Round() { QApplication::processEvents(QEventLoop::AllEvents, 10); }
} // namespace

bool PumpUntil(const std::function<bool()>& done, int ms, const char* what) {
    if (done()) return true;
    return testwait::Until(done, ms, Round, what, std::chrono::milliseconds(5));
}

bool PumpWithin(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        Round();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int ms) { testwait::For(ms, Round, std::chrono::milliseconds(5)); }

bool WaitLayoutSettled(QWidget* window, int ms) {
    if (!window) return false;
    // Where every visible widget stands: unchanged over a round once the layout is done.
    auto shape = [window] {
        QList<QRect> out;
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible()) out << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        return out;
    };
    QList<QRect> last = shape();
    int stillRounds = 0;  // the first look comes before any event ran: it cannot answer alone
    return PumpUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QList<QRect> now = shape();
            stillRounds = now == last ? stillRounds + 1 : 0;
            last = std::move(now);
            return stillRounds >= 2;
        },
        ms, "the layout after a resize");
}

bool ResizeWindow(QWidget* window, QSize to) {
    window->resize(to);
    // The server has it at that size, where the toolkit thinks it is (a manager may move a
    // window it resizes): a real click after this lands where the widget is drawn.
    ::Display* d = Connection();
    const Window id = Window(window->winId());
    const double dpr = window->devicePixelRatioF();
    const bool done = PumpUntil(
        [&] {
            if (window->size() != to) return false;
            if (!d) return true;
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, id, &a)) return false;
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            return a.width == qRound(to.width() * dpr) && a.height == qRound(to.height() * dpr) &&
                   QPoint(x, y) == window->mapToGlobal(QPoint(0, 0));
        },
        10000, "the window's new size on the server, where the toolkit has it");
    return WaitLayoutSettled(window) && done;
}

void ScrollLists(QWidget* root, bool toEnd) {
    if (!root) return;
    for (QAbstractScrollArea* a : root->findChildren<QAbstractScrollArea*>()) {
        if (!a->isVisible()) continue;
        QScrollBar* bar = a->verticalScrollBar();
        bar->setValue(toEnd ? bar->maximum() : bar->minimum());
    }
    WaitLayoutSettled(root->window());
}

QString SizeStep::name() const {
    return QStringLiteral("%1x%2%3").arg(size.width()).arg(size.height())
        .arg(scroll > 0 ? QStringLiteral("-scrolled") : scroll < 0 ? QStringLiteral("-scrolled-back") : QString());
}

const std::vector<SizeStep>& ResizeSequence() {
    static const std::vector<SizeStep> steps = {
        {QSize(375, 667)},     {QSize(320, 568)},      {QSize(320, 568), 1}, {QSize(375, 667)},
        {QSize(1280, 800)},    {QSize(1280, 800), -1}, {QSize(320, 568)},
    };
    return steps;
}

QStringList DriveSizes(QWidget* window, const std::vector<SizeStep>& steps, const std::function<QStringList(const SizeStep&)>& look) {
    QStringList out;
    for (const SizeStep& step : steps) {
        if (window->size() != step.size && !ResizeWindow(window, step.size)) {
            out << QStringLiteral("%1: the window not resized (%2x%3)").arg(step.name()).arg(window->width()).arg(window->height());
            break;
        }
        if (step.scroll) ScrollLists(window, step.scroll > 0);
        for (const QString& f : look(step)) out << step.name() + QStringLiteral(": ") + f;
    }
    return out;
}

bool ShowAndWait(QWidget* window, int ms) {
    window->show();
    window->raise();
    window->activateWindow();
    ::Display* d = Connection();
    if (!d) return false;
    const Window id = Window(window->winId());
    // Mapped and viewable on the server, placed where the toolkit thinks it is, then painted.
    // On a loaded machine the window manager now and then drops the first map request of a
    // window that appears while it is still settling (the window stays unmapped for good), so
    // a window still unmapped after a while is asked for again.
    QElapsedTimer unmapped;
    unmapped.start();
    const int askAgainMs = xs::DeadlineMs(2000);
    QString seen = QStringLiteral("no attributes from the server");
    const bool ok = PumpUntil(
        [&] {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, id, &a)) return false;
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            const QPoint own = window->mapToGlobal(QPoint(0, 0));
            seen = QStringLiteral("map state %1 (0 unmapped, 1 unviewable, 2 viewable), at %2,%3 on the server and "
                                  "%4,%5 for the toolkit, visible %6, exposed %7")
                       .arg(a.map_state).arg(x).arg(y).arg(own.x()).arg(own.y()).arg(window->isVisible())
                       .arg(window->windowHandle() && window->windowHandle()->isExposed());
            if (a.map_state == IsUnmapped && unmapped.elapsed() > askAgainMs) {
                window->hide();
                window->show();
                window->raise();
                window->activateWindow();
                unmapped.restart();
                return false;
            }
            if (a.map_state != IsViewable) return false;
            return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
                   QPoint(x, y) == own;
        },
        ms, "the window mapped, placed and exposed");
    if (!ok) std::fprintf(stderr, "ShowAndWait: %s\n", seen.toUtf8().constData());
    return ok;
}

bool WaitForScreen(const std::function<bool(const QImage&)>& pred, int ms, QImage* last) {
    QImage img;
    const bool ok = PumpUntil(
        [&] {
            img = GrabScreen();
            return !img.isNull() && pred(img);
        },
        ms, "a picture on the screen");
    if (last) *last = img;
    return ok;
}

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

namespace {
// 0 move only, 1 press, 2 release, 3 click; at the position, with the button (1 left, 3 right).
bool Pointer(QPoint pos, int what, unsigned button = 1) {
    ::Display* d = Connection();
    if (!d) return false;
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) return false;
    XTestFakeMotionEvent(d, -1, pos.x(), pos.y(), CurrentTime);
    if (what & 1) XTestFakeButtonEvent(d, button, True, CurrentTime);
    if (what & 2) XTestFakeButtonEvent(d, button, False, CurrentTime);
    XSync(d, False);
    return true;
}
} // namespace

bool Click(QPoint pos) { return Pointer(pos, 3); }
bool RightClick(QPoint pos) { return Pointer(pos, 3, 3); }
bool Press(QPoint pos) { return Pointer(pos, 1); }
bool MoveTo(QPoint pos) { return Pointer(pos, 0); }
bool Release(QPoint pos) { return Pointer(pos, 2); }

namespace {
// Sees the left button's releases the toolkit delivers to a widget or a widget inside it (before
// the widget's own filters, which may take them).
class ReleaseSeen : public QObject {
public:
    explicit ReleaseSeen(QWidget* w) : m_w(w) { qApp->installEventFilter(this); }
    ~ReleaseSeen() override { qApp->removeEventFilter(this); }
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && o->isWidgetType() && m_w &&
            (o == m_w || m_w->isAncestorOf(static_cast<QWidget*>(o))))
            seen = true;
        return false;
    }

private:
    QPointer<QWidget> m_w;
};
} // namespace

bool ClickOn(QWidget* w, int ms) {
    QPointer<QWidget> target(w);
    QPoint at;
    auto uncovered = [&] {
        if (!target || !target->isVisible()) return false;
        at = ScreenRect(target).center();
        QWidget* hit = QApplication::widgetAt(at);
        return hit && (hit == target || target->isAncestorOf(hit));
    };
    if (!PumpUntil(uncovered, ms, "a widget to click shown and uncovered")) {
        QWidget* hit = target ? QApplication::widgetAt(ScreenRect(target).center()) : nullptr;
        std::fprintf(stderr, "ClickOn: %s %s; over its centre: %s \"%s\"\n",
                     target ? target->metaObject()->className() : "a widget",
                     !target ? "gone" : target->isVisible() ? "covered" : "not shown",
                     hit ? hit->metaObject()->className() : "nothing", hit ? qPrintable(hit->objectName()) : "");
        return false;
    }
    ReleaseSeen release(target);
    if (!Click(at)) return false;
    // (A widget the press itself took away has had its click.)
    return PumpUntil([&] { return release.seen || !target; }, ms, "the click's release delivered to the widget");
}

namespace {
bool Near(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
} // namespace

bool Uniform(const QImage& img, const QRect& r0, int tol, QColor* colour) {
    const QRect r = r0 & img.rect();
    if (r.isEmpty()) return false;
    const QRgb first = img.pixel(r.topLeft());
    if (colour) *colour = QColor(first);
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++)
            if (!Near(line[x], first, tol)) return false;
    }
    return true;
}

double DifferingShare(const QImage& a, const QImage& b, const QRect& r0, int tol) {
    const QRect r = r0 & a.rect() & b.rect();
    if (r.isEmpty()) return 0;
    long differ = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++)
            if (!Near(la[x], lb[x], tol)) differ++;
    }
    return double(differ) / (double(r.width()) * r.height());
}

double ShareNotColour(const QImage& img, const QRect& r0, const QColor& c, int tol) {
    const QRect r = r0 & img.rect();
    if (r.isEmpty()) return 0;
    long differ = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++)
            if (!Near(line[x], c.rgb(), tol)) differ++;
    }
    return double(differ) / (double(r.width()) * r.height());
}

int DistinctColours(const QImage& img, const QRect& r0, int limit) {
    const QRect r = r0 & img.rect();
    std::set<QRgb> seen;
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++) {
            seen.insert(line[x] | 0xff000000u);
            if (int(seen.size()) >= limit) return limit;
        }
    }
    return int(seen.size());
}

QStringList ForeignTopLevelWindows(const QWidget* window) {
    QStringList out;
    ::Display* d = Connection();
    if (!d || !window) return out;
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    // The root's child that holds the window: the manager's frame around it, or the window.
    Window own = Window(window->winId());
    for (;;) {
        Window r = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, own, &r, &parent, &kids, &n)) break;
        if (kids) XFree(kids);
        if (parent == root || parent == 0) break;
        own = parent;
    }
    Window r = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &r, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (kids[i] == own || !XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
        // The manager's own helper windows are 1 x 1 or off the screen.
        if (a.width <= 1 || a.height <= 1 || a.x + a.width <= 0 || a.y + a.height <= 0) continue;
        char* name = nullptr;
        XFetchName(d, kids[i], &name);
        out << QStringLiteral("X window 0x%1 \"%2\" at %3,%4 %5x%6%7")
                   .arg(qulonglong(kids[i]), 0, 16)
                   .arg(QString::fromLocal8Bit(name ? name : ""))
                   .arg(a.x).arg(a.y).arg(a.width).arg(a.height)
                   .arg(a.override_redirect ? QStringLiteral(" (override-redirect)") : QString());
        if (name) XFree(name);
    }
    if (kids) XFree(kids);
    return out;
}

QRect DrawnBox(const QImage& img, const QRect& r0, QRgb background, int tolerance, const QList<QRect>& skip) {
    const QRect r = r0 & img.rect();
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++) {
            if (Near(line[x], background, tolerance)) continue;
            bool skipped = false;
            for (const QRect& s : skip) skipped = skipped || s.contains(x, y);
            if (skipped) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRgb CommonColour(const QImage& img, const QRect& r0) {
    const QRect r = r0 & img.rect();
    QHash<QRgb, int> count;
    QRgb best = 0;
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); y++) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x++) {
            const int c = ++count[line[x] | 0xff000000u];
            if (c > most) most = c, best = line[x] | 0xff000000u;
        }
    }
    return best;
}

namespace {
double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Shown on the screen: visible, and each view up to the window lets it be seen.
bool Shown(const QWidget* w) { return w->isVisible() && !w->visibleRegion().isEmpty(); }
} // namespace

double ContrastRatio(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList GrabbedTitleFaults(const QImage& grab, const QWidget* root, int tolerance) {
    QStringList out;
    const QRect win = ScreenRect(root);
    for (QWidget* bar : root->findChildren<QWidget*>()) {
        if (!bar->inherits("MyNavigationBar") || !Shown(bar)) continue;
        auto* title = bar->findChild<QLabel*>(QStringLiteral("titleLabel"), Qt::FindDirectChildrenOnly);
        if (!title || !title->isVisible() || title->text().isEmpty()) continue;
        const QRect barRect = ScreenRect(bar);
        const QRgb background = CommonColour(grab, barRect & win);
        // Between the bar's buttons and small pictures (a title picture): only the title's
        // text. The bar's background picture spans it and is its colour.
        QList<QRect> skip;
        for (QObject* o : bar->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w == title || !w->isVisible() || w->width() * 2 > bar->width()) continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) skip << ScreenRect(w);
        }
        const QRect box = DrawnBox(grab, ScreenRect(title) & barRect, background, 64, skip);
        const QString name = bar->parentWidget() ? bar->parentWidget()->objectName() : QString();
        if (box.isEmpty()) {
            out << QStringLiteral("%1: title \"%2\" not drawn on the bar").arg(name, title->text());
            continue;
        }
        const double centre = box.left() + box.width() / 2.0, wanted = win.left() + win.width() / 2.0;
        if (std::abs(centre - wanted) > tolerance)
            out << QStringLiteral("%1: title \"%2\" drawn at x %3..%4, centre %5, the window's %6")
                       .arg(name, title->text()).arg(box.left() - win.left()).arg(box.right() - win.left())
                       .arg(centre - win.left()).arg(wanted - win.left());
        if (!win.contains(box))
            out << QStringLiteral("%1: title \"%2\" drawn at x %3..%4 leaves the window (%5 wide)")
                       .arg(name, title->text()).arg(box.left() - win.left()).arg(box.right() - win.left()).arg(win.width());
    }
    return out;
}

QStringList GrabbedContrastFaults(const QImage& grab, const QWidget* root) {
    QStringList out;
    const QRect win = ScreenRect(root->window());
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!Shown(w) || !w->isEnabled()) continue;
        QString text;
        QRect box;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->pixmap().isNull() || l->text().isEmpty() || Qt::mightBeRichText(l->text())) continue;
            text = l->text();
            box = QRect(l->mapToGlobal(l->contentsRect().topLeft()), l->contentsRect().size());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty() || Qt::mightBeRichText(b->text())) continue;
            text = b->text();
            box = ScreenRect(b);
        } else {
            continue;
        }
        if (text.trimmed().isEmpty()) continue;
        // Only what shows of it, inside the window; a text mostly out of sight (a row half
        // scrolled away) is not judged by its sliver.
        const QRect seen = w->visibleRegion().boundingRect();
        const int whole = box.height();
        box &= QRect(w->mapToGlobal(seen.topLeft()), seen.size());
        box &= win;
        if (box.width() < 4 || box.height() < 4 || box.height() * 10 < whole * 6) continue;
        const QRgb background = CommonColour(grab, box);
        // Thin strokes of small text are smoothed and may never reach their colour: the colour
        // the widget draws its text in counts when pixels near it are there.
        w->ensurePolished();
        const QRgb ink = w->palette().color(w->foregroundRole()).rgb();
        double best = 1;
        bool inkSeen = false;
        for (int y = box.top(); y <= box.bottom(); y++) {
            const auto* line = reinterpret_cast<const QRgb*>(grab.constScanLine(y));
            for (int x = box.left(); x <= box.right(); x++) {
                best = std::max(best, ContrastRatio(line[x], background));
                inkSeen = inkSeen || Near(line[x], ink, 40);
            }
        }
        if (inkSeen) best = std::max(best, ContrastRatio(ink, background));
        // Large text (18 point, or 14 point bold: 24 and 18.7 pixels) reads at 3:1.
        const QFont f = w->font();
        const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
        const double need = (px >= 24 || (f.bold() && px >= 18.6)) ? 3.0 : 4.5;
        if (best < need) {
            QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            if (w->parentWidget() && !w->parentWidget()->objectName().isEmpty()) name = w->parentWidget()->objectName() + "/" + name;
            out << QStringLiteral("%1 \"%2\": contrast %3:1 on #%4 (needs %5:1)")
                       .arg(name, text.left(40)).arg(best, 0, 'f', 2).arg(background & 0xffffff, 6, 16, QLatin1Char('0')).arg(need);
        }
    }
    return out;
}

std::string SaveForLook(const QImage& img, const std::string& name) {
#ifdef XS_TEST_ARTEFACTS
    const QString dir = QStringLiteral(XS_TEST_ARTEFACTS);
#else
    const QString dir = QDir::tempPath();
#endif
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/realwindow-") + QString::fromStdString(name) + QStringLiteral(".png");
    img.save(path);
    return path.toStdString();
}

} // namespace realwindow
