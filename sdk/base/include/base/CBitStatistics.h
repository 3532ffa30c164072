#pragma once
#include <cstdint>

// Bit-rate meter over a window of 1 to 10 seconds, sampled at most every 100 ms.
// Used by one decoder only; not locked. Time comes from the runtime clock.
class CBitStatistics {
public:
    enum { RING = 50 };
    explicit CBitStatistics(int windowSeconds);
    virtual ~CBitStatistics() {}
    int AddBytes(uint64_t n);
    // Bytes per second over the window; 0 with no sample in it.
    uint64_t GetBitRate();
    uint64_t TotalBytes() const { return m_total; }

private:
    int m_window;
    uint64_t m_bytes[RING];
    uint64_t m_times[RING];
    int m_pos;
    uint64_t m_last;
    uint64_t m_acc;
    uint64_t m_total;
};
