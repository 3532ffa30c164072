#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

// Screens read time and start timers only through this host, so countdowns and delays run
// on QTimer in the application and in virtual time in tests.
class ITimerHost {
public:
    virtual ~ITimerHost() {}
    virtual int64_t nowMs() = 0; // monotonic
    virtual int64_t wallMs() = 0; // milliseconds since the epoch
    // Runs fn once after delayMs on the GUI thread; returns an id for cancel.
    virtual int start(int64_t delayMs, std::function<void()> fn) = 0;
    virtual void cancel(int id) = 0;
};

ITimerHost* TimerHost();
// Null restores the QTimer host. The caller keeps ownership.
void SetTimerHost(ITimerHost* host);

// Runs fn after delayMs unless ctx has been destroyed by then.
// The current local date and time of the timer host.
class QDateTime;
QDateTime UiNow();

void RunAfter(int64_t delayMs, QObject* ctx, std::function<void()> fn);

class QtTimerHost : public ITimerHost {
public:
    int64_t nowMs() override;
    int64_t wallMs() override;
    int start(int64_t delayMs, std::function<void()> fn) override;
    void cancel(int id) override;
private:
    int m_next = 1;
    std::map<int, QObject*> m_live;
};

// Virtual time: nothing fires until the test advances the clock.
class ManualTimerHost : public ITimerHost {
public:
    int64_t nowMs() override { return m_now; }
    int64_t wallMs() override { return m_wallBase + m_now; }
    void setWallMs(int64_t ms) { m_wallBase = ms - m_now; }
    int start(int64_t delayMs, std::function<void()> fn) override;
    void cancel(int id) override;
    // Moves time forward, firing each due timer at its own time, in order.
    void advance(int64_t ms);
    size_t pending() const { return m_due.size(); }
private:
    int64_t m_now = 0;
    int64_t m_wallBase = 1488723730000; // 2017-03-05 14:22:10 UTC
    int m_next = 1;
    std::map<std::pair<int64_t, int>, std::function<void()>> m_due;
    std::map<int, int64_t> m_when;
};

// A repeating or one-shot timer with the pause/resume operations screens use.
class UiTimer {
public:
    UiTimer(int64_t intervalMs, bool repeats, std::function<void()> fn);
    ~UiTimer();
    UiTimer(const UiTimer&) = delete;
    UiTimer& operator=(const UiTimer&) = delete;

    bool isValid() const { return m_valid; }
    void invalidate();
    // Each does nothing once the timer is invalid.
    void pauseTimer();
    void resumeTimer();
    void resumeTimerAfterTimeInterval(double seconds);
    bool isPaused() const { return m_valid && m_id == 0; }

private:
    void schedule(int64_t delayMs);
    void fire();
    int64_t m_interval;
    bool m_repeats;
    std::function<void()> m_fn;
    bool m_valid = true;
    int m_id = 0;
    std::shared_ptr<bool> m_alive;
};
