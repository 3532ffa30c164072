#include "LiveView.h"
#include "DemoSdk.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "media/gl/CRenderView.h"
#include "media/gl/XEglDisplay.h"

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

enum {
    kLogin = 5000, kAdd = 5004, kStart = 5501, kPause = 5503, kRecordStart = 5505, kRecordStop = 5506,
    kSnapshot = 5507, kPlayInfo = 5508, kBufferEnd = 5517, kNotice = 5513, kReconnected = 5514, kNoData = 5523
};

// A player's notice of its link: the device link was lost (the session logs in again and opens
// the stream with it), with the reason when one came.
std::string NoticeWords(int code) {
    std::string w = "stream: the link to the device was lost; logging in again";
    if (code < 0) w += " (" + ErrorWords(code) + ")";
    return w;
}

// The stream stopped while the device link stayed: the player asks for it again by itself.
std::string StoppedWords(int why) {
    return why == 1 ? "stream: the video link closed; asking for the video again"
                    : "stream: no pictures from the device for 4 s; asking for them again";
}

struct Answer {
    int id = 0, seq = 0, param1 = 0, param2 = 0;
    std::string str;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        // Pictures without a view come only from the player that reads a saved file back (the
        // live player draws into its view and is stopped by then).
        if (m->id == 5524) {
            if (reader > 0) readBack++;
            return;
        }
        answers.push_back({m->id, m->seq, m->param1, m->param2, m->str ? m->str : ""});
    }
    // Takes the first answer with this id (and seq, when seq >= 0).
    bool Take(int id, int seq, Answer* a) {
        for (auto it = answers.begin(); it != answers.end(); ++it)
            if (it->id == id && (seq < 0 || it->seq == seq)) {
                if (a) *a = *it;
                answers.erase(it);
                return true;
            }
        return false;
    }
    std::deque<Answer> answers;
    int reader = 0;    // the player reading a saved file back
    int readBack = 0;  // pictures it gave
};

// The window, when there is a display: the picture in a child window, the status line in a
// bar under it (drawn here, so it shows without a window manager's title bar too).
struct XWindowHost {
    static constexpr int kBar = 22;
    Display* dpy = nullptr;
    ::Window top = 0;
    ::Window win = 0;  // the picture
    GC gc = nullptr;
    Atom closeAtom = 0;
    int width = 0, height = 0;  // the picture's
    std::string status;
    bool Open(int w, int h) {
        dpy = XOpenDisplay(nullptr);
        if (!dpy) return false;
        if (XGL::SetNativeDisplay(EGL_PLATFORM_X11_KHR, dpy) != 0) {
            XCloseDisplay(dpy);
            dpy = nullptr;
            return false;
        }
        const int s = DefaultScreen(dpy);
        width = w;
        height = h;
        top = XCreateSimpleWindow(dpy, RootWindow(dpy, s), 0, 0, (unsigned)w, (unsigned)(h + kBar), 0,
                                  BlackPixel(dpy, s), BlackPixel(dpy, s));
        win = XCreateSimpleWindow(dpy, top, 0, 0, (unsigned)w, (unsigned)h, 0, BlackPixel(dpy, s),
                                  BlackPixel(dpy, s));
        gc = XCreateGC(dpy, top, 0, nullptr);
        XSetForeground(dpy, gc, WhitePixel(dpy, s));
        closeAtom = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(dpy, top, &closeAtom, 1);
        XSelectInput(dpy, top, StructureNotifyMask | ExposureMask);
        XStoreName(dpy, top, "live view");
        XMapWindow(dpy, win);
        XMapWindow(dpy, top);
        XFlush(dpy);
        return true;
    }
    // False once the window was closed; resizes follow the view.
    bool Poll(XGL::CRenderView* view) {
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == ClientMessage && (Atom)e.xclient.data.l[0] == closeAtom) return false;
            if (e.type == ConfigureNotify && e.xconfigure.window == top) {
                width = e.xconfigure.width;
                height = std::max(1, e.xconfigure.height - kBar);
                XResizeWindow(dpy, win, (unsigned)width, (unsigned)height);
                if (view) view->SetSize(width, height, 1);
                DrawStatus();
            }
            if (e.type == Expose && e.xexpose.window == top && e.xexpose.count == 0) DrawStatus();
        }
        return true;
    }
    void SetStatus(const std::string& t) {
        status = t;
        XStoreName(dpy, top, ("live view  " + t).c_str());
        DrawStatus();
    }
    void DrawStatus() {
        if (!dpy || !top) return;
        XClearArea(dpy, top, 0, height, (unsigned)width, kBar, False);
        XDrawString(dpy, top, gc, 6, height + kBar - 7, status.c_str(), (int)status.size());
        XFlush(dpy);
    }
    bool Shown() const { return dpy && win; }
    // The window goes but the display stays: EGL is bound to it for the off-screen view.
    void DropWindow() {
        if (dpy && gc) XFreeGC(dpy, gc);
        gc = nullptr;
        if (dpy && top) XDestroyWindow(dpy, top);  // and the picture's child window with it
        top = win = 0;
    }
    void Close() {
        if (!dpy) return;
        DropWindow();
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
};

