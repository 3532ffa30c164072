// Players through the C entry points against the simulated device, each figure a ratio to a
// baseline measured in the same run, with its goal and a pass/fail word:
//  1. time from TESK_MediaStartRealPlay on a fresh session to the first picture at the
//     receiver, against a bare TCP connect + login to the same device plus FFmpeg decoding the
//     stream's first key frame (goal <= 1.2), the first start after initialisation on its
//     own line and the median of the later ones on another;
//  2. process CPU per second of one live 1080p25 stream decoded and drawn into a 640x360
//     view (device in a process of its own), against FFmpeg decoding the same stream and
//     scaling each picture to 640x360 with swscale (goal <= 1.25);
//  3. sixteen live 720p25 views at once, the library pinned to two cores: every view's
//     picture rate against real time (goal >= 0.95 of 25 pictures a second for the slowest);
//  4. the application's video surface in a real window (Xvfb of its own): CPU of this
//     process and the X server for live 1080p25 in a 640x360 window and 16 x 720p25 in a
//     split-16 window (pinned to two cores), the widget painting the off-screen pictures
//     against the native-window surface it replaced, in the same run (goal <= 1.15), and
//     the split-16 still in real time (>= 0.95 of 25 pictures a second).
//
//   bench_players [--rounds N] [--seconds S] [--views N] [--only first|live|views|main|surface]
// Build without sanitizers for meaningful figures (-DCMAKE_BUILD_TYPE=Release).
#include <fcntl.h>
#include <dirent.h>
#include <sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <QApplication>
#include <QGridLayout>
#include <QWidget>
#include "BenchReport.h"
#include "shell/RenderViewWidget.h"
#include "testing/RealWindow.h"
#include "Media.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include <GLES2/gl2.h>
#include "media/gl/COffscreenGL.h"
#include "media/gl/CRenderView.h"
#include "base/XBasic.h"
#include "device/CDataCenter.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"
#include "netsdk/NetDefs.h"
#include "netsdk/NetSDK.h"
#include "simdevice/SimDevice.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

extern char** environ;
// Xlib's (not included: its macros clash with Qt's names).
extern "C" int XInitThreads(void);

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double ProcessCpu() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

double ThreadCpu() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Answers on the main loop: first picture time, pictures per decoder, start results.
class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == 5524) {
            if (pictures.empty() && !firstPicture) firstPicture = Clock::now().time_since_epoch().count();
            pictures[m->sender]++;
        } else if (m->id == 5501) {
            starts.push_back(m->param1);
            startAnswer = Clock::now().time_since_epoch().count();
        }
    }
    void Reset() {
        firstPicture = 0;
        pictures.clear();
        starts.clear();
    }
    int64_t firstPicture = 0;
    int64_t startAnswer = 0;
    std::map<int, int> pictures;
    std::vector<int> starts;
};

template <class F>
bool Pump(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        XMainLoop::WaitAndRun(20);  // wakes at once when an answer is posted
    }
    return true;
}

// Notes a bare network device's login answer.
class LoginWatch : public XBASIC::CMSGObject {
public:
    LoginWatch() : XBASIC::CMSGObject(XBASIC::GetRunDriver()) {}
    int OnMsg(XMSG* m) override {
        if (m->id == MNetSDK::ECMD_LOGIN) login = m->param1 == 0 ? 1 : -1;
        return XBASIC::CMSGObject::OnMsg(m);
    }
    std::atomic<int> login{0};
};

// Bare TCP connect + login of a network device: milliseconds, or -1.
double ConnectLogin(int port) {
    auto* w = new LoginWatch();
    MNetSDK::SDevConnectInfo b{};
    std::strcpy(b.address, "127.0.0.1");
    b.port = port;
    const auto t0 = Clock::now();
    const int hDev = MNetSDK::CreateDevice(&b);
    MNetSDK::PostMsg(hDev, w->GetHandle(), MNetSDK::ECMD_SET_OWNER, 0, 0, nullptr, nullptr, 0, 0);
    MNetSDK::SDevLoginParam lp{};
    std::strcpy(lp.user, "admin");
    std::strcpy(lp.password, "pw");
    MNetSDK::PostMsg(hDev, w->GetHandle(), MNetSDK::ECMD_LOGIN, 0, 8000, "127.0.0.1", &lp, sizeof(lp), 0);
    const auto end = t0 + std::chrono::seconds(10);
    while (w->login.load() == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(100));
    const double ms = Ms(t0, Clock::now());
    const bool ok = w->login.load() == 1;
    XBASIC::DestroyObject(hDev);
    XBASIC::DestroyObject(w->GetHandle());
    return ok ? ms : -1;
}

