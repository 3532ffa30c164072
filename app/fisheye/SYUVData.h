#pragma once
#include <QMutex>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// One queued decoded picture: an owned copy of width x height x 3/2 bytes of planar I420.
struct SYUVData {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> data;
};

// The short picture queue of the fisheye views: the newest kMax pictures, the oldest dropped
// first, so a slow redraw shows recent pictures instead of falling behind. Push may run on
// any thread.
class YuvQueue {
public:
    static constexpr size_t kMax = 4;

    // Copies the picture; no data when width x height x 3 is below 2 or a size is negative.
    void push(int width, int height, const uint8_t* yuv) {
        auto f = std::make_unique<SYUVData>();
        f->width = width;
        f->height = height;
        const int64_t area = int64_t(width) * int64_t(height);
        if (yuv && width > 0 && height > 0 && area * 3 >= 2) f->data.assign(yuv, yuv + area * 3 / 2);
        QMutexLocker lock(&m_lock);
        m_frames.push_back(std::move(f));
        while (m_frames.size() > kMax) m_frames.pop_front();
    }
    std::unique_ptr<SYUVData> pop() {
        QMutexLocker lock(&m_lock);
        if (m_frames.empty()) return nullptr;
        auto f = std::move(m_frames.front());
        m_frames.pop_front();
        return f;
    }
    size_t size() const {
        QMutexLocker lock(&m_lock);
        return m_frames.size();
    }

private:
    mutable QMutex m_lock;
    std::deque<std::unique_ptr<SYUVData>> m_frames;
};
