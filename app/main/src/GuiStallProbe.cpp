/*
 * Measures how long the GUI thread takes to answer an event and writes the times to a report when
 * the application ends. A watcher thread posts one Beat at a time to the GUI thread; its event()
 * calls answered(), which records the delay and wakes the watcher for the next one. While an
 * answer is late, the watcher can also signal the GUI thread to take its own stack. The two
 * threads share their state under m_mu, and the stack travels through static storage guarded by an
 * atomic flag. The probe exists only if TESK_STALL_REPORT names a file.
 */
#include "main/GuiStallProbe.h"
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSaveFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <execinfo.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A beat is posted this long after the last one was answered.
constexpr milliseconds kGap(1);
// Answers later than this are kept one by one (with their stacks), not only as a time.
constexpr milliseconds kKeepStall(20);
// While an answer is late the GUI thread's stack is sampled from this age on, every kStackEvery.
constexpr milliseconds kFirstStack(15);
constexpr milliseconds kStackEvery(10);
constexpr int kMaxStacksPerStall = 60;
constexpr int kMaxFrames = 48;

// The GUI thread's stack, written by the signal handler on that thread.
void* g_frames[kMaxFrames];
std::atomic<int> g_depth{0};
std::atomic<bool> g_stackTaken{false};
// Runs as a signal handler, so it takes no lock and touches only static storage. The release store
// comes last: a reader that sees g_stackTaken true with acquire also sees the depth and the
// frames.
void TakeStack(int) {
    g_depth.store(backtrace(g_frames, kMaxFrames), std::memory_order_relaxed);
    g_stackTaken.store(true, std::memory_order_release);
}

struct Stall {
    qint64 atMs;      // since the probe started
    qint64 us;        // how long the answer took
    // Index into m_places.
    int place;
    std::vector<std::vector<void*>> stacks;
};

class Probe;
Probe* g_probe = nullptr;

// Belongs to the GUI thread, so a posted beat is handled only when that thread's event loop gets
// to it; that wait is the measured time.
class Beat : public QObject {
public:
    explicit Beat(Probe* p) : m_probe(p) {}
    bool event(QEvent* e) override;
    static QEvent::Type type() {
        // Both threads call this; initialising a function's static is thread-safe and registers
        // the type once.
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }

private:
    Probe* m_probe;
};

class Probe {
public:
    // Has to run on the GUI thread: pthread_self() picks the thread to sample, and the Beat takes
    // its thread from here. The watcher starts last, once the signal handler and the beat it uses
    // are ready.
    Probe(QString file, bool stacks) : m_file(std::move(file)), m_stacks(stacks), m_start(Clock::now()) {
        m_places.push_back("start-up");
        m_gui = pthread_self();
        if (m_stacks) {
            // The first backtrace loads the unwinder: never inside the signal handler.
            void* warm[2];
            backtrace(warm, 2);
            struct sigaction sa = {};
            sa.sa_handler = TakeStack;
            sa.sa_flags = SA_RESTART;
            sigemptyset(&sa.sa_mask);
            sigaction(Signal(), &sa, nullptr);
        }
        m_beat = new Beat(this);
        m_watcher = std::thread([this] { watch(); });
    }

    void setPlace(const QString& place) {
        const std::string s = place.toStdString();
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_placeIndex.find(s);
        if (it == m_placeIndex.end()) {
            it = m_placeIndex.emplace(s, int(m_places.size())).first;
            m_places.push_back(s);
        }
        m_place = it->second;
    }