// FFmpeg: opening a decoder and decoding the first key frame, milliseconds.
double KeyFrameDecode(const simdevice::media::Clip& clip) {
    const auto t0 = Clock::now();
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    if (avcodec_open2(ctx, c, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    pkt->data = const_cast<uint8_t*>(clip.frames[0].annexB.data());
    pkt->size = (int)clip.frames[0].annexB.size();
    avcodec_send_packet(ctx, pkt);
    avcodec_send_packet(ctx, nullptr);  // drain: the picture comes out now
    bool got = avcodec_receive_frame(ctx, fr) == 0;
    const double ms = Ms(t0, Clock::now());
    pkt->data = nullptr;
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&ctx);
    return got ? ms : -1;
}

// FFmpeg alone decoding `frames` pictures of the clip (looped), single-threaded, each picture
// scaled to outW x outH with swscale when outW > 0 (what showing it costs at the least):
// CPU seconds.
double FFmpegCpu(const simdevice::media::Clip& clip, int frames, int* pictures, int outW = 0, int outH = 0) {
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    ctx->thread_count = 1;
    *pictures = 0;
    if (avcodec_open2(ctx, c, nullptr) != 0) {
        avcodec_free_context(&ctx);
        return -1;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* fr = av_frame_alloc();
    SwsContext* sws = nullptr;
    std::vector<uint8_t> out(outW > 0 ? (size_t)outW * outH * 3 / 2 : 0);
    const double t0 = ThreadCpu();
    for (int i = 0; i < frames; i++) {
        const auto& f = clip.frames[(size_t)i % clip.frames.size()];
        pkt->data = const_cast<uint8_t*>(f.annexB.data());
        pkt->size = (int)f.annexB.size();
        avcodec_send_packet(ctx, pkt);
        while (avcodec_receive_frame(ctx, fr) == 0) {
            ++*pictures;
            if (outW > 0) {
                sws = sws_getCachedContext(sws, fr->width, fr->height, (AVPixelFormat)fr->format, outW, outH,
                                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
                uint8_t* dst[3] = {out.data(), out.data() + outW * outH, out.data() + outW * outH * 5 / 4};
                int dstStride[3] = {outW, outW / 2, outW / 2};
                if (sws) sws_scale(sws, fr->data, fr->linesize, 0, fr->height, dst, dstStride);
            }
            av_frame_unref(fr);
        }
    }
    const double t = ThreadCpu() - t0;
    sws_freeContext(sws);
    pkt->data = nullptr;
    av_packet_free(&pkt);
    av_frame_free(&fr);
    avcodec_free_context(&ctx);
    return t;
}

// The least any GL display of a w x h picture costs on this GL: one RGBA texture of the
// view's size uploaded and drawn one texel per pixel with the plainest shader, then
// finished. Process CPU seconds for `frames` pictures (the GL's own threads included), or -1.
double PlainGlCpu(int w, int h, int frames) {
    XGL::COffscreenGL gl(w, h);
    if (!gl.Ok()) return -1;
    const char* vs = "attribute vec4 p;varying vec2 t;void main(){gl_Position=p;t=p.xy*0.5+0.5;}";
    const char* fs = "varying mediump vec2 t;uniform sampler2D s;void main(){gl_FragColor=texture2D(s,t);}";
    GLuint prog = glCreateProgram();
    for (auto [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
        GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        glAttachShader(prog, sh);
        glDeleteShader(sh);
    }
    glBindAttribLocation(prog, 0, "p");
    glLinkProgram(prog);
    glUseProgram(prog);
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    std::vector<uint8_t> px((size_t)w * h * 4 + 64, 128);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, w, h);
    const double c0 = ProcessCpu();
    for (int i = 0; i < frames; i++) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data() + (i & 63));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    }
    const double t = ProcessCpu() - c0;
    const bool ok = glGetError() == GL_NO_ERROR;
    glDeleteTextures(1, &tex);
    glDeleteProgram(prog);
    return ok ? t : -1;
}

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, (sockaddr*)&a, &n);
    close(s);
    return ntohs(a.sin_port);
}

