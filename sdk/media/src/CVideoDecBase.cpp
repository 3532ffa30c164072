/*
 * Gates video frames before DecodeFrame, wraps what it yields as a picture, recycles picture
 * buffers by size and picks the decoder class. Decode holds frames back until a usable key frame
 * clears m_waitKey; a negative decode result sets it again, so decoding resumes only at the next
 * usable key frame. The buffer pool and the platform version are shared by the whole process.
 */
#include "media/CVideoDecBase.h"
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

void CVideoDecBase::Reset() {
    m_width = 0;
    m_height = 0;
    m_waitKey = 1;
    m_frameRate = 25;
}

// Rounds both sides up to multiples of 16 and takes 1.5 bytes per pixel: 1920x1080 gives 1920 *
// 1088 * 3 / 2 = 3133440.
size_t CVideoDecBase::PictureRoom(int width, int height) {
    size_t w = ((size_t)(width < 0 ? 0 : width) + 15) & ~(size_t)15;
    size_t h = ((size_t)(height < 0 ? 0 : height) + 15) & ~(size_t)15;
    return w * h * 3 / 2;
}

XData* CVideoDecBase::Decode(FRAME_INFO* f, int& width, int& height, int& frameRate, int& code) {
    code = 0;
    if (!f) return nullptr;
    width = f->nWidth;
    height = f->nHeight;
    if (f->nType != EMFT_VIDEO) return nullptr;
    if (f->nSubType == EMFS_KEY) {
        if (f->nFrameRate == 0 || f->nWidth < 1 || f->nHeight < 1) {
            m_waitKey = 1;
            return nullptr;
        }
        m_waitKey = 0;
        m_frameRate = f->nFrameRate;
    } else if (m_waitKey) {
        return nullptr;
    }
    unsigned char* buf = nullptr;
    int r = DecodeFrame(f, buf, width, height);
    code = r;
    if (r < 1) {
        // Zero yields no picture but lets the next frame through; only a negative result makes the
        // stream wait for a key frame.
        if (r < 0) m_waitKey = 1;
        delete[] buf;
        return nullptr;
    }
    if (!buf || width < 1 || height < 1) {
        delete[] buf;
        return nullptr;
    }
    m_width = width;
    m_height = height;
    frameRate = m_frameRate;
    return new XDecodedPicture(buf, width * height * 3 / 2, PictureRoom(width, height), m_range);
}

namespace {
std::mutex g_poolLock;
std::map<size_t, std::vector<unsigned char*>>* g_pool = nullptr;
constexpr size_t kPoolPerSize = 8;
} // namespace

unsigned char* AllocPictureBuffer(size_t room) {
    {
        std::lock_guard<std::mutex> g(g_poolLock);
        if (g_pool) {
            auto it = g_pool->find(room);
            if (it != g_pool->end() && !it->second.empty()) {
                unsigned char* b = it->second.back();
                it->second.pop_back();
                return b;
            }
        }
    }
    return new unsigned char[room];
}

// room must be the size the buffer was allocated with, because AllocPictureBuffer hands it out
// again for that size unchecked.
void ReturnPictureBuffer(unsigned char* buf, size_t room) {
    if (!buf) return;
    {
        std::lock_guard<std::mutex> g(g_poolLock);
        if (!g_pool) g_pool = new std::map<size_t, std::vector<unsigned char*>>();
        auto& v = (*g_pool)[room];
        if (v.size() < kPoolPerSize) {
            v.push_back(buf);
            return;
        }
    }
    delete[] buf;
}

static std::atomic<double> g_platformVersion{12.0};

void SetPlatformVersion(double v) { g_platformVersion = v; }
double PlatformVersion() { return g_platformVersion; }

#include "media/CH264DecManager.h"
#include "media/CH264FFMPEGDec.h"
#include "media/CH265Dec.h"

CVideoDecBase* CreateVideoDecoder(int codec, int software) {
    // Codec 3 is settled first, so neither software nor the platform version affects it.
    if (codec == 3) return new CH265Dec();
    if (PlatformVersion() < 8 || software) return new CH264FFMPEGDec(0);
    return new CH264DecManager(codec, 0);
}
