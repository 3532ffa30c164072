/*
 * Finds the picture size, and a rate if present, in H.264 or MPEG-4 Part 2 headers without
 * decoding a picture. FindPictureSize scans for 00 00 01 start codes and hands the data from each
 * likely header to H264_Analyse or MPEG4_Analyse, scanning on when one refuses it. Both read
 * fields in stream order through BitReader, whose failure flag sticks, so a long run of reads
 * needs one Ok() check at the end. ProbePictureSize adds plausibility limits and stores nothing
 * unless they hold.
 */
#include "media/PictureSize.h"
#include <cstdint>
#include <cstdio>

namespace {

// MSB-first bit reader that fails instead of reading past the block.
class BitReader {
public:
    BitReader(const unsigned char* d, int len) : m_d(d), m_bits((int64_t)len * 8) {}
    bool Ok() const { return m_ok; }
    // A failed read clears m_ok for good and moves to the end, so later reads give 0 too. An n of
    // 0 gives 0 and consumes nothing, which Ue needs when its code is a single 1 bit.
    uint32_t Read(int n) {
        if (n <= 0) return 0;
        if (n > 32 || m_pos + n > m_bits) {
            m_ok = false;
            m_pos = m_bits;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < n; i++, m_pos++) v = (v << 1) | ((m_d[m_pos >> 3] >> (7 - (m_pos & 7))) & 1);
        return v;
    }
    // Exp-Golomb code: count the zeros before the first 1 bit, then read that many bits more. For
    // 00101 there are 2 zeros, so the base is 3 and the last bits 01 add 1, giving 4.
    uint32_t Ue() {
        int zeros = 0;
        while (m_ok && Read(1) == 0) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        if (!m_ok) return 0;
        return ((1u << zeros) - 1) + Read(zeros);
    }
    // Maps 1, 2, 3, 4 to 1, -1, 2, -2. Ue gives at most 2^32 - 2, so k + 1 does not wrap.
    int32_t Se() {
        uint32_t k = Ue();
        return (k & 1) ? (int32_t)((k + 1) / 2) : -(int32_t)(k / 2);
    }
    void AlignByte() { m_pos = (m_pos + 7) & ~int64_t(7); }
    int64_t Pos() const { return m_pos; }
    int64_t Left() const { return m_bits - m_pos; }

private:
    const unsigned char* m_d;
    int64_t m_bits;
    int64_t m_pos = 0;
    bool m_ok = true;
};

void SkipScalingList(BitReader& br, int size) {
    // A delta may be any 32-bit value in a damaged stream: 64-bit sums, non-negative modulo.
    int64_t last = 8, next = 8;
    for (int j = 0; j < size && br.Ok(); j++) {
        // Once next is 0 the list has no more deltas, and reading one would eat bits of the
        // following field. A first delta of -8 ends it at once, as 8 - 8 = 0.
        if (next != 0) next = ((last + br.Se()) % 256 + 256) % 256;
        last = next == 0 ? last : next;
    }
}

} // namespace

// Returns 1 on success and -1 on failure. data must begin at a three-byte start code: byte 3 is
// then the NAL header and the fields start at byte 4. rate is written only when timing information
// is found, so the caller gives it a value beforehand.
int H264_Analyse(const unsigned char* data, int len, int* width, int* height, int* rate) {
    if (!data || len < 5) return -1;
    // Emulation-prevention bytes are removed first so that fields read as coded.
    unsigned char rbsp[1024];
    int n = 0;
    for (int i = 4; i < len && n < (int)sizeof rbsp; i++) {
        // 00 00 03 01 becomes 00 00 01. Index 6 is the first with two payload bytes before it.
        if (i >= 6 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0) continue;
        if (i + 2 < len && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) break;
        rbsp[n++] = data[i];
    }
    BitReader br(rbsp, n);
    int profile = (int)br.Read(8);
    br.Read(8);  // constraint flags
    br.Read(8);  // level
    br.Ue();     // seq_parameter_set_id
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
        profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
        profile == 139 || profile == 134 || profile == 135) {
        uint32_t chroma = br.Ue();
        if (chroma == 3) br.Read(1);
        br.Ue();
        br.Ue();
        br.Read(1);
        if (br.Read(1)) {
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && br.Ok(); i++)
                if (br.Read(1)) SkipScalingList(br, i < 6 ? 16 : 64);
        }
    }
    br.Ue();  // log2_max_frame_num_minus4
    uint32_t poc = br.Ue();
    if (poc == 0) {
        br.Ue();
    } else if (poc == 1) {
        br.Read(1);
        br.Se();
        br.Se();
        uint32_t cycle = br.Ue();
        if (cycle > 255) return -1;
        for (uint32_t i = 0; i < cycle && br.Ok(); i++) br.Se();
    } else if (poc > 2) {
        std::printf("H264_Analyse error poc_type[%d]\n", (int)poc);
        return -1;
    }
    br.Ue();      // max_num_ref_frames
    br.Read(1);   // gaps
    uint32_t wMbs = br.Ue();
    uint32_t hMaps = br.Ue();
    uint32_t frameMbsOnly = br.Read(1);
    if (!frameMbsOnly) br.Read(1);
    br.Read(1);  // direct_8x8_inference
    uint32_t l = 0, r = 0, t = 0, b = 0;
    if (br.Read(1)) {
        l = br.Ue();
        r = br.Ue();
        t = br.Ue();
        b = br.Ue();
    }
    if (!br.Ok() || wMbs > 1000 || hMaps > 1000) return -1;
    // Crop offsets come straight from the stream: sums in 64 bits, and a crop that leaves
    // no picture is refused rather than turned into a negative or wrapped size.
    const int64_t fieldFactor = 2 - (int64_t)frameMbsOnly;
    const int64_t w = ((int64_t)wMbs + 1) * 16 - ((int64_t)l + r) * 2;
    // With wMbs 119, hMaps 67, frameMbsOnly 1 and b 4, the size is 120 * 16 = 1920 by 68 * 16 - 8
    // = 1080. Field coding gives map units of half the frame height, so height and crop both
    // double.
    const int64_t h = fieldFactor * ((int64_t)hMaps + 1) * 16 - ((int64_t)t + b) * 2 * fieldFactor;
    if (w < 1 || h < 1) return -1;
    if (width) *width = (int)w;
    if (height) *height = (int)h;
    if (rate && br.Read(1)) {
        // VUI: only the timing information is of interest.
        if (br.Read(1)) {
            uint32_t idc = br.Read(8);
            if (idc == 255) {
                br.Read(16);
                br.Read(16);
            }
        }
        if (br.Read(1)) br.Read(1);
        if (br.Read(1)) {
            br.Read(3);
            br.Read(1);
            if (br.Read(1)) br.Read(24);
        }
        if (br.Read(1)) {
            br.Ue();
            br.Ue();
        }
        if (br.Read(1)) {
            uint32_t units = br.Read(32);
            uint32_t scale = br.Read(32);
            // The time scale counts fields, two to a frame: 50 over 1 gives 25, and 60000 over
            // 1001 gives 29 because division truncates.
            if (br.Ok() && units > 0) *rate = (int)(scale / 2 / units);
        }
    }
    return 1;
}