// The simulated device in a process of its own, so its CPU is not counted.
class DeviceProcess {
public:
    DeviceProcess(const std::vector<std::string>& extra) {
        port = FreePort();
        std::vector<std::string> args = {SIMDEVICE_BIN, "--port", std::to_string(port), "--password", "pw"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // Ready when it accepts connections (it encodes its clip first).
        for (int i = 0; i < 300 && pid > 0; i++) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons((uint16_t)port);
            const bool up = connect(s, (sockaddr*)&a, sizeof a) == 0;
            close(s);
            if (up) {
                ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~DeviceProcess() {
        if (pid > 0) {
            kill(pid, SIGINT);
            int st;
            waitpid(pid, &st, 0);
        }
    }
    pid_t pid = -1;
    int port = 0;
    bool ready = false;
};

std::string AddDevice(int port) {
    const std::string id = "127.0.0.1:" + std::to_string(port);
    SDBDeviceInfo rec{};
    std::snprintf(rec.Devmac, sizeof rec.Devmac, "%s", id.c_str());
    std::strcpy(rec.Devname, "bench");
    std::strcpy(rec.loginName, "admin");
    std::strcpy(rec.loginPsw, "pw");
    CDataCenter::Instance()->AddDevInfo(&rec);
    return id;
}

bench::Report g_report;

// 1. First picture against connect + login + first key-frame decode.
void FirstPicture(Receiver& recv, int receiver, int rounds) {
    simdevice::Options o;
    o.password = "pw";
    o.width = 1280;
    o.height = 720;
    simdevice::SimDevice device(o);
    if (device.Start() != 0) {
        g_report.Fail("first picture", "the simulated device did not start");
        return;
    }
    std::string err;
    auto clip = simdevice::media::GetClip(1280, 720, 25, 50, 50, &err);
    if (!clip || clip->frames.empty()) {
        g_report.Fail("first picture", "no clip: " + err);
        device.Stop();
        return;
    }
    const std::string id = AddDevice(device.Port());
    std::vector<double> live, base, login, key, started;
    int failures = 0;
    for (int r = 0; r < rounds; r++) {
        const double l = ConnectLogin(device.Port());
        const double k = KeyFrameDecode(*clip);
        if (l < 0 || k < 0) {
            failures++;
            continue;
        }
        login.push_back(l);
        key.push_back(k);
        base.push_back(l + k);
        recv.Reset();
        const auto t0 = Clock::now();
        const int h = TESK_MediaStartRealPlay(receiver, id.c_str(), 0, 0, nullptr, r + 1);
        const bool ok = h > 0 && Pump([&] { return recv.firstPicture != 0 || (!recv.starts.empty() && recv.starts[0] < 0); },
                             10000) &&
                        recv.firstPicture != 0;
        if (ok) {
            live.push_back(Ms(t0, Clock::time_point(Clock::duration(recv.firstPicture))));
            started.push_back(Ms(t0, Clock::time_point(Clock::duration(recv.startAnswer))));
        }
        else failures++;
        TESK_MediaStop(h, 0);
        CDataCenter::Instance()->DelDevice(id.c_str());  // a fresh session next round
        Pump([] { return false; }, 100);
    }
    device.Stop();
    // A round that failed or timed out leaves the quicker ones to make the figure: any failure
    // fails the line, without a ratio.
    if (live.empty() || failures > 0) {
        g_report.Fail("first picture", std::to_string(failures) + " of " + std::to_string(rounds) +
                                           " rounds failed or timed out");
        return;
    }
    // The first start after initialisation pays for what the library sets up once; users
    // meet it at every program start, so it has its own line and goal.
    char detail[128];
    std::snprintf(detail, sizeof detail, "%.2f ms vs %.2f ms", live[0], base[0]);
    g_report.Ratio("first start after init: first picture / (connect + login + key-frame decode)", live[0], base[0],
                   bench::AtMost(1.2), detail);
    if (live.size() > 1) {
        std::vector<double> laterLive(live.begin() + 1, live.end()), laterBase(base.begin() + 1, base.end());
        const double ll = bench::Median(laterLive), lb = bench::Median(laterBase);
        std::printf("later starts: to the start answer (5501) median %.2f ms; connect + login median %.2f ms, "
                    "first key-frame decode 720p median %.2f ms\n",
                    bench::Median(started), bench::Median(login), bench::Median(key));
        std::snprintf(detail, sizeof detail, "median %.2f ms vs %.2f ms over %zu rounds", ll, lb, laterLive.size());
        g_report.Ratio("later starts: first picture / (connect + login + key-frame decode)", ll, lb, bench::AtMost(1.2),
                       detail);
    }
}

// 2. Process CPU of one live 1080p25 stream against FFmpeg decoding it alone.
void LiveCpu(Receiver& recv, int receiver, int seconds) {
    DeviceProcess dev({"--1080p"});
    if (!dev.ready) {
        g_report.Fail("live 1080p CPU", "the simulated device process did not start");
        return;
    }
    // The library's own cost with nothing playing (its timer and worker threads), measured
    // over the same time: a stream's cost is what it adds to this.
    const double i0 = ProcessCpu();
    const auto it0 = Clock::now();
    Pump([] { return false; }, seconds * 1000);
    const double idle = (ProcessCpu() - i0) / (Ms(it0, Clock::now()) / 1000.0);

    // Drawn as users see it: into a 640x360 view.
    const int viewW = 640, viewH = 360;
    XGL::CRenderView* view = XGL::CRenderView::CreatePbuffer(viewW, viewH, 1);
    if (!view) {
        g_report.Fail("live 1080p CPU", "no GL view to draw into");
        return;
    }
    view->AddRef();
    struct ViewRef {
        XGL::CRenderView* v;
        ~ViewRef() { v->Release(); }
    } viewRef{view};
    const uint64_t presented0 = view->Presented();
    const std::string id = AddDevice(dev.port);
    recv.Reset();
    // With a view the pictures are drawn, not sent to the receiver: the view counts them.
    const int h = TESK_MediaStartRealPlay(receiver, id.c_str(), 0, 0, view, 1);
    if (h <= 0 || !Pump([&] { return view->Presented() > presented0; }, 15000)) {
        g_report.Fail("live 1080p CPU", h <= 0 ? "the live start failed" : "no picture within 15 s");
        if (h > 0) TESK_MediaStop(h, 0);
        CDataCenter::Instance()->DelDevice(id.c_str());
        return;
    }
    Pump([] { return false; }, 2000);  // past the start-up backlog
    const uint64_t before = view->Presented();
    const double c0 = ProcessCpu();
    const auto t0 = Clock::now();
    Pump([] { return false; }, seconds * 1000);
    const double cpu = ProcessCpu() - c0;
    const double wall = Ms(t0, Clock::now()) / 1000.0;
    const int shown = (int)(view->Presented() - before);
    TESK_MediaStop(h, 0);
    CDataCenter::Instance()->DelDevice(id.c_str());

    std::string err;
    auto clip = simdevice::media::GetClip(1920, 1080, 25, 50, 100, &err);
    if (!clip || clip->frames.empty()) {
        g_report.Fail("live 1080p CPU", "no clip for the anchor: " + err);
        return;
    }
    int decoded = 0;
    const int frames = (int)(wall * 25);
    const double ff = FFmpegCpu(*clip, frames, &decoded, viewW, viewH);
    const double stream = cpu / wall - idle;
    std::printf("library idle (nothing playing): process CPU %.3f s per second\n", idle);
    // Lost pictures did no work: the stream's CPU is then no figure to compare.
    std::string failure;
    if (shown < frames * 95 / 100)
        failure = "only " + std::to_string(shown) + " of " + std::to_string(frames) + " pictures drawn";
    else if (ff < 0 || decoded < frames)
        failure = "the anchor decoded " + std::to_string(decoded) + " of " + std::to_string(frames) + " pictures";
    char detail[160];
    std::snprintf(detail, sizeof detail, "%d pictures in %.1f s, %.3f s CPU per second above idle vs %.3f", shown, wall,
                  stream, ff / wall);
    g_report.Ratio("CPU of a live 1080p25 stream drawn at 640x360 (above idle) / FFmpeg decode + swscale", stream,
                   ff / wall, bench::AtMost(1.25), detail, failure);
    // Information: what the plainest GL display of the scaled pictures adds to the anchor on
    // this GL (a software one spends more on that alone than the anchor does in all).
    const double glFloor = PlainGlCpu(viewW, viewH, frames);
    std::snprintf(detail, sizeof detail, "the plainest GL draw of a 640x360 picture %.3f s CPU per second",
                  glFloor / wall);
    g_report.Ratio("same / (anchor + plainest GL draw)", stream, (ff + glFloor) / wall,
                   bench::InformationOnly("the GL's own floor"), detail,
                   !failure.empty() ? failure : glFloor < 0 ? "the plainest GL draw failed" : "");
}

// Every thread of this process onto `set` (new threads inherit it from their creator); the
// previous set of the calling thread is returned for the way back.
cpu_set_t PinProcess(const cpu_set_t& set) {
    cpu_set_t before;
    CPU_ZERO(&before);
    sched_getaffinity(0, sizeof before, &before);
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') sched_setaffinity(std::atoi(e->d_name), sizeof set, &set);
        closedir(d);
    }
    return before;
}

// 3. Sixteen live 720p25 views held in real time on two cores (the device runs apart).
void ManyViews(Receiver& recv, int receiver, int views, int seconds) {
    DeviceProcess dev({"--channels", std::to_string(views), "--size", "1280x720"});
    if (!dev.ready) {
        g_report.Fail(std::to_string(views) + " views", "the simulated device process did not start");
        return;
    }
    cpu_set_t allowed, two;
    CPU_ZERO(&allowed);
    CPU_ZERO(&two);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; c++)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &two);
            n++;
        }
    if (CPU_COUNT(&two) < 2) {
        g_report.Fail(std::to_string(views) + " views", "fewer than two cores to pin to");
        return;
    }
    const cpu_set_t unpinned = PinProcess(two);
    struct Unpin {
        cpu_set_t set;
        ~Unpin() { PinProcess(set); }
    } unpin{unpinned};
    const std::string id = AddDevice(dev.port);
    recv.Reset();
    std::vector<int> players, decoders;
    for (int c = 0; c < views; c++) {
        players.push_back(TESK_MediaStartRealPlay(receiver, id.c_str(), c, 0, nullptr, c + 1));
        decoders.push_back(TESK_GetIntAttr(players.back(), 1000));
    }
    const bool all = Pump([&] { return (int)recv.pictures.size() == views; }, 20000);
    Pump([] { return false; }, 2000);
    std::map<int, int> before = recv.pictures;
    const auto t0 = Clock::now();
    const double c0 = ProcessCpu();
    Pump([] { return false; }, seconds * 1000);
    const double wall = Ms(t0, Clock::now()) / 1000.0;
    const double cpu = ProcessCpu() - c0;
    double slowest = 1e9, fastest = 0;
    for (int d : decoders) {
        const double fps = (recv.pictures[d] - before[d]) / wall;
        slowest = std::min(slowest, fps);
        fastest = std::max(fastest, fps);
    }
    for (int h : players) TESK_MediaStop(h, 0);
    CDataCenter::Instance()->DelDevice(id.c_str());
    // A view that never started or stopped showing pictures is no rate to compare.
    std::string failure;
    const int failedStarts = (int)std::count_if(players.begin(), players.end(), [](int h) { return h <= 0; });
    if (failedStarts) failure = std::to_string(failedStarts) + " of " + std::to_string(views) + " live starts failed";
    else if (!all)
        failure = "only " + std::to_string(recv.pictures.size()) + " of " + std::to_string(views) + " views showed a picture";
    else if (slowest <= 0) failure = "a view showed no picture while measured";
    char detail[160];
    std::snprintf(detail, sizeof detail, "%d views on 2 cores over %.1f s: slowest %.2f, fastest %.2f pictures/s, "
                  "process CPU %.2f cores", views, wall, slowest, fastest, cpu / wall);
    g_report.Ratio("live 720p25 views, slowest / real time (25 pictures/s)", slowest, 25.0, bench::AtLeast(0.95),
                   detail, failure);
}