    void answered() {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_outstanding) return;
        const qint64 us = std::chrono::duration_cast<microseconds>(now - m_sentAt).count();
        m_samples.push_back({us, m_sentPlace});
        // A 12 ms answer leaves only a sample. One of 40 ms is a stall as well, with stacks due at
        // 15, 25 and 35 ms.
        if (now - m_sentAt >= kKeepStall)
            m_stalls.push_back({std::chrono::duration_cast<milliseconds>(m_sentAt - m_start).count(), us, m_sentPlace,
                                std::move(m_pending)});
        // An answer after 17 ms may have a stack and still be too short to keep; without this the
        // stack would be counted to the next beat.
        m_pending.clear();
        m_outstanding = false;
        m_cv.notify_all();
    }

    // On the GUI thread as its loop ends: stops the watcher and writes the file.
    void finish() {
        {
            std::lock_guard<std::mutex> lock(m_mu);
            if (m_stopped) return;
            m_stopped = true;
            m_cv.notify_all();
        }
        // Joined with m_mu released, since the watcher needs it to leave its waits. From here on
        // no other thread changes the samples, so write() reads them without the lock.
        m_watcher.join();
        // Deleting a QObject also removes the events still posted to it, so an unanswered beat
        // cannot reach the probe later.
        delete m_beat;
        m_beat = nullptr;
        write();
    }