int BitsOf(const std::string& info) {
    const size_t p = info.find(";bits=");
    return p == std::string::npos ? 0 : std::atoi(info.c_str() + p + 6);
}

class LiveView {
public:
    LiveView(const LiveViewOptions& o, FILE* f) : opt(o), out(f) {}

    // Runs the main loop until the answer (id, seq) comes or the wait ends.
    bool Wait(int id, int seq, Answer* a, int waitSec) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSec);
        while (!g_stop) {
            if (recv.Take(id, seq, a)) return true;
            if (recv.Take(5501, -1, a) && a->param1 < 0 && id != 5501) {
                std::fprintf(out, "live video: %s\n", ErrorWords(a->param1).c_str());
                return false;
            }
            if (std::chrono::steady_clock::now() >= end) return false;
            XMainLoop::WaitAndRun(20);
            if (window.Shown() && !window.Poll(view.Get())) g_stop = true;
        }
        return false;
    }

    // One line a second: the picture size, pictures shown in the last second (a picture that
    // stands still counts 0), the bit rate and the play time.
    void PrintStatus() {
        int wh[2] = {0, 0};
        TESK_GetAttr(player, 10008, wh);
        const uint64_t shown = view ? view->Presented() : 0;
        const auto now = std::chrono::steady_clock::now();
        const double sec = std::chrono::duration<double>(now - lastStatusAt).count();
        const int fps = sec > 0 ? (int)((double)(shown - lastShown) / sec + 0.5) : 0;
        lastShown = shown;
        lastStatusAt = now;
        char line[160];
        std::snprintf(line, sizeof line, "%dx%d  %d fps  %d kbit/s  %s", wh[0], wh[1], fps, bytesPerSec * 8 / 1000,
                      playTime.c_str());
        std::fprintf(out, "%s\n", line);
        std::fflush(out);
        // While the picture is away the window's line says why, not numbers of a still picture.
        if (window.Shown()) window.SetStatus(awaySince >= 0 ? awayWords : std::string(line));
    }

    int Run() {
        signal(SIGINT, OnSignal);
        signal(SIGTERM, OnSignal);
        if (!sdk.Start("tesk_live", &recv)) return 1;
        const int r = Play();
        if (player > 0) TESK_MediaStop(player, 0);
        sdk.Stop();
        view.Reset(); // before its window goes
        window.Close();
        return r;
    }