// 4. The video surface against the native-window surface it replaced, in real windows.

// The replaced path: a native child window whose pixels EGL owns (window surface, swapped on
// the drawing thread).
class NativeVideo : public QWidget {
public:
    explicit NativeVideo(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    ~NativeVideo() override {
        if (view) TESK_ViewDestroy(view);
    }
    TESK_VIEW make() {
        if (!view) TESK_ViewCreateWindow(uintptr_t(winId()), std::max(1, width()), std::max(1, height()), 1, &view);
        return view;
    }
    QPaintEngine* paintEngine() const override { return nullptr; }
    TESK_VIEW view = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {}
};

// CPU seconds (user + system) a process spent so far, from /proc.
double PidCpu(int pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    unsigned long ut = 0, st = 0;
    // After the name: state and fields 4..13, then utime (14) and stime (15).
    std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &ut, &st);
    return double(ut + st) / double(sysconf(_SC_CLK_TCK));
}

template <class F>
bool PumpQt(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        XMainLoop::WaitAndRun(5);
    }
    return true;
}

int g_receiver = 0;  // the answers' receiver, for the surface part's starts

struct SurfaceRun {
    double cpu = -1;      // process + X server CPU per second of wall time
    double slowest = 0;   // pictures a second of the slowest view
    int64_t painted = 0;  // pictures the widgets took (new path)
    std::string failure;
};

