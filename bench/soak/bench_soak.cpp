// A client that runs for days, in minutes: the C entry points alone against four simulated
// devices, each in a process of its own (one behind a relay that drops its links every 7 s,
// one behind a relay that adds junk before packets and cuts them into small pieces, one
// plain, one with four channels). Every cycle, on every device: live video decoded, PTZ,
// SystemInfo, record search, a download into MP4, playback of the download; every third
// cycle the device is deleted and added again. Prints, each against its goal with a
// pass/fail word:
//  - requests answered (goal: all);
//  - downloads intact: every download that reported success plays whole (goal: all);
//  - memory at quiet points after the warm-up: every two minutes or so of work every device is
//    deleted, the run waits until the client has let go of them, and RSS is sampled (goal:
//    slope <= 0.5 MB per hour); descriptor slope over the second half (goal: flat);
//  - descriptors and threads after TESK_UnInit against before TESK_Init (goal: equal).
//
//   bench_soak [--minutes M] [--seconds S] [--quiet-every S]     (default 1 minute)
// Build without sanitizers for meaningful memory figures (-DCMAKE_BUILD_TYPE=Release);
// bench/README.md says how to run it for an hour.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "BenchReport.h"
#include "TeskSDK/TeskSDK.h"
#include "VideoPackets.h"
#include "TeskSDK/XMainLoop.h"
#include "base/XValues.h"
#include "device/CDeviceSettings.h"
#include "netsdk/CNetServer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// ---- process figures ----
double RssMb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (double)sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}
// gcc names the sanitizers with macros, clang through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XS_SOAK_SANITIZER 1
#endif
#if __has_feature(address_sanitizer)
#define XS_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XS_SOAK_SANITIZER 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define XS_SOAK_ASAN 1
#endif
#if defined(XS_SOAK_SANITIZER)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#if defined(XS_SOAK_ASAN)
extern "C" void __sanitizer_print_memory_profile(size_t top_percent, size_t max_contexts);
#endif
constexpr bool kSanitizer = true;
#else
constexpr bool kSanitizer = false;
#endif
// Bytes handed out by the allocator and not given back: what the program keeps, without
// what the allocator (or a sanitizer's quarantine) holds on to.
double HeapMb() {
#if defined(XS_SOAK_SANITIZER)
    return (double)__sanitizer_get_current_allocated_bytes() / (1024.0 * 1024.0);
#else
    struct mallinfo2 mi = mallinfo2();
    return (double)mi.uordblks / (1024.0 * 1024.0);
#endif
}
// What the allocator holds without handing it out: its arenas and their free bytes (glibc;
// with a sanitizer, nothing to show).
struct AllocatorHeld {
    int arenas = 0;
    double freeMb = 0;
};
AllocatorHeld Held() {
    AllocatorHeld h;
#if !defined(XS_SOAK_SANITIZER) && defined(__GLIBC__)
    struct mallinfo2 mi = mallinfo2();
    h.freeMb = (double)mi.fordblks / (1024.0 * 1024.0);
    char* buf = nullptr;
    size_t len = 0;
    if (FILE* f = open_memstream(&buf, &len)) {
        malloc_info(0, f);
        std::fclose(f);
        for (const char* p = buf; (p = std::strstr(p, "<heap nr=")); p++) h.arenas++;
        std::free(buf);
    }
#endif
    return h;
}
int Descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
        n--;  // the directory's own
    }
    return n;
}
// What each open descriptor is ("3 socket:[1234]"), to show which ones a run left or took.
std::set<std::string> DescriptorTable() {
    std::set<std::string> out;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
            char target[256] = {0};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            out.insert(std::string(e->d_name) + " " + (n > 0 ? std::string(target, (size_t)n) : "?"));
        }
        closedir(d);
    }
    return out;
}
// The relays' threads carry this name: they are the peers', not the client's, and a link's
// pump may still be ending when the client has shut down.
const char kRelayThread[] = "soak-relay";
// The client's threads (all but the relays'), with their names for a report.
int Threads(std::vector<std::string>* names = nullptr) {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::string comm;
            if (FILE* f = std::fopen((std::string("/proc/self/task/") + e->d_name + "/comm").c_str(), "r")) {
                char line[64] = {0};
                if (std::fgets(line, sizeof line, f)) comm = line;
                std::fclose(f);
                while (!comm.empty() && comm.back() == '\n') comm.pop_back();
            }
            if (comm == kRelayThread) continue;
            n++;
            if (names) names->push_back(comm);
        }
        closedir(d);
    }
    return n;
}
// Least-squares slope of y over x.
double Slope(const std::vector<std::pair<double, double>>& pts) {
    if (pts.size() < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (auto& p : pts) {
        sx += p.first;
        sy += p.second;
        sxx += p.first * p.first;
        sxy += p.first * p.second;
    }
    const double n = (double)pts.size(), den = n * sxx - sx * sx;
    return den == 0 ? 0 : (n * sxy - sx * sy) / den;
}

// The median of the slopes between every two points: one sample thrown off by how the
// allocator happened to lay out its pages moves it little, where it can tip a least-squares fit.
double MedianSlope(const std::vector<std::pair<double, double>>& pts) {
    std::vector<double> s;
    for (size_t i = 0; i < pts.size(); i++)
        for (size_t j = i + 1; j < pts.size(); j++)
            if (pts[j].first != pts[i].first) s.push_back((pts[j].second - pts[i].second) / (pts[j].first - pts[i].first));
    if (s.empty()) return 0;
    std::nth_element(s.begin(), s.begin() + (long)(s.size() / 2), s.end());
    const double hi = s[s.size() / 2];
    if (s.size() % 2) return hi;
    return (*std::max_element(s.begin(), s.begin() + (long)(s.size() / 2)) + hi) / 2;
}

// The slope of the floor: the lowest point of the later half of the series against the lowest
// of the earlier half, over the time between the halves' middles. At quiet points the RSS is
// what the client keeps plus the pages its allocator's arenas hold partly used, which only adds
// (by a few hundred kilobytes however the last work laid them out, with the client's single
// arena); what the client keeps raises the floor.
double FloorSlope(const std::vector<std::pair<double, double>>& pts) {
    const size_t half = pts.size() / 2;
    if (half < 2) return 0;
    // Lowest value and mean time of the points [from, to).
    auto floorAndMiddle = [&pts](size_t from, size_t to) {
        double lo = pts[from].second, t = 0;
        for (size_t i = from; i < to; i++) {
            lo = std::min(lo, pts[i].second);
            t += pts[i].first;
        }
        return std::make_pair(lo, t / (double)(to - from));
    };
    const auto early = floorAndMiddle(0, half), late = floorAndMiddle(half, pts.size());
    return late.second > early.second ? (late.first - early.first) / (late.second - early.second) : 0;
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

int ConnectTo(int port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (connect(s, (sockaddr*)&a, sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// The simulated device in a process of its own: its memory is not the client's.
class DeviceProcess {
public:
    explicit DeviceProcess(const std::vector<std::string>& extra) {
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
        for (int i = 0; i < 600 && pid > 0; i++) {
            const int s = ConnectTo(port);
            if (s >= 0) {
                close(s);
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

// A TCP relay between the client and a device on loopback. Drops: every 7 s it cuts every
// link it carries. Junk: before some of the device's packets that carry a session id it puts a
// few bytes that are no packet, and it hands every packet on in small pieces with short
// pauses (seeded).
class Relay {
public:
    enum Mode { kDrops, kJunk };
    Relay(int devicePort, Mode mode) : m_devicePort(devicePort), m_mode(mode) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, (sockaddr*)&a, sizeof a);
        socklen_t n = sizeof a;
        getsockname(m_listen, (sockaddr*)&a, &n);
        port = ntohs(a.sin_port);
        listen(m_listen, 16);
        m_accept = Named(std::thread([this] { AcceptLoop(); }));
        if (m_mode == kDrops) m_dropper = Named(std::thread([this] { DropLoop(); }));
    }
    ~Relay() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        m_accept.join();
        if (m_dropper.joinable()) m_dropper.join();
        CutAll();
        std::vector<PumpThread> pumps;
        {
            std::lock_guard<std::mutex> g(m_mu);
            pumps.swap(m_pumps);
        }
        for (auto& p : pumps) p.t.join();
        close(m_listen);
    }
    int port = 0;
    std::atomic<int> drops{0};
    // Every link's pumps have ended (the client closed its side and the relay followed).
    bool Idle() {
        std::lock_guard<std::mutex> g(m_mu);
        for (auto& p : m_pumps)
            if (!p.done->load()) return false;
        return true;
    }

private:
    // Named by the thread that starts it: a count taken right after sees the name.
    static std::thread Named(std::thread t) {
        pthread_setname_np(t.native_handle(), kRelayThread);
        return t;
    }
    void AcceptLoop() {
        for (;;) {
            const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            if (m_stop) {
                close(c);
                return;
            }
            const int d = ConnectTo(m_devicePort);
            if (d < 0) {
                close(c);
                continue;
            }
            auto link = std::make_shared<Link>(c, d);
            std::lock_guard<std::mutex> g(m_mu);
            // Links that ended are forgotten here (a relay that never cuts has no other place to):
            // an expired entry still holds its link's block, and the soak measures this process.
            m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](auto& w) { return w.expired(); }),
                          m_links.end());
            m_links.push_back(link);
            // Pumps that ended are joined here, so the list stays short over hours.
            for (auto it = m_pumps.begin(); it != m_pumps.end();) {
                if (it->done->load()) {
                    it->t.join();
                    it = m_pumps.erase(it);
                } else {
                    ++it;
                }
            }
            for (int dir = 0; dir < 2; dir++) {
                auto done = std::make_shared<std::atomic<bool>>(false);
                const bool toClient = dir == 1;
                std::thread t = Named(std::thread([this, link, done, toClient]() mutable {
                    if (toClient) Pump(link->device, link->client, m_mode == kJunk, link);
                    else Pump(link->client, link->device, false, link);
                    link.reset();  // the last pump closes the link's sockets before it says done
                    done->store(true);
                }));
                m_pumps.push_back({std::move(t), done});
            }
        }
    }
    struct Link {
        Link(int c, int d) : client(c), device(d) {}
        ~Link() {
            close(client);
            close(device);
        }
        int client, device;
        std::atomic<int> ended{0};
    };
    void Cut(const std::shared_ptr<Link>& l) {
        shutdown(l->client, SHUT_RDWR);
        shutdown(l->device, SHUT_RDWR);
    }
    void CutAll() {
        std::lock_guard<std::mutex> g(m_mu);
        for (auto& w : m_links)
            if (auto l = w.lock()) Cut(l);
    }
    void DropLoop() {
        while (!m_stop) {
            for (int i = 0; i < 70 && !m_stop; i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_stop) return;
            CutAll();
            drops++;
            std::lock_guard<std::mutex> g(m_mu);
            m_links.erase(std::remove_if(m_links.begin(), m_links.end(), [](auto& w) { return w.expired(); }),
                          m_links.end());
        }
    }
    static bool WriteAll(int fd, const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            p += w;
            n -= (size_t)w;
        }
        return true;
    }
    void Pump(int from, int to, bool junk, std::shared_ptr<Link> link) {
        std::vector<uint8_t> buf(65536), pending;
        // Seeded per link, not by descriptor: a link made again on the same descriptor number
        // would meet the same junk at the same reply (the login's, say) every time.
        static std::atomic<unsigned> links{0};
        std::mt19937 rng(++links * 7919u + 17u);
        for (;;) {
            const ssize_t n = recv(from, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            if (!junk) {
                if (!WriteAll(to, buf.data(), (size_t)n)) break;
                continue;
            }
            // Device packets: a 20-byte head (0xFF first, body length at byte 16) and a body.
            pending.insert(pending.end(), buf.begin(), buf.begin() + n);
            bool ok = true;
            while (ok && pending.size() >= 20) {
                uint32_t body;
                std::memcpy(&body, pending.data() + 16, 4);
                const size_t whole = 20 + (size_t)body;
                if (pending[0] != 0xFF || body > (8u << 20)) {  // not a packet head: pass it as it is
                    ok = WriteAll(to, pending.data(), pending.size());
                    pending.clear();
                    break;
                }
                if (pending.size() < whole) break;
                // Junk before command replies only (media bodies 1412/1422/1426 pass clean): a
                // media link that meets junk drops what it holds, by the protocol's rules, and
                // a download then waits for an end that never comes (see the README).
                uint32_t session;
                uint16_t msgId;
                std::memcpy(&session, pending.data() + 4, 4);
                std::memcpy(&msgId, pending.data() + 14, 2);
                const bool media = msgId == 1412 || msgId == 1422 || msgId == 1426;
                if (session != 0 && !media && rng() % 4 == 0) {
                    static const uint8_t kJunk[] = {0x01, 0x02, 0x00, 0x42, 0x13, 0x37};
                    ok = WriteAll(to, kJunk, 1 + rng() % sizeof kJunk);
                }
                for (size_t off = 0; ok && off < whole;) {
                    const size_t piece = std::min(whole - off, (size_t)(1 + rng() % 1500));
                    ok = WriteAll(to, pending.data() + off, piece);
                    off += piece;
                    if (rng() % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                pending.erase(pending.begin(), pending.begin() + (long)whole);
            }
            if (!ok) break;
        }
        Cut(link);
    }

    int m_devicePort;
    Mode m_mode;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_accept, m_dropper;
    std::mutex m_mu;
    std::vector<std::weak_ptr<Link>> m_links;
    struct PumpThread {
        std::thread t;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<PumpThread> m_pumps;
};

// ---- the client side ----
struct Answer {
    int id = 0, seq = 0, p1 = 0, p2 = 0, sender = 0;
    std::string str;
    std::vector<uint8_t> data;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        if (m->id == 5524) {  // pictures: only counted
            pictures++;
            return;
        }
        if (m->id == 5508 || m->id == 5118) return;  // play information, progress
        Answer a;
        a.id = m->id;
        a.seq = m->seq;
        a.p1 = m->param1;
        a.p2 = m->param2;
        a.sender = m->sender;
        a.str = m->str ? m->str : "";
        if (m->id == 5101 && m->pMsg)
            if (auto* d = dynamic_cast<XData*>(m->pMsg->pObject))
                if (d->data && d->len > 0) a.data.assign(d->data, d->data + d->len);
        answers.push_back(std::move(a));
        if (answers.size() > 256) answers.pop_front();
    }
    std::deque<Answer> answers;
    long pictures = 0;
};

Receiver g_recv;
int g_receiver = 0;
time_t g_runStart = time(nullptr);
int g_seq = 0;
long g_requests = 0, g_answered = 0, g_errors = 0;

bool PumpFor(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        XMainLoop::WaitAndRun(20);
    }
    return true;
}

std::map<std::string, std::pair<long, long>> g_byKind;  // kind -> (asked, answered)
std::string g_kind, g_device;

// Waits for an answer that match() accepts; counts the request and its answer.
// also: a sign other than a message that the request was served (pictures).
bool Request(const std::function<bool(const Answer&)>& match, int ms, Answer* got = nullptr,
             const std::function<bool()>& also = nullptr) {
    g_requests++;
    g_byKind[g_kind].first++;
    bool found = false;
    PumpFor(
        [&] {
            if (also && also()) return found = true;
            for (auto it = g_recv.answers.begin(); it != g_recv.answers.end(); ++it)
                if (match(*it)) {
                    if (got) *got = *it;
                    g_recv.answers.erase(it);
                    found = true;
                    return true;
                }
            return false;
        },
        ms);
    if (found) {
        g_answered++;
        g_byKind[g_kind].second++;
    } else {
        std::printf("no answer: %s on %s\n", g_kind.c_str(), g_device.c_str());
    }
    return found;
}
auto BySeq(int id, int seq) {
    return [id, seq](const Answer& a) { return a.id == id && a.seq == seq; };
}

struct Device {
    std::string name;
    int port = 0;
    int channels = 1;
    std::string id;
};

struct Figures {
    long downloadsOk = 0, downloadsIntact = 0, downloadsFailed = 0;
    long livesWithPictures = 0, lives = 0, playbacks = 0, playbacksWithPictures = 0;
};

// Recordings of the simulated device: 4 s of 25 pictures a second each.
constexpr int kRecordingFrames = 100;

SDBDeviceInfo RecordOf(const Device& d) {
    SDBDeviceInfo rec{};
    std::snprintf(rec.Devmac, sizeof rec.Devmac, "%s", d.id.c_str());
    std::snprintf(rec.Devname, sizeof rec.Devname, "%s", d.name.c_str());
    std::strcpy(rec.loginName, "admin");
    std::strcpy(rec.loginPsw, "pw");
    return rec;
}

// Adds the device to the client, or deletes it; both counted as requests.
void AddDevice(const Device& d) {
    SDBDeviceInfo rec = RecordOf(d);
    const int seq = ++g_seq;
    g_kind = "add device";
    TESK_SysAdd_Device(g_receiver, &rec, "", "", seq);
    Request([seq](const Answer& a) { return a.seq == seq; }, 15000);
}
void DeleteDevice(const Device& d) {
    const int seq = ++g_seq;
    g_kind = "delete device";
    TESK_SysDeleteDev(g_receiver, d.id.c_str(), "", "", seq);
    Request([seq](const Answer& a) { return a.seq == seq; }, 15000);
}

void Cycle(Device& d, int cycle, const std::string& folder, Figures& fig) {
    const char* id = d.id.c_str();
    g_device = d.name;
    // Live video, decoded: pictures reach the receiver as 5524.
    {
        const int seq = ++g_seq;
        const long before = g_recv.pictures;
        g_kind = "live start";
        const int player = TESK_MediaStartRealPlay(g_receiver, id, cycle % d.channels, 0, nullptr, seq);
        Answer a;
        Request(BySeq(5501, seq), 15000, &a);
        fig.lives++;
        if (PumpFor([&] { return g_recv.pictures - before >= 10; }, 6000)) fig.livesWithPictures++;
        else std::printf("live view on %s: fewer than 10 pictures in 6 s\n", d.name.c_str());
        TESK_MediaStop(player, 0);
    }
    {
        const int seq = ++g_seq;
        g_kind = "PTZ";
        TESK_DevPTZControl(g_receiver, id, 0, 0, 0, 4, seq);
        // The network layer's reply carries the receiver id in place of the sequence.
        Request([](const Answer& a) { return a.id == 11017; }, 15000);
    }
    {
        const int seq = ++g_seq;
        g_kind = "SystemInfo";
        TESK_DevGetConfigJson(g_receiver, id, "SystemInfo", 4096, -1, 15000, seq);
        Answer a;
        if (Request(BySeq(5128, seq), 20000, &a) && a.p1 < 0) g_errors++;
    }
    std::vector<H264_DVR_FILE_DATA> files;
    {
        H264_DVR_FINDINFO q;
        std::memset(&q, 0, sizeof q);
        // The day the devices made their recordings (they start with the run), also after midnight.
        struct tm lt;
        localtime_r(&g_runStart, &lt);
        q.nChannelN0 = 0;
        q.startTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 0, 0, 0};
        q.endTime = {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, 23, 59, 59};
        const int seq = ++g_seq;
        g_kind = "record search";
        TESK_DevFindFileByTime(g_receiver, id, &q, 64, 10000, seq);
        Answer a;
        if (Request(BySeq(5101, seq), 20000, &a)) {
            if (a.p1 < 0) g_errors++;
            const size_t n = a.data.size() / sizeof(H264_DVR_FILE_DATA);
            for (size_t i = 0; i < n && (int)i < std::max(a.p1, 0); i++) {
                H264_DVR_FILE_DATA f;
                std::memcpy(&f, a.data.data() + i * sizeof f, sizeof f);
                files.push_back(f);
            }
        }
    }
    if (!files.empty()) {
        const std::string path = folder + "/" + d.name + "_" + std::to_string(cycle) + ".mp4";
        const int seq = ++g_seq;
        g_kind = "download";
        TESK_DevDownloadByFile(g_receiver, id, &files[(size_t)cycle % files.size()], path.c_str(), seq);
        Answer a;
        const bool answered = Request(
            // A transfer that stops receiving ends a minute after its last piece.
            [seq](const Answer& x) { return x.seq == seq && (x.id == 5117 || (x.id == 5116 && x.p1 < 0)); }, 90000,
            &a);
        if (answered && a.id == 5117 && a.p1 == 1) {
            fig.downloadsOk++;
            if (VideoPackets(path) == kRecordingFrames) fig.downloadsIntact++;
            else std::printf("download %s reported complete but holds %d of %d pictures\n", path.c_str(),
                             VideoPackets(path), kRecordingFrames);
            // Playback of the download.
            const int pseq = ++g_seq;
            const long before = g_recv.pictures;
            g_kind = "local playback";
            const int player = TESK_MediaPlayLocalFile(g_receiver, path.c_str(), nullptr, pseq);
            // An MP4 file's reader answers the open only when it fails: pictures are the answer.
            Request([&](const Answer& x) { return x.id == 5501 && (x.seq == pseq || x.sender == player); }, 10000,
                    nullptr, [&] { return g_recv.pictures - before >= 10; });
            fig.playbacks++;
            if (PumpFor([&] { return g_recv.pictures - before >= 10; }, 6000)) fig.playbacksWithPictures++;
            TESK_MediaStop(player, 0);
        } else if (answered) {
            fig.downloadsFailed++;  // ended with an error: a link cut under it, said so
        }
        std::remove(path.c_str());
        std::remove((path + ".part").c_str());
    }
    if (cycle % 3 == 2) {
        DeleteDevice(d);
        AddDevice(d);
    }
}

// How long a quiet point waits for the client to let go of the deleted devices: a finished
// download's link is released 60 s after its end.
constexpr int kQuietSettleMs = 65000;
// Runs this long (seconds) or longer have quiet points and judge memory by their slope.
constexpr double kLongRun = 600;

// A quiet point: every device deleted, the client given the time to let go of them, the
// allocator trimmed (as the client itself does once a minute; done here so that every quiet
// point finds the allocator in the same state), RSS and heap in use sampled, the devices added
// again. Between quiet points the memory swings by megabytes with the work in hand (pictures
// in flight, links coming back, downloads lingering); at quiet points only what the client
// keeps is left.
void QuietPoint(const std::vector<Device>& devices, double* rss, double* heap) {
    g_device = "every device";
    for (const auto& d : devices) DeleteDevice(d);
    PumpFor([] { return false; }, kQuietSettleMs);
#if !defined(XS_SOAK_SANITIZER) && defined(__GLIBC__)
    malloc_trim(0);
#endif
    *rss = RssMb();
    *heap = HeapMb();
    for (const auto& d : devices) AddDevice(d);
}

// A series of samples whose room is taken (and touched) before the run: a vector that grows
// as the run goes would be part of the growth the run measures.
class Series {
public:
    explicit Series(size_t room) : m_v(room) {}
    void push_back(const std::pair<double, double>& s) {
        if (m_n < m_v.size()) m_v[m_n] = s;
        else m_v.push_back(s);
        m_n++;
    }
    size_t size() const { return m_n; }
    bool empty() const { return m_n == 0; }
    const std::pair<double, double>& operator[](size_t i) const { return m_v[i]; }
    const std::pair<double, double>& back() const { return m_v[m_n - 1]; }
    const std::pair<double, double>* begin() const { return m_v.data(); }
    const std::pair<double, double>* end() const { return m_v.data() + m_n; }

private:
    std::vector<std::pair<double, double>> m_v;
    size_t m_n = 0;
};

bench::Report g_report;
constexpr size_t kSamplesToJudge = 8;
void Verdict(const char* what, bool pass) { g_report.Check(what, pass); }

} // namespace

int main(int argc, char** argv) {
    double minutes = 1;
    [[maybe_unused]] double profileEvery = 0;  // heap profiles are taken in sanitizer builds only
    double quietEvery = -1;  // seconds of work between quiet points; by default from the run's length
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::max(0.1, std::atof(argv[i + 1]));
        if (std::strcmp(argv[i], "--seconds") == 0) minutes = std::max(6.0, std::atof(argv[i + 1])) / 60.0;
        if (std::strcmp(argv[i], "--heap-profile") == 0) profileEvery = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--quiet-every") == 0) quietEvery = std::max(10.0, std::atof(argv[i + 1]));
    }
    av_log_set_level(AV_LOG_QUIET);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int fdsBefore = Descriptors();
    const int threadsBefore = Threads();

    // Devices first: their processes and the relays are not the client's.
    DeviceProcess plain({}), dropping({}), junky({}), four({"--channels", "4"});
    if (!plain.ready || !dropping.ready || !junky.ready || !four.ready) {
        g_report.Fail("bench_soak", "a simulated device did not start");
        return g_report.Finish("bench_soak");
    }
    auto dropRelay = std::make_unique<Relay>(dropping.port, Relay::kDrops);
    auto junkRelay = std::make_unique<Relay>(junky.port, Relay::kJunk);
    std::vector<Device> devices = {{"drops", dropRelay->port, 1, ""},
                                   {"junk", junkRelay->port, 1, ""},
                                   {"plain", plain.port, 1, ""},
                                   {"four", four.port, 4, ""}};
    for (auto& d : devices) d.id = "127.0.0.1:" + std::to_string(d.port);
    const int fdsPeers = Descriptors();
    const std::set<std::string> tablePeers = DescriptorTable();
    const int threadsPeers = Threads();

    char folder[] = "/tmp/bench_soak_XXXXXX";
    if (!mkdtemp(folder)) {
        g_report.Fail("bench_soak", "no temporary configuration folder");
        return g_report.Finish("bench_soak");
    }
    CDeviceSettings::Instance().Set("PeriodicLanSearch", "0");
    MNetSDK::SP2PServerSettings p2p;
    p2p.natEnabled = false;
    MNetSDK::SetP2PServerSettings(p2p);
    SInitParam init{};
    init.appType = 4;
    std::strcpy(init.language, "en");
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    g_receiver = TESK_RegisterReceiver(&g_recv);
    TESK_SetTeskStrAttr(ETESK_ATTR_CONFIG_PATH, (std::string(folder) + "/APPConfigs").c_str());
    TESK_SysInitLocalServer((std::string(folder) + "/LocalDB.db").c_str());
    for (auto& d : devices) AddDevice(d);

    Figures fig;
    const double total = minutes * 60;
    // One sample per device turn; a turn takes at least 0.4 s (ten pictures at 25 a second), and
    // a run lasts at most three times its time.
    const size_t room = (size_t)(3 * total / 0.4) + 64;
    Series rss(room), fds(room), heap(room);
    // Quiet points: some twenty in an hour's run (two minutes of work, a minute of quiet), at
    // least every 30 s of work in a shorter one; a run under ten minutes has none.
    if (quietEvery < 0) quietEvery = std::min(120.0, std::max(30.0, total / 24));
    Series quietRss(room), quietHeap(room);
    const auto t0 = Clock::now();
    int cycle = 0;
    double lastReport = 0, workSinceQuiet = 0;
    [[maybe_unused]] double lastProfile = 0;
    // The verdicts need samples in the second half; on a loaded machine a device's turn can take
    // long, so the run goes on (up to three times its time) until the second half holds eight.
    auto secondHalfSamples = [&rss](double now) {
        size_t n = 0;
        for (const auto& r : rss) n += r.first >= now / 2;
        return n;
    };
    for (;;) {
        const double now = Seconds(t0, Clock::now());
        if (now >= total && (secondHalfSamples(now) >= kSamplesToJudge || now >= 3 * total)) break;
        const double cycleStart = Seconds(t0, Clock::now());
        for (auto& d : devices) {
            Cycle(d, cycle, folder, fig);
            // Sampled after every device's turn: players stopped, its download over.
            const double t = Seconds(t0, Clock::now());
            rss.push_back({t, RssMb()});
            heap.push_back({t, HeapMb()});
            fds.push_back({t, (double)Descriptors()});
#if defined(XS_SOAK_ASAN)
            // Live allocations by call stack, to stderr: stacks whose bytes keep growing from one
            // profile to the next are what the client keeps.
            if (profileEvery > 0 && t - lastProfile >= profileEvery) {
                lastProfile = t;
                std::fprintf(stderr, "=== heap profile at %.0f s\n", t);
                __sanitizer_print_memory_profile(100, 100000);
            }
#endif
            if (t - lastReport >= 30) {
                lastReport = t;
                const AllocatorHeld held = Held();
                std::printf("%6.0f s: cycle %d, RSS %.1f MB, heap %.1f MB (free held %.1f MB in %d arenas), %d "
                            "descriptors, %d threads, %ld/%ld answered\n",
                            t, cycle, rss.back().second, heap.back().second, held.freeMb, held.arenas,
                            (int)fds.back().second, Threads(), g_answered, g_requests);
            }
        }
        cycle++;
        workSinceQuiet += Seconds(t0, Clock::now()) - cycleStart;
        if (total >= kLongRun && workSinceQuiet >= quietEvery && Seconds(t0, Clock::now()) + kQuietSettleMs / 1000.0 < total) {
            workSinceQuiet = 0;
            double r = 0, h = 0;
            QuietPoint(devices, &r, &h);
            const double t = Seconds(t0, Clock::now());
            quietRss.push_back({t, r});
            quietHeap.push_back({t, h});
            std::printf("%6.0f s: quiet point (every device deleted, %d s after): RSS %.2f MB, heap %.2f MB\n", t,
                        kQuietSettleMs / 1000, r, h);
        }
    }
    const double elapsed = Seconds(t0, Clock::now());
    std::vector<std::pair<double, double>> rss2, fds2, heap2;
    for (size_t i = 0; i < rss.size(); i++)
        if (rss[i].first >= elapsed / 2) {
            rss2.push_back({rss[i].first / 3600.0, rss[i].second});
            fds2.push_back({fds[i].first / 3600.0, fds[i].second});
            heap2.push_back({heap[i].first / 3600.0, heap[i].second});
        }
    const double rssSlope = Slope(rss2), fdSlope = Slope(fds2), heapSlope = Slope(heap2);
    const double rssGrowth = rss2.empty() ? 0 : rss2.back().second - rss2.front().second;
    const double heapGrowth = heap2.empty() ? 0 : heap2.back().second - heap2.front().second;

    TESK_UnRegisterReceiver(g_receiver);
    TESK_UnInit(1);
    XMainLoop::RunPending();
    // The relays close their ends of the client's links only once they see the client's close:
    // give them a moment, so their sockets and threads are not counted as the client's.
    for (int i = 0; i < 50 && !(dropRelay->Idle() && junkRelay->Idle()); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fdsAfter = Descriptors();
    const std::set<std::string> tableAfter = DescriptorTable();
    std::vector<std::string> threadNames;
    const int threadsAfter = Threads(&threadNames);
    const double rssAfter = RssMb();

    std::printf("soak: %.1f minutes, %d cycles on %zu devices, %d link drops, RSS %.1f MB at the end (%.1f after "
                "TESK_UnInit)\n",
                elapsed / 60, cycle, devices.size(), dropRelay->drops.load(), rss.empty() ? 0 : rss.back().second,
                rssAfter);
    std::printf("live views with pictures %ld of %ld; playbacks of downloads with pictures %ld of %ld; answers with "
                "an error %ld\n",
                fig.livesWithPictures, fig.lives, fig.playbacksWithPictures, fig.playbacks, g_errors);
    for (auto& k : g_byKind) std::printf("  %-15s %ld of %ld answered\n", k.first.c_str(), k.second.second, k.second.first);
    std::printf("requests answered %ld of %ld (goal: all): ", g_answered, g_requests);
    Verdict("answers", g_answered == g_requests && g_requests > 0);
    std::printf("downloads reported complete %ld, intact %ld, ended with an error %ld (goal: every complete one "
                "intact): ",
                fig.downloadsOk, fig.downloadsIntact, fig.downloadsFailed);
    Verdict("downloads", fig.downloadsIntact == fig.downloadsOk && fig.downloadsOk > 0);
    // A long run is judged by the memory at its quiet points after the warm-up (its first
    // third: the heap in use still creeps up over the first ten minutes or so, as caches and
    // pools reach their working size). Over a short run the slope is mostly noise and
    // warm-up (download sessions linger 60 s with their buffers, one per device): judged there
    // by the growth of the second half instead (at most 4 MB). In a sanitizer build the RSS
    // holds the sanitizer's quarantine of freed blocks: the heap in use is judged instead.
    const bool longRun = total >= kLongRun;
    const double warmUp = elapsed / 3;
    std::vector<std::pair<double, double>> quietRss2, quietHeap2;
    for (size_t i = 0; i < quietRss.size(); i++)
        if (quietRss[i].first >= warmUp) {
            quietRss2.push_back({quietRss[i].first / 3600.0, quietRss[i].second});
            quietHeap2.push_back({quietHeap[i].first / 3600.0, quietHeap[i].second});
        }
    // A short run that a loaded machine kept from sampling its second half enough cannot tell
    // growth from the links coming back: its memory and descriptor figures are printed, not judged.
    const bool judged = rss2.size() >= kSamplesToJudge || longRun;
    auto Growth = [&judged](const char* what, bool pass) {
        if (judged) return Verdict(what, pass);
        std::printf("%s: NOT JUDGED (fewer than %zu samples in the second half: the machine was too loaded)\n",
                    what, kSamplesToJudge);
    };
    const double growth = kSanitizer ? heapGrowth : rssGrowth;
    std::printf("over the second half, all samples (they move with the work in hand): RSS slope %.2f MB per hour "
                "(growth %.2f MB), heap in use slope %.2f MB per hour (growth %.2f MB)\n",
                rssSlope, rssGrowth, heapSlope, heapGrowth);
    constexpr size_t kQuietToJudge = 4;
    if (longRun) {
        // Judged by the median of the pairwise slopes over every quiet point after the warm-up:
        // the floor compares two single points, and one quiet point that the allocator happened
        // to leave lower than the rest tips it (by megabytes when the client let glibc keep two
        // arenas), while the heap in use stays flat; the floor is printed as information.
        const double quietRssSlope = MedianSlope(quietRss2), quietHeapSlope = MedianSlope(quietHeap2);
        std::printf("quiet points after the warm-up (%.0f s): %zu;", warmUp, quietRss2.size());
        for (size_t i = 0; i < quietRss2.size(); i++)
            std::printf(" [%.0f s %.2f %.2f]", quietRss2[i].first * 3600, quietRss2[i].second, quietHeap2[i].second);
        std::printf(" (s, RSS MB, heap MB)\n");
        const double slope = kSanitizer ? quietHeapSlope : quietRssSlope;
        std::printf("floor slope at quiet points (the lowest of the later half against the lowest of the earlier): "
                    "RSS %.2f MB per hour, heap in use %.2f\n",
                    FloorSlope(quietRss2), FloorSlope(quietHeap2));
        std::printf("%s at quiet points: median of the pairwise slopes %.2f MB per hour (heap in use %.2f) (goal: <= 0.5 "
                    "MB per hour): ",
                    kSanitizer ? "heap in use" : "RSS", slope, quietHeapSlope);
        if (quietRss2.size() >= kQuietToJudge) Verdict("memory", slope <= 0.5);
        else g_report.Fail("memory", "fewer than " + std::to_string(kQuietToJudge) + " quiet points after the warm-up");
    } else {
        std::printf("%s growth over the second half %.2f MB (goal: runs under 10 minutes: <= 4 MB): ",
                    kSanitizer ? "heap in use" : "RSS", growth);
        Growth("memory", rss2.size() >= 4 && growth <= 4.0);
    }
    // Links cut every 7 s come back at their own pace and download sessions linger 60 s after
    // a download (a command and a media link per device): the count moves by several either
    // way. A short run compares the means of the two quarters of the second half, allowing
    // those lingering links (two per device).
    double early = 0, late = 0;
    for (size_t i = 0; i < fds2.size(); i++) (i < fds2.size() / 2 ? early : late) += fds2[i].second;
    const bool enough = fds2.size() >= 4;
    if (enough) {
        early /= (double)(fds2.size() / 2);
        late /= (double)(fds2.size() - fds2.size() / 2);
    }
    std::printf("descriptor slope over the second half %.2f per hour, mean %.1f then %.1f (goal: <= 10 per hour%s): ",
                fdSlope, early, late, longRun ? "" : "; runs under 10 minutes: later mean <= earlier + 2 per device");
    Growth("descriptors", enough && (longRun ? fdSlope <= 10.0 : late <= early + 2.0 * (double)devices.size()));
    if (g_report.Failed() || !judged) {
        std::printf("second-half samples (s, RSS MB, heap MB, descriptors):");
        for (size_t i = 0; i < rss2.size(); i++)
            std::printf(" [%.0f %.1f %.1f %.0f]", rss2[i].first * 3600, rss2[i].second, heap2[i].second, fds2[i].second);
        std::printf("\n");
    }
    std::printf("after TESK_UnInit: %d descriptors, %d threads; before TESK_Init %d, %d (goal: none left open, threads equal): ", fdsAfter,
                threadsAfter, fdsPeers, threadsPeers);
    // A descriptor the client left open fails it; one open before that has gone (a peer's
    // passing socket) is only shown.
    int leftOpen = 0;
    for (const auto& e : tableAfter)
        if (!tablePeers.count(e)) {
            std::printf("  open after, not before: %s\n", e.c_str());
            leftOpen++;
        }
    for (const auto& e : tablePeers)
        if (!tableAfter.count(e)) std::printf("  open before, not after: %s\n", e.c_str());
    if (threadsAfter != threadsPeers) {
        std::printf("  threads after:");
        for (const auto& t : threadNames) std::printf(" \"%s\"", t.c_str());
        std::printf("\n");
    }
    Verdict("shut-down", leftOpen == 0 && threadsAfter == threadsPeers);
    (void)fdsBefore;
    (void)threadsBefore;

    dropRelay.reset();
    junkRelay.reset();
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return g_report.Finish("bench_soak");
}
