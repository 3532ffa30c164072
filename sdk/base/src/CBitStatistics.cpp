/*
 * Measures a recent transfer rate: AddBytes gathers traffic into ring slots closed at least 100 ms
 * apart, and GetBitRate adds up the slots whose closing time lies in the window.
 */
#include "base/CBitStatistics.h"
#include <cstring>
#include "base/XClock.h"

CBitStatistics::CBitStatistics(int windowSeconds)
    : m_window(windowSeconds > 10 ? 10 : (windowSeconds <= 0 ? 1 : windowSeconds)),
      m_pos(0), m_last(XBASIC::MonoMs()), m_acc(0), m_total(0) {
    std::memset(m_bytes, 0, sizeof m_bytes);
    std::memset(m_times, 0, sizeof m_times);
}

int CBitStatistics::AddBytes(uint64_t n) {
    m_total += n;
    uint64_t now = XBASIC::MonoMs();
    if (now >= m_last + 100) {
        m_bytes[m_pos] = m_acc;
        m_times[m_pos] = now;
        m_pos = (m_pos + 1) % RING;
        m_last = now;
        m_acc = 0;
    } else {
        m_acc += n;
    }
    return 1;
}

uint64_t CBitStatistics::GetBitRate() {
    uint64_t now = XBASIC::MonoMs();
    uint64_t span = (uint64_t)m_window * 1000;
    uint64_t from = now > span ? now - span : 0;
    uint64_t sum = 0, oldest = now;
    for (int i = 0; i < RING; i++) {
        if (m_times[i] == 0 || m_times[i] < from) continue;
        sum += m_bytes[i];
        if (m_times[i] < oldest) oldest = m_times[i];
    }
    // With no slot in the window, oldest is still now, and the division below would be by zero.
    if (oldest >= now) return 0;
    // Bytes per second since the oldest counted slot closed: 50000 bytes over 2000 ms give 25000.
    return sum * 1000 / (now - oldest);
}