// Plays `channels` channels of the device into a window of cols x rows views of w x h each,
// through the new surface or the native window, and measures for `seconds`.
SurfaceRun MeasureSurface(bool native, const std::string& id, int channels, int cols, int w, int h, int seconds,
                          int serverPid, double idle) {
    SurfaceRun r;
    std::fprintf(stderr, "surface: %s, %d views\n", native ? "native window" : "video surface", channels);
    auto top = std::make_unique<QWidget>();
    top->setWindowTitle(native ? "native window" : "video surface");
    auto* grid = new QGridLayout(top.get());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    std::vector<RenderViewWidget*> surfaces;
    std::vector<NativeVideo*> natives;
    for (int i = 0; i < channels; i++) {
        QWidget* v;
        if (native) natives.push_back(static_cast<NativeVideo*>(v = new NativeVideo(top.get())));
        else surfaces.push_back(static_cast<RenderViewWidget*>(v = new RenderViewWidget(top.get())));
        v->setFixedSize(w, h);
        grid->addWidget(v, i / cols, i % cols);
    }
    if (!realwindow::ShowAndWait(top.get())) {
        r.failure = "the window did not show";
        return r;
    }
    std::vector<TESK_VIEW> views;
    for (int i = 0; i < channels; i++) {
        TESK_VIEW v = native ? natives[size_t(i)]->make() : surfaces[size_t(i)]->renderView();
        if (!v) {
            r.failure = "no view to draw into";
            return r;
        }
        views.push_back(v);
    }
    std::vector<int> players;
    for (int c = 0; c < channels; c++) players.push_back(TESK_MediaStartRealPlay(g_receiver, id.c_str(), c, 0, views[size_t(c)], c + 1));
    auto allShow = [&] {
        for (TESK_VIEW v : views)
            if (v->Presented() == 0) return false;
        return true;
    };
    const bool shown = PumpQt(allShow, 20000);
    PumpQt([] { return false; }, 2000);  // past the start-up backlog
    std::vector<uint64_t> before;
    for (TESK_VIEW v : views) before.push_back(v->Presented());
    std::vector<uint64_t> paintedBefore;
    for (RenderViewWidget* s : surfaces) paintedBefore.push_back(s->frames());
    const double c0 = ProcessCpu() + PidCpu(serverPid);
    const auto t0 = Clock::now();
    PumpQt([] { return false; }, seconds * 1000);
    const double wall = Ms(t0, Clock::now()) / 1000.0;
    const double cpu = ProcessCpu() + PidCpu(serverPid) - c0;
    r.slowest = 1e9;
    for (size_t i = 0; i < views.size(); i++) r.slowest = std::min(r.slowest, (views[i]->Presented() - before[i]) / wall);
    for (size_t i = 0; i < surfaces.size(); i++) r.painted += int64_t(surfaces[i]->frames() - paintedBefore[i]);
    for (int p : players) TESK_MediaStop(p, 0);
    // The players give their views back on their own threads: the windows stay until then (a
    // window surface must not outlive its native window).
    if (!PumpQt(
            [&] {
                for (TESK_VIEW v : views)
                    if (v->RefCount() > 1) return false;
                return true;
            },
            30000))
        r.failure = "the players kept their views";
    const int failedStarts = (int)std::count_if(players.begin(), players.end(), [](int p) { return p <= 0; });
    if (!r.failure.empty()) {
        (void)top.release();  // still drawn into: the windows stay
    } else if (failedStarts) r.failure = std::to_string(failedStarts) + " live starts failed";
    else if (!shown) r.failure = "not every view showed a picture";
    else if (r.slowest <= 0) r.failure = "a view showed no picture while measured";
    else if (!native && r.painted == 0) r.failure = "the widgets painted no picture";
    r.cpu = cpu / wall - idle;
    return r;
}

