/*
 * Runs delayed callbacks through a replaceable host: Qt timers by default, or a manual clock that
 * moves only when advance is called. UiTimer builds single and repeating timers on top by asking
 * the host for one shot at a time. In it m_id is the pending shot, 0 for none, and m_valid tells
 * whether the timer may still fire.
 */
#include "shell/UiTimer.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

namespace {
ITimerHost* g_host = nullptr;
QtTimerHost& DefaultHost() {
    // The host is never deleted, so timers destroyed during exit can still cancel through it.
    static QtTimerHost* h = new QtTimerHost();
    return *h;
}
} // namespace

ITimerHost* TimerHost() { return g_host ? g_host : &DefaultHost(); }
void SetTimerHost(ITimerHost* host) { g_host = host; }

void RunAfter(int64_t delayMs, QObject* ctx, std::function<void()> fn) {
    QPointer<QObject> guard(ctx);
    TimerHost()->start(delayMs, [guard, fn = std::move(fn)] {
        // The callback is dropped when ctx has been destroyed meanwhile, and also when ctx was
        // null from the start.
        if (guard) fn();
    });
}

int64_t QtTimerHost::nowMs() {
    static QElapsedTimer t = [] { QElapsedTimer e; e.start(); return e; }();
    return t.elapsed();
}

int64_t QtTimerHost::wallMs() { return QDateTime::currentMSecsSinceEpoch(); }

QDateTime UiNow() { return QDateTime::fromMSecsSinceEpoch(TimerHost()->wallMs()); }

int QtTimerHost::start(int64_t delayMs, std::function<void()> fn) {
    int id = m_next++;
    auto* t = new QTimer();
    t->setSingleShot(true);
    m_live[id] = t;
    QObject::connect(t, &QTimer::timeout, [this, id, t, fn = std::move(fn)] {
        // The entry goes before the callback runs, so cancelling this id from inside fn does
        // nothing. The timer is deleted later because its own signal is still being delivered.
        m_live.erase(id);
        t->deleteLater();
        fn();
    });
    t->start((int)std::max<int64_t>(0, std::min<int64_t>(delayMs, INT32_MAX)));
    return id;
}

void QtTimerHost::cancel(int id) {
    auto it = m_live.find(id);
    if (it == m_live.end()) return;
    it->second->deleteLater();
    static_cast<QTimer*>(it->second)->stop();
    m_live.erase(it);
}

int ManualTimerHost::start(int64_t delayMs, std::function<void()> fn) {
    int id = m_next++;
    int64_t when = m_now + std::max<int64_t>(0, delayMs);
    // Ordering by time and then id runs callbacks due at the same moment in the order they were
    // started.
    m_due.emplace(std::make_pair(when, id), std::move(fn));
    m_when[id] = when;
    return id;
}

void ManualTimerHost::cancel(int id) {
    auto it = m_when.find(id);
    if (it == m_when.end()) return;
    m_due.erase({it->second, id});
    m_when.erase(it);
}

void ManualTimerHost::advance(int64_t ms) {
    int64_t end = m_now + ms;
    // The earliest entry is looked up anew each round, so a timer started by a callback also runs
    // if it falls due within the span. With a 10 ms repeating timer, advance(30) from its start
    // fires at 10, 20 and 30.
    while (!m_due.empty() && m_due.begin()->first.first <= end) {
        auto it = m_due.begin();
        m_now = std::max(m_now, it->first.first);
        auto fn = std::move(it->second);
        m_when.erase(it->first.second);
        m_due.erase(it);
        fn();
    }
    m_now = end;
}

UiTimer::UiTimer(int64_t intervalMs, bool repeats, std::function<void()> fn)
    : m_interval(std::max<int64_t>(1, intervalMs)), m_repeats(repeats), m_fn(std::move(fn)),
      m_alive(std::make_shared<bool>(true)) {
    schedule(m_interval);
}

UiTimer::~UiTimer() {
    *m_alive = false;
    invalidate();
}

void UiTimer::schedule(int64_t delayMs) {
    if (m_id) TimerHost()->cancel(m_id);
    std::weak_ptr<bool> alive = m_alive;
    // The flag protects against a shot that cancel did not reach, for instance one left on a host
    // that has since been replaced; it must be checked before this is touched.
    m_id = TimerHost()->start(delayMs, [this, alive] {
        auto a = alive.lock();
        if (a && *a) fire();
    });
}

void UiTimer::fire() {
    m_id = 0;
    if (!m_valid) return;
    // The next shot is set before the callback runs, so the callback can still pause or invalidate
    // the timer.
    if (m_repeats) schedule(m_interval);
    else m_valid = false;
    auto fn = m_fn; // the callback may destroy this timer
    fn();
}

void UiTimer::invalidate() {
    m_valid = false;
    if (m_id) TimerHost()->cancel(m_id);
    m_id = 0;
}

// Leaves m_valid set, unlike invalidate, so the timer can be resumed.
void UiTimer::pauseTimer() {
    if (!m_valid) return;
    if (m_id) TimerHost()->cancel(m_id);
    m_id = 0;
}

void UiTimer::resumeTimer() {
    // Fires on the host's next turn, not after the rest of the interrupted interval; a repeating
    // timer then goes on at its usual interval.
    if (m_valid) schedule(0);
}

void UiTimer::resumeTimerAfterTimeInterval(double seconds) {
    if (m_valid) schedule((int64_t)(seconds * 1000.0));
}
