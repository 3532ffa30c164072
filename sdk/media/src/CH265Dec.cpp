/*
 * Decodes H.265 through the IHW265D library and copies each picture into an I420 buffer owned by
 * the caller. Prepare creates the decoder on first use and replaces it when a frame needs more
 * room than it was made for.
 */
#include "media/CH265Dec.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include "base/XLog.h"
#include "media/CH264FFMPEGDec.h"

namespace {
std::atomic<long> g_allocs{0}, g_allocBytes{0}, g_releases{0};
void* KitAlloc(size_t n) {
    g_allocs++;
    g_allocBytes += (long)n;
    return new unsigned char[n + 1];
}
void KitRelease(void* p) {
    g_releases++;
    delete[] (unsigned char*)p;
}
void KitLog(const char*) {}
} // namespace

CH265Dec::CH265Dec() { XLOG_TRACE("new CH265Dec\n"); }

CH265Dec::~CH265Dec() {
    XLOG_TRACE("~CH265Dec");
    clean();
}

void CH265Dec::clean() {
    XLOG_TRACE("CH265Dec::clean()");
    if (m_kit) IHW265D_Delete(m_kit);
    m_kit = nullptr;
}

int CH265Dec::Create() {
    IHW265D_INIT_PARAM p{};
    p.maxWidth = m_maxWidth;
    p.maxHeight = m_maxHeight;
    p.alloc = KitAlloc;
    p.release = KitRelease;
    p.log = KitLog;
    int r = IHW265D_Create(&m_kit, &p);
    XLOG_TRACE("IHW265D_Create [%X]\r\n", (unsigned)r);
    if (r != 0) {
        m_kit = nullptr;
        return -1;
    }
    m_creations++;
    return 0;
}

// The width and height are those announced for the frame, so they must be positive before the
// decoder can be sized.
int CH265Dec::Prepare(int width, int height) {
    if (width <= 0 || height <= 0) return -1;
    if (m_maxWidth < width || m_maxHeight < height) {
        // Rounds up to a multiple of 16: 1080 becomes 1088, while 1920 stays. The old decoder was
        // made for the former limits, so it is deleted and Create runs again below.
        m_maxWidth = (width + 15) & ~15;
        m_maxHeight = (height + 15) & ~15;
        clean();
    }
    if (!m_kit) Create();
    return m_kit ? 0 : -1;
}

int CH265Dec::DecodeFrame(FRAME_INFO* f, unsigned char*& buf, int& width, int& height) {
    buf = nullptr;
    if (!f || !f->pPayload || f->nPayloadLength < 1) return -1;
    if (Prepare(width, height) != 0) return -1;
    IHW265D_OUTPUT out{};
    if (IHW265D_DecodeAU(m_kit, f->pPayload, (int)f->nPayloadLength, &out) != 0) {
        XLOG_TRACE("IHW265D_DecodeAU----->Error\r\n");
        return -1;
    }
    // The call succeeded but gave no picture, which is 0 and not an error.
    if (out.width < 1 || out.height < 1) return 0;
    const unsigned char* planes[3] = {out.y, out.u, out.v};
    int pitches[3] = {out.lumaStride, out.chromaStride, out.chromaStride};
    buf = CopyI420(planes, pitches, out.width, out.height);
    width = out.width;
    height = out.height;
    return 1;
}