// One side in a process of its own (the EGL display is chosen once a process): the native
// windows need the X11 display, the video surface runs off screen as the application does.
// Prints one line a scenario: "surface-figure <views> <cpu> <slowest> <painted>" or
// "surface-figure <views> fail <why>".
void SurfaceSide(bool native, int serverPid, int seconds) {
    const double i0 = ProcessCpu() + PidCpu(serverPid);
    const auto it0 = Clock::now();
    PumpQt([] { return false; }, 2000);
    const double idle = (ProcessCpu() + PidCpu(serverPid) - i0) / (Ms(it0, Clock::now()) / 1000.0);
    auto print = [](int views, const SurfaceRun& r) {
        if (!r.failure.empty()) std::printf("surface-figure %d fail %s\n", views, r.failure.c_str());
        else std::printf("surface-figure %d %.6f %.4f %lld\n", views, r.cpu, r.slowest, (long long)r.painted);
        std::fflush(stdout);
    };
    {
        DeviceProcess dev({"--1080p"});
        SurfaceRun r;
        if (!dev.ready) r.failure = "the simulated device process did not start";
        else {
            const std::string id = AddDevice(dev.port);
            r = MeasureSurface(native, id, 1, 1, 640, 360, seconds, serverPid, idle);
            CDataCenter::Instance()->DelDevice(id.c_str());
        }
        print(1, r);
    }
    DeviceProcess dev({"--channels", "16", "--size", "1280x720"});
    SurfaceRun r;
    cpu_set_t allowed, two;
    CPU_ZERO(&allowed);
    CPU_ZERO(&two);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; c++)
        if (CPU_ISSET(c, &allowed)) {
            CPU_SET(c, &two);
            n++;
        }
    if (!dev.ready) r.failure = "the simulated device process did not start";
    else if (CPU_COUNT(&two) < 2) r.failure = "fewer than two cores to pin to";
    else {
        // This process and the X server share the two cores, as on a small machine.
        cpu_set_t serverBefore;
        sched_getaffinity(serverPid, sizeof serverBefore, &serverBefore);
        sched_setaffinity(serverPid, sizeof two, &two);
        const cpu_set_t unpinned = PinProcess(two);
        const std::string id = AddDevice(dev.port);
        r = MeasureSurface(native, id, 16, 4, 320, 180, seconds, serverPid, idle);
        CDataCenter::Instance()->DelDevice(id.c_str());
        PinProcess(unpinned);
        sched_setaffinity(serverPid, sizeof serverBefore, &serverBefore);
    }
    print(16, r);
}