private:
    int Play() {
        const MainJobOptions& d = opt.device;
        const std::string devId = d.host + ":" + std::to_string(d.port);
        SDBDeviceInfo rec = DemoDeviceRecord(d);
        Answer a;
        TESK_SysAdd_Device(receiver, &rec, "", "", 1);
        if (!Wait(kAdd, 1, &a, d.answerWaitSec)) return Fail("add device: no answer");
        TESK_SysLoginGetDevList(receiver, "", "", 2);
        if (!Wait(kLogin, 2, &a, d.answerWaitSec)) return Fail("local login: no answer");

        const bool oneShot = !opt.snapshot.empty() || !opt.record.empty();
        if (!oneShot && !opt.headless && std::getenv("DISPLAY") && window.Open(960, 540))
            view.Reset(XGL::CRenderView::CreateWindow((EGLNativeWindowType)window.win, 960, 540, 1));
        if (!view) {
            window.DropWindow();
            view.Reset(XGL::CRenderView::CreatePbuffer(640, 360, 1));
        }
        std::fprintf(out, "live video of %s channel %d (%s)\n", devId.c_str(), opt.channel,
                     window.Shown() ? "window" : view ? "off-screen view" : "no view");
        player = TESK_MediaStartRealPlay(receiver, devId.c_str(), opt.channel, opt.stream, view.Get(), 3);
        if (!Wait(kStart, 3, &a, d.answerWaitSec)) return Fail("live video: no start answer");
        if (a.param1 < 0) {
            std::fprintf(out, "live video: %s\n", ErrorWords(a.param1).c_str());
            return 1;
        }
        if (!Wait(kBufferEnd, -1, &a, d.answerWaitSec)) return Fail("live video: no picture");
        std::fprintf(out, "live video: first picture\n");

        if (!opt.snapshot.empty()) {
            TESK_MediaSnapImage(player, opt.snapshot.c_str(), 4);
            if (!Wait(kSnapshot, 4, &a, d.answerWaitSec)) return Fail("snapshot: no answer");
            if (a.param1 < 0) {
                std::fprintf(out, "snapshot: %s\n", ErrorWords(a.param1).c_str());
                return 1;
            }
            // Said as saved only once it reads back where it landed.
            StopLive();
            const std::string why = ReadBack(a.str);
            if (!why.empty()) {
                std::fprintf(out, "snapshot: %s was not kept: %s\n", a.str.c_str(), why.c_str());
                return 1;
            }
            std::fprintf(out, "snapshot saved: %s\n", a.str.c_str());
            return 0;
        }
        if (!opt.record.empty()) {
            TESK_MediaStartRecord(player, opt.record.c_str(), 5);
            if (!Wait(kRecordStart, 5, &a, d.answerWaitSec) || a.param1 < 0)
                return Fail(("recording: cannot start: " + ErrorWords(a.param1)).c_str());
            std::fprintf(out, "recording to %s\n", a.str.c_str());
            // The file is made with its first key frame: the recording's seconds are counted
            // from there, so they are seconds of picture.
            // A file that never shows (or went again) may be a recording that failed at its
            // first writes: the stop answer says why.
            if (!WaitForFile(a.str, d.answerWaitSec)) return StopRecording(&a) == 0 ? Fail("recording: no picture") : 1;
        }
        const int seconds = opt.seconds > 0 ? opt.seconds : (!opt.record.empty() || !window.Shown() ? 5 : 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        lastStatusAt = std::chrono::steady_clock::now();
        lastShown = view ? view->Presented() : 0;
        auto nextStatus = lastStatusAt + std::chrono::seconds(1);
        while (!g_stop && (seconds == 0 || std::chrono::steady_clock::now() < end)) {
            XMainLoop::WaitAndRun(20);
            if (window.Shown() && !window.Poll(view.Get())) break;
            TakeStreamNotices();
            if (std::chrono::steady_clock::now() >= nextStatus) {
                PrintStatus();
                nextStatus += std::chrono::seconds(1);
            }
        }
        // A picture that went away is waited for as long as an answer is: the run ends 0 only
        // with the picture back.
        if (awaySince >= 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(d.answerWaitSec);
            while (!g_stop && awaySince >= 0 && std::chrono::steady_clock::now() < until) {
                XMainLoop::WaitAndRun(20);
                if (window.Shown() && !window.Poll(view.Get())) break;
                TakeStreamNotices();
            }
            if (awaySince >= 0) {
                std::fprintf(out, "live video: the picture did not come back (%s)\n", awayWords.c_str());
                if (!opt.record.empty()) StopRecording(&a);
                return 1;
            }
        }
        if (!opt.record.empty()) {
            g_stop = false;
            if (StopRecording(&a) != 0) return 1;
            StopLive();
            const std::string why = ReadBack(a.str);
            if (!why.empty()) {
                std::fprintf(out, "recording: %s was not kept: %s\n", a.str.c_str(), why.c_str());
                return 1;
            }
            std::fprintf(out, "recording saved: %s\n", a.str.c_str());
        }
        return 0;
    }
    // The player's notices of its stream: the picture goes away (the device link lost, the video
    // link closed, no pictures) and comes back (the stream asked again, then a picture shown).
    void TakeStreamNotices() {
        Answer a;
        while (recv.Take(kPlayInfo, -1, &a)) {
            bytesPerSec = BitsOf(a.str);
            playTime = a.str.substr(0, a.str.find(';'));
        }
        auto away = [&](const std::string& words) {
            std::fprintf(out, "%s\n", words.c_str());
            std::fflush(out);
            awayWords = words;
            awaySince = (int64_t)(view ? view->Presented() : 0);
            back = false;
            if (window.Shown()) window.SetStatus(words);
        };
        while (recv.Take(kNoData, -1, &a)) away(StoppedWords(a.param1));
        while (recv.Take(kNotice, -1, &a)) away(NoticeWords(a.param1));
        // The stream opened again after a lost device link and refused: the player ended.
        while (recv.Take(kStart, -1, &a))
            if (a.param1 < 0) away("live video: " + ErrorWords(a.param1));
        while (recv.Take(kReconnected, -1, &a)) {
            std::fprintf(out, "stream: the video was asked again and comes\n");
            back = true;
        }
        // Back once a picture is shown after the return.
        if (awaySince >= 0 && back && view && (int64_t)view->Presented() > awaySince) {
            std::fprintf(out, "stream: pictures again\n");
            std::fflush(out);
            awaySince = -1;
        }
    }
    // Stops the recording; 0 when its answer says it was stored, else 1 with the reason printed.
    int StopRecording(Answer* a) {
        TESK_MediaStopRecord(player, 6);
        if (!Wait(kRecordStop, 6, a, opt.device.answerWaitSec)) return Fail("recording: no stop answer");
        if (a->param1 < 0) {
            std::fprintf(out, "recording: %s\n", ErrorWords(a->param1).c_str());
            return 1;
        }
        return 0;
    }
    void StopLive() {
        if (player > 0) TESK_MediaStop(player, 0);
        player = 0;
    }
    // A saved file read back where it landed: "" when it is there, not empty and gives a
    // picture through the SDK's local player, else why not.
    std::string ReadBack(const std::string& path) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return "it is not there";
        if (!S_ISREG(st.st_mode)) return "it is not a file";
        if (st.st_size == 0) return "it is empty";
        recv.readBack = 0;
        recv.reader = TESK_MediaPlayLocalFile(receiver, path.c_str(), nullptr, 9);
        if (recv.reader <= 0) return "the local player did not start";
        std::string why = "no picture came from it";
        Answer a;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(opt.device.answerWaitSec);
        while (!g_stop && std::chrono::steady_clock::now() < end) {
            if (recv.readBack > 0) {
                why.clear();
                break;
            }
            if (recv.Take(kStart, 9, &a) && a.param1 < 0) {
                why = "it cannot be read: " + ErrorWords(a.param1);
                break;
            }
            if (recv.Take(5509, -1, &a)) {
                if (recv.readBack == 0) why = "it holds no picture";
                else why.clear();
                break;
            }
            XMainLoop::WaitAndRun(10);
        }
        TESK_MediaStop(recv.reader, 0);
        recv.reader = 0;
        return why;
    }
    bool WaitForFile(const std::string& path, int waitSec) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSec);
        struct stat st;
        while (!g_stop && std::chrono::steady_clock::now() < end) {
            if (::stat(path.c_str(), &st) == 0) return true;
            XMainLoop::WaitAndRun(10);
            if (window.Shown() && !window.Poll(view.Get())) return false;
        }
        return false;
    }
    int Fail(const char* what) {
        std::fprintf(out, "%s\n", what);
        return 1;
    }

    LiveViewOptions opt;
    FILE* out;
    Receiver recv;
    XWindowHost window;
    XAutoRef<XGL::CRenderView> view;
    DemoSdk sdk;
    int& receiver = sdk.receiver;
    int player = 0;
    int bytesPerSec = 0;  // the play information's ";bits=" counts bytes per second
    std::string playTime;
    int64_t awaySince = -1;  // pictures shown when the stream went away; -1 while it is there
    bool back = false;       // the stream was asked again and answered since
    std::string awayWords;
    uint64_t lastShown = 0;
    std::chrono::steady_clock::time_point lastStatusAt;
};

} // namespace

int RunLiveView(const LiveViewOptions& opt, FILE* out) {
    LiveView v(opt, out);
    return v.Run();
}
