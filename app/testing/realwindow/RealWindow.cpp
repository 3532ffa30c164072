#include "testing/RealWindow.h"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>
#include <vector>
// X11 last: its macros (Bool, None, ...) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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

bool XSession::Start(int width, int height) {
    Stop();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = "no pipe";
        return false;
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_server > 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (!Alive(m_server)) break;
            continue;
        }
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
        m_error = m_server > 0 ? "Xvfb gave no display number" : "Xvfb could not be started";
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
    const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ManagerRuns(d)) {
        if (m_manager <= 0 || !Alive(m_manager) || std::chrono::steady_clock::now() > wmDeadline) {
            m_error = "the window manager (openbox) did not start";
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

QImage GrabScreen() {
    ::Display* d = Connection();
    if (!d) return QImage();
    XSync(d, False);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, root, &a)) return QImage();
    XImage* xi = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!xi) return QImage();
    QImage img(a.width, a.height, QImage::Format_RGB32);
    if (xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00 && xi->blue_mask == 0xff) {
        for (int y = 0; y < a.height; y++)
            std::memcpy(img.scanLine(y), xi->data + size_t(y) * size_t(xi->bytes_per_line), size_t(a.width) * 4);
    } else {
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++) {
                const unsigned long p = XGetPixel(xi, x, y);
                img.setPixel(x, y, qRgb(int((p & xi->red_mask) >> 16), int((p & xi->green_mask) >> 8), int(p & xi->blue_mask)));
            }
    }
    XDestroyImage(xi);
    // Opaque, whatever the server kept in the unused byte.
    for (int y = 0; y < img.height(); y++) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); x++) line[x] |= 0xff000000u;
    }
    return img;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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
    return PumpUntil(
        [&] {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, id, &a)) return false;
            if (a.map_state == IsUnmapped && unmapped.elapsed() > 2000) {
                window->hide();
                window->show();
                window->raise();
                window->activateWindow();
                unmapped.restart();
                return false;
            }
            if (a.map_state != IsViewable) return false;
            Window child;
            int x = 0, y = 0;
            XTranslateCoordinates(d, id, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed() &&
                   QPoint(x, y) == window->mapToGlobal(QPoint(0, 0));
        },
        ms);
}

bool WaitForScreen(const std::function<bool(const QImage&)>& pred, int ms, QImage* last) {
    QImage img;
    const bool ok = PumpUntil(
        [&] {
            img = GrabScreen();
            return !img.isNull() && pred(img);
        },
        ms);
    if (last) *last = img;
    return ok;
}

QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

namespace {
// 0 move only, 1 press, 2 release, 3 click; at the position.
bool Pointer(QPoint pos, int what) {
    ::Display* d = Connection();
    if (!d) return false;
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) return false;
    XTestFakeMotionEvent(d, -1, pos.x(), pos.y(), CurrentTime);
    if (what & 1) XTestFakeButtonEvent(d, 1, True, CurrentTime);
    if (what & 2) XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return true;
}
} // namespace

bool Click(QPoint pos) { return Pointer(pos, 3); }
bool Press(QPoint pos) { return Pointer(pos, 1); }
bool MoveTo(QPoint pos) { return Pointer(pos, 0); }
bool Release(QPoint pos) { return Pointer(pos, 2); }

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