// Runs the sides alternately (native, surface, native, surface) and compares them.
void SurfaceCost(const realwindow::XSession& x, int seconds) {
    struct Figure {
        std::vector<double> cpu;
        double slowest = 0;
        std::string failure;
    };
    std::map<int, Figure> sides[2];  // [native?1:0][views]
    for (int round = 0; round < 2; round++)
        for (int native = 1; native >= 0; native--) {
            const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --only " +
                                    (native ? "surface-native" : "surface-new") + " --seconds " +
                                    std::to_string(seconds) + " --xpid " + std::to_string(x.ServerPid()) +
                                    " 2>/dev/null";
            FILE* p = popen(cmd.c_str(), "r");
            std::set<int> seen;
            char line[512];
            while (p && std::fgets(line, sizeof line, p)) {
                int views = 0;
                double cpu = 0, slowest = 0;
                long long painted = 0;
                char why[400] = {0};
                if (std::sscanf(line, "surface-figure %d fail %399[^\n]", &views, why) == 2) {
                    sides[native][views].failure = why;
                    seen.insert(views);
                } else if (std::sscanf(line, "surface-figure %d %lf %lf %lld", &views, &cpu, &slowest, &painted) == 4) {
                    sides[native][views].cpu.push_back(cpu);
                    sides[native][views].slowest = slowest;
                    seen.insert(views);
                }
            }
            const int status = p ? pclose(p) : -1;
            for (int views : {1, 16})
                if (!seen.count(views) && sides[native][views].failure.empty())
                    sides[native][views].failure = "its process ended without a figure (status " + std::to_string(status) + ")";
        }
    for (int views : {1, 16}) {
        const Figure& o = sides[1][views];
        const Figure& n = sides[0][views];
        const std::string failure = !o.failure.empty() ? "native window: " + o.failure
                                    : !n.failure.empty() ? "video surface: " + n.failure
                                                         : "";
        const double oc = bench::Median(o.cpu), nc = bench::Median(n.cpu);
        char detail[200];
        std::snprintf(detail, sizeof detail,
                      "%.3f vs %.3f s CPU per second (process + X server, above idle); slowest view %.2f vs %.2f "
                      "pictures/s",
                      nc, oc, n.slowest, o.slowest);
        const std::string what = views == 1 ? "live 1080p25 in a 640x360 window"
                                            : "16 x live 720p25 in a split-16 window (2 cores)";
        g_report.Ratio(what + ": video surface / native window", nc, oc, bench::AtMost(1.15), detail, failure);
    }
    const Figure& n16 = sides[0][16];
    char detail[120];
    std::snprintf(detail, sizeof detail, "slowest of 16 views through the video surface %.2f pictures/s", n16.slowest);
    g_report.Ratio("split-16 through the video surface, slowest / real time (25 pictures/s)", n16.slowest, 25.0,
                   bench::AtLeast(0.95), detail, n16.failure);
}

} // namespace