// Walks the start codes until a video object layer header settles the result: 0 with the size
// stored, or -1. rate receives the clock ticks per second of that layer, not a measured frame
// rate.
int MPEG4_Analyse(const unsigned char* data, int len, int* width, int* height, int* rate) {
    int i = 0;
    while (i + 4 <= len) {
        if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) {
            i++;
            continue;
        }
        unsigned char code = data[i + 3];
        i += 4;
        if (code == 0xB0) {
            i += 1;  // profile and level
        } else if (code == 0xB1 || code <= 0x1F || code == 0xB2 || code == 0xB3) {
            // end of sequence, video object, user data, group of VOPs: nothing to read here
        } else if (code == 0xB5) {
            BitReader br(data + i, len - i);
            if (br.Read(1)) br.Read(7);
            if (br.Read(4) != 1) return -1;  // visual object type: video
        } else if (code == 0xB6) {
            return -1;  // a VOP before any layer header
        } else if (code >= 0x20 && code <= 0x2F) {
            BitReader br(data + i, len - i);
            br.Read(1);  // random_accessible_vol
            uint32_t type = br.Read(8);
            if (type != 0 && type != 1 && type != 3 && type != 4) return -1;
            int verid = 1;
            if (br.Read(1)) {
                verid = (int)br.Read(4);
                br.Read(3);
            }
            (void)verid;
            uint32_t aspect = br.Read(4);
            if (aspect == 15) br.Read(16);
            if (br.Read(1)) {
                br.Read(3);
                if (br.Read(1)) {
                    br.Read(32);
                    br.Read(32);
                    br.Read(15);
                }
            }
            uint32_t shape = br.Read(2);
            br.Read(1);  // marker
            uint32_t resolution = br.Read(16);
            br.Read(1);
            if (rate) *rate = (int)resolution;
            if (br.Read(1)) {
                // The increment takes the fewest bits that hold 0 to resolution - 1, and at least
                // one: 25 needs 5 bits. A wrong count would shift width and height.
                int bits = 1;
                while ((1u << bits) < resolution && bits < 16) bits++;
                br.Read(bits);
            }
            if (shape != 0) return -1;
            br.Read(1);
            uint32_t w = br.Read(13);
            br.Read(1);
            uint32_t h = br.Read(13);
            br.Read(1);
            if (!br.Ok()) return -1;
            if (width) *width = (int)w;
            if (height) *height = (int)h;
            return 0;
        }
    }
    return -1;
}

int FindPictureSize(const unsigned char* data, int len, int* width, int* height, int* rate) {
    if (!data || !width || !height || len <= 4) return -1;
    for (int i = 0; i < len - 4; i++) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        if (data[i + 3] == 0xB0) {
            int r = MPEG4_Analyse(data + i, len - i, width, height, rate);
            if (r >= 0) return r;
        } else if ((data[i + 3] & 0x1F) == 7) {
            // The low five bits are the NAL type, so 0x67 and 0x27 both lead here.
            int r = H264_Analyse(data + i, len - i, width, height, rate);
            if (r >= 0) return r;
        }
    }
    return -1;
}

int ProbePictureSize(const unsigned char* data, int len, int* width, int* height) {
    int w = 0, h = 0, rate = 0;
    if (FindPictureSize(data, len, &w, &h, &rate) < 0) return -1;
    if (w < 120 || h < 120 || w > 10000 || h > 10000) return -1;
    // Integer division: 1310x120 gives 10 and passes, 1320x120 gives 11 and is refused.
    if (w / h > 10 || h / w > 10) return -1;
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}
