/*
 * Decodes H.264 through a hardware session that is built from the parameter sets of a key frame.
 * DecodeFrame turns start-code units into length-prefixed ones and submits them; the session
 * delivers through OnHardPicture, which leaves an I420 copy in m_picture for DecodeFrame to pick
 * up. After an error or a reset the session is gone, and decoding resumes only at a key frame.
 */
#include "media/CH264HardDec.h"
#include "media/CH264FFMPEGDec.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>
#include "base/XLog.h"
#include "media/CMediaFile.h"

CH264HardDec::CH264HardDec(int pixelFormat) {
    (void)pixelFormat;  // the hardware session always gives bi-planar pictures
    XLOG_TRACE("new CH264HardDec\n");
}

CH264HardDec::~CH264HardDec() {
    Close();
    delete[] m_picture;
}

void CH264HardDec::Reset() {
    Close();
    CVideoDecBase::Reset();
}

void CH264HardDec::Close() {
    if (m_session) {
        m_session->Invalidate();
        delete m_session;
        m_session = nullptr;
    }
    m_sessionWidth = 0;
    m_sessionHeight = 0;
}

// The parameter sets are passed without their start codes: a 14-byte unit with a 4-byte code gives
// 10 bytes. On failure m_session may stay set, and the caller must Close it.
int CH264HardDec::CreateSession(FRAME_INFO* f) {
    int spsLen = 0, ppsLen = 0, sl1 = 0, sl2 = 0;
    const unsigned char* p = f->pPayload;
    int n = (int)f->nPayloadLength;
    const unsigned char* sps = FindNalUnit(p, n, 7, &spsLen, &sl1);
    const unsigned char* pps = FindNalUnit(p, n, 8, &ppsLen, &sl2);
    if (!sps || !pps) return -1;
    m_session = NewH264HardSession();
    if (!m_session) return -1;
    return m_session->Create(sps + sl1, spsLen - sl1, pps + sl2, ppsLen - sl2, this);
}

int CH264HardDec::DecodeFrame(FRAME_INFO* f, unsigned char*& buf, int& width, int& height) {
    buf = nullptr;
    if (!f || !f->pPayload || f->nPayloadLength < 1) return -1;
    // A change in the caller's size also forces a new session, and only a key frame may start one.
    if (!m_session || width != m_sessionWidth || height != m_sessionHeight) {
        if (!f->IsKeyFrame()) return -1;
        Close();
        if (CreateSession(f) != 0) {
            Close();
            return -1;
        }
        m_sessionWidth = width;
        m_sessionHeight = height;
    }
    // From the first coded slice on, every unit with its length in front instead of a
    // start code (parameter sets and SEI before it are not part of the sample).
    const unsigned char* p = f->pPayload;
    int n = (int)f->nPayloadLength;
    int off = 0;
    bool found = false;
    while (off < n) {
        int ul = 0, sl = 0;
        const unsigned char* u = GetNalUnit(p + off, n - off, &ul, &sl);
        // GetNalUnit matches only at the exact position, so leading bytes are passed one at a
        // time. After a unit, off lands on the next start code.
        if (!u) {
            // Bytes before a start code: step to the next one.
            off++;
            continue;
        }
        // Mask 0x1B ignores the bit worth 4, so types 1 and 5 both give 1: 0x41 and 0x65 match,
        // while 0x67 (type 7) gives 3.
        if (sl < ul && (u[sl] & 0x1B) == 1) {
            found = true;
            break;
        }
        off += ul;
    }
    if (!found) return 0;
    std::vector<unsigned char>& sample = m_sample;
    sample.clear();
    while (off < n) {
        int ul = 0, sl = 0;
        const unsigned char* u = GetNalUnit(p + off, n - off, &ul, &sl);
        if (!u) break;
        int body = ul - sl;
        if (body > 0) {
            // The length is four bytes, highest first, and leaves out the start code: a body of
            // 300 is written as 00 00 01 2C.
            sample.push_back((unsigned char)(body >> 24));
            sample.push_back((unsigned char)(body >> 16));
            sample.push_back((unsigned char)(body >> 8));
            sample.push_back((unsigned char)body);
            sample.insert(sample.end(), u + sl, u + ul);
        }
        off += ul;
    }
    if (sample.empty()) return -2;
    // A picture left from an earlier call must go first, or it could be taken for the result of
    // this sample.
    delete[] m_picture;
    m_picture = nullptr;
    m_picWidth = m_picHeight = 0;
    m_decodeIndex++;
    int status = m_session->DecodeSample(sample.data(), (int)sample.size());
    // Without a session the next frame must be a key frame, so a broken one is not fed further.
    if (status != 0) Close();
    if (status == 0 && m_picture) {
        buf = m_picture;
        // Ownership passes to the caller; clearing the pointer keeps the destructor from freeing
        // the buffer as well.
        m_picture = nullptr;
        width = m_picWidth;
        height = m_picHeight;
        return 1;
    }
    delete[] m_picture;
    m_picture = nullptr;
    return 0;
}

namespace {
// One row of interleaved chroma (U V U V ...) into its two planes.
void SplitChromaRow(const unsigned char* c, unsigned char* u, unsigned char* v, int n) {
    int x = 0;
#if defined(__SSE2__)
    // In each 16-bit lane U is the low byte and V the high one. Masked or shifted values stay
    // within 255, so the saturating pack does not alter them.
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; x + 16 <= n; x += 16) {
        __m128i a = _mm_loadu_si128((const __m128i*)(c + 2 * x));
        __m128i b = _mm_loadu_si128((const __m128i*)(c + 2 * x + 16));
        _mm_storeu_si128((__m128i*)(u + x),
                         _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
        _mm_storeu_si128((__m128i*)(v + x),
                         _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
    }
#endif
    // Takes what the 16-wide loop leaves, the last 6 of 70 for example, or the whole row without
    // SSE2.
    for (; x < n; x++) {
        u[x] = c[2 * x];
        v[x] = c[2 * x + 1];
    }
}
} // namespace

// On an error or an empty size m_picture stays as it was, which is null during DecodeFrame, so
// that call reports no picture.
void CH264HardDec::OnHardPicture(int status, const SBiPlanarPicture* pic) {
    if (status != 0 || !pic) {
        XLOG_TRACE("Error decompresssing frame at time: %.3f error: %d infoFlags: %u",
                   (double)m_decodeIndex / 25.0, status, 0u);
        return;
    }
    if (pic->width <= 0 || pic->height <= 0) return;
    int w = pic->width, h = pic->height;
    unsigned char* out = AllocPictureBuffer(PictureRoom(w, h));
    SI420 d = SI420::Of(out, w, h);
    CopyPlane(d.y, pic->luma, pic->lumaPitch, w, h);
    for (int y = 0; y < h / 2; y++) {
        const unsigned char* c = pic->chroma + (size_t)y * pic->chromaPitch;
        unsigned char* u = d.u + (size_t)y * (w / 2);
        unsigned char* v = d.v + (size_t)y * (w / 2);
        SplitChromaRow(c, u, v, w / 2);
    }
    // If one sample yields several pictures, the last replaces the earlier ones.
    delete[] m_picture;
    m_picture = out;
    m_picWidth = w;
    m_picHeight = h;
    m_range = pic->fullRange ? TESKSDK_LIB::COLOUR_RANGE_FULL : TESKSDK_LIB::COLOUR_RANGE_LIMITED;
}