// 4. The main job as a program: a run's whole time against its time to the last line, i.e. what
// ending costs on top of the work (snapshot, recording, view without a window). A run that
// fails or prints nothing is a FAIL without a ratio.
void MainJobExit() {
    char dir[] = "/tmp/bench_mainjob_XXXXXX";
    if (!mkdtemp(dir)) {
        g_report.Fail("main job", "no temporary folder");
        return;
    }
    const std::string d = dir;
    const std::pair<const char*, std::string> runs[] = {
        {"snapshot", "--headless --snapshot " + d + "/s.jpg"},
        {"record 2 s", "--headless --record " + d + "/r.mp4 --seconds 2"},
        {"view 2 s", "--headless --seconds 2"},
    };
    for (const auto& [what, args] : runs) {
        const auto start = std::chrono::steady_clock::now();
        FILE* p = popen((std::string(TESK_DEMO_BIN) + " " + args + " 2>/dev/null").c_str(), "r");
        char label[128];
        std::snprintf(label, sizeof label, "main job %s: whole run / run to its last line", what);
        if (!p) {
            g_report.Fail(label, "the program could not be started");
            continue;
        }
        char line[512];
        bool any = false;
        auto last = start;
        while (std::fgets(line, sizeof line, p)) {
            last = std::chrono::steady_clock::now();
            any = true;
        }
        const int status = pclose(p);
        const auto end = std::chrono::steady_clock::now();
        if (!any || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            g_report.Fail(label, "the run failed (exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                     (any ? ")" : ", no line printed)"));
            continue;
        }
        const double work = std::chrono::duration<double>(last - start).count();
        const double whole = std::chrono::duration<double>(end - start).count();
        char detail[96];
        std::snprintf(detail, sizeof detail, "%.2f s vs %.2f s", whole, work);
        g_report.Ratio(label, whole, std::max(work, 1e-3), bench::AtMost(1.25), detail);
    }
    std::system(("rm -rf '" + d + "'").c_str());
}

int main(int argc, char** argv) {
    int rounds = 9, seconds = 10, views = 16, xpid = 0;  // xpid: the X server of a surface side
    std::string only;  // one part alone: first, live, views or main
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::max(2, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--views") == 0) views = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--xpid") == 0) xpid = std::atoi(argv[i + 1]);
    }
    av_log_set_level(AV_LOG_QUIET);
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    CDeviceSettings::Instance().Set("ShutdownWaitMs", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    SInitParam init{};
    init.appType = 4;
    std::strcpy(init.language, "en");
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    Receiver recv;
    const int receiver = TESK_RegisterReceiver(&recv);
    g_receiver = receiver;
    // The sessions keep what they learn of a device in the configuration folder: a temporary
    // one, removed at the end.
    char folder[] = "/tmp/bench_players_XXXXXX";
    if (!mkdtemp(folder)) {
        g_report.Fail("bench_players", "no temporary configuration folder");
        return g_report.Finish("bench_players");
    }
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, folder);

    // The real-window part runs in a process of its own: window views need the X display named
    // before the process's first view, and the other parts keep the off-screen display.
    std::unique_ptr<realwindow::XSession> x;
    std::unique_ptr<QApplication> app;
    if (only == "surface") {
        x = std::make_unique<realwindow::XSession>();
        if (!x->Start()) g_report.Fail("surface", "no X server: " + x->Error());
        else SurfaceCost(*x, seconds);
    } else if (only == "surface-native" || only == "surface-new") {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The replaced path swaps window surfaces on the players' threads: Xlib from several
        // threads at once.
        XInitThreads();
        static int qtArgc = 1;
        static char* qtArgv[] = {argv[0], nullptr};
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
        auto* xi = app->nativeInterface<QNativeInterface::QX11Application>();
        if (only == "surface-native" &&
            (!xi || TESK_ViewUseNativeDisplay(TESK_VIEW_PLATFORM_X11, xi->display()) != TESK_VIEW_OK)) {
            std::printf("surface-figure 1 fail the X display could not be given to the view layer\n");
            std::printf("surface-figure 16 fail the X display could not be given to the view layer\n");
        } else {
            SurfaceSide(only == "surface-native", xpid, seconds);
        }
    } else if (only.empty()) {
        const std::string secs = std::to_string(seconds);
        char self[] = "/proc/self/exe";
        char onlyArg[] = "--only", surfaceArg[] = "surface", secondsArg[] = "--seconds";
        char* childArgv[] = {self, onlyArg, surfaceArg, secondsArg, const_cast<char*>(secs.c_str()), nullptr};
        pid_t pid = -1;
        int status = -1;
        std::fflush(stdout);
        if (posix_spawn(&pid, self, nullptr, nullptr, childArgv, environ) == 0) waitpid(pid, &status, 0);
        if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
            g_report.Fail("video surface part", "its process failed or measured nothing (see its lines above)");
        else
            g_report.Check("video surface part (its lines above)", WEXITSTATUS(status) == 0);
    }
    if (only.empty() || only == "first") FirstPicture(recv, receiver, rounds);
    if (only.empty() || only == "live") LiveCpu(recv, receiver, seconds);
    if (only.empty() || only == "views") ManyViews(recv, receiver, views, seconds);
    if (only.empty() || only == "main") MainJobExit();

    TESK_UnRegisterReceiver(receiver);
    TESK_UnInit(1);
    XMainLoop::RunPending();
    app.reset();
    if (x) x->Stop();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    if (only == "surface-native" || only == "surface-new") return 0;  // the figures went to the parent
    return g_report.Finish(only == "surface" ? "bench_players surface" : "bench_players");
}