private:
    static int Signal() { return SIGRTMIN + 6; }

    void watch() {
        std::unique_lock<std::mutex> lock(m_mu);
        while (!m_stopped) {
            m_outstanding = true;
            m_sentAt = Clock::now();
            // Fixed at posting: a delay that starts in one place and ends after setPlace() is
            // charged to the first.
            m_sentPlace = m_place;
            QCoreApplication::postEvent(m_beat, new QEvent(Beat::type()));
            Clock::time_point nextStack = m_sentAt + kFirstStack;
            while (m_outstanding && !m_stopped) {
                if (m_stacks && Clock::now() >= nextStack) {
                    // Sampling can take about 100 ms, and answered() needs m_mu on the GUI thread:
                    // with the lock kept, the probe itself would hold up the thread it measures.
                    lock.unlock();
                    std::vector<void*> stack = sampleStack();
                    lock.lock();
                    // The answer may have come while the lock was open, and the stack is then
                    // dropped. At one stack every 10 ms the limit is reached after about 0.6 s of
                    // a stall.
                    if (m_outstanding && !stack.empty() && int(m_pending.size()) < kMaxStacksPerStall)
                        m_pending.push_back(std::move(stack));
                    // Counted from the planned time, not from now, so after a slow sample the next
                    // one may be due at once.
                    nextStack += kStackEvery;
                    continue;
                }
                m_cv.wait_until(lock, m_stacks ? nextStack : Clock::now() + milliseconds(500),
                                [this] { return !m_outstanding || m_stopped; });
            }
            m_cv.wait_for(lock, kGap, [this] { return m_stopped; });
        }
    }

    std::vector<void*> sampleStack() {
        g_stackTaken.store(false);
        if (pthread_kill(m_gui, Signal()) != 0) return {};
        // 200 rounds of 500 microseconds bound the wait, so a signal that is not handled in time
        // costs one sample and does not block the watcher.
        for (int i = 0; i < 200 && !g_stackTaken.load(std::memory_order_acquire); ++i)
            std::this_thread::sleep_for(microseconds(500));
        if (!g_stackTaken.load(std::memory_order_acquire)) return {};
        const int n = g_depth.load(std::memory_order_relaxed);
        // Frame 0 is the handler, 1 the signal trampoline.
        return n > 2 ? std::vector<void*>(g_frames + 2, g_frames + n) : std::vector<void*>();
    }

    // "function (module)" for each frame, through addr2line for the modules' own symbols.
    QHash<void*, QString> symbolize() const {
        QHash<void*, QString> out;
        std::map<std::string, std::vector<std::pair<void*, quintptr>>> byModule;
        for (const Stall& s : m_stalls)
            for (const auto& stack : s.stacks)
                for (void* f : stack) {
                    if (out.contains(f)) continue;
                    Dl_info info = {};
                    if (!dladdr(f, &info) || !info.dli_fname) {
                        out.insert(f, QStringLiteral("?"));
                        continue;
                    }
                    // The return address points after the call: look up the call itself.
                    const quintptr off = quintptr(f) - quintptr(info.dli_fbase) - 1;
                    // A stand-by name that stays if addr2line is missing, runs out of time or
                    // knows no function for the address. It also marks the frame as seen, so each
                    // address is looked up once.
                    out.insert(f, QStringLiteral("? (%1)").arg(QString::fromLocal8Bit(info.dli_fname).section(u'/', -1)));
                    byModule[info.dli_fname].push_back({f, off});
                }
        for (const auto& [module, frames] : byModule) {
            QStringList args{QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-e"), QString::fromLocal8Bit(module.c_str())};
            for (const auto& fr : frames) args << QStringLiteral("0x%1").arg(fr.second, 0, 16);
            QProcess a2l;
            a2l.start(QStringLiteral("addr2line"), args);
            if (!a2l.waitForFinished(60000)) continue;
            const QStringList lines = QString::fromLocal8Bit(a2l.readAllStandardOutput()).split(u'\n');
            const QString mod = QString::fromLocal8Bit(module.c_str()).section(u'/', -1);
            // With -f, addr2line prints two lines for an address, the function and then its source
            // position: the name for frames[3] is lines[6].
            for (size_t i = 0; i < frames.size() && int(2 * i) < lines.size(); ++i) {
                const QString fn = lines[int(2 * i)];
                if (fn != QLatin1String("??")) out.insert(frames[i].first, QStringLiteral("%1 (%2)").arg(fn, mod));
            }
        }
        return out;
    }

    void write() {
        // QSaveFile puts the report under its name only at commit(), so a half-written one does
        // not replace an earlier report.
        QSaveFile f(m_file);
        if (!f.open(QIODevice::WriteOnly)) return;
        const QHash<void*, QString> names = symbolize();
        // One record a line: "place" has index and name, "beat" has microseconds and place index,
        // "stall" has microseconds, place index and milliseconds since the start. A stall's stacks
        // follow it, innermost frame first.
        QByteArray text;
        for (size_t i = 0; i < m_places.size(); ++i) text += "place " + QByteArray::number(qulonglong(i)) + ' ' + QByteArray::fromStdString(m_places[i]) + '\n';
        for (const auto& [us, place] : m_samples) text += "beat " + QByteArray::number(us) + ' ' + QByteArray::number(place) + '\n';
        for (const Stall& s : m_stalls) {
            text += "stall " + QByteArray::number(s.us) + ' ' + QByteArray::number(s.place) + ' ' + QByteArray::number(s.atMs) + '\n';
            for (const auto& stack : s.stacks) {
                text += "stack\n";
                for (void* fr : stack) text += "  " + names.value(fr, QStringLiteral("?")).toUtf8() + '\n';
            }
        }
        f.write(text);
        f.commit();
    }

    const QString m_file;
    const bool m_stacks;
    const Clock::time_point m_start;
    pthread_t m_gui;
    Beat* m_beat = nullptr;
    std::thread m_watcher;

    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_stopped = false;
    bool m_outstanding = false;
    Clock::time_point m_sentAt;
    int m_place = 0;
    int m_sentPlace = 0;
    std::vector<std::string> m_places;
    // Matches the entry the constructor puts at m_places[0]; the map and the vector have to stay
    // in step.
    std::map<std::string, int> m_placeIndex{{"start-up", 0}};
    std::vector<std::pair<qint64, int>> m_samples;
    std::vector<Stall> m_stalls;
    std::vector<std::vector<void*>> m_pending;
};

bool Beat::event(QEvent* e) {
    if (e->type() != type()) return QObject::event(e);
    m_probe->answered();
    return true;
}

void FinishProbe() {
    if (!g_probe) return;
    g_probe->finish();
    delete g_probe;
    g_probe = nullptr;
}

// As the application object is made, so the start-up is measured too.
void StartFromEnvironment() {
    const QString file = qEnvironmentVariable("TESK_STALL_REPORT");
    if (file.isEmpty() || g_probe) return;
    g_probe = new Probe(file, qEnvironmentVariable("TESK_STALL_STACKS") == QLatin1String("1"));
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { FinishProbe(); });
    // Covers an end without aboutToQuit. When both come, the second call finds g_probe null and
    // returns.
    qAddPostRoutine(FinishProbe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartFromEnvironment)

namespace GuiStallProbe {

void setPlace(const QString& place) {
    if (g_probe) g_probe->setPlace(place);
}

bool running() { return g_probe != nullptr; }

}  // namespace GuiStallProbe
