/*
 * Writes fisheye lens parameters into a JPEG's header and reads them back. A file is split into
 * marker sections, with all data after the start-of-scan header kept as one block. Writing copies
 * the sections, drops old APP15 blocks and puts a new one right after the start-of-image marker;
 * reading searches APP15 and Exif sections for a run of 12-byte entries. The FisheyeParamsFromInfo
 * functions fill the parameter structs from raw payload bytes.
 */
#include "media/JpegFisheye.h"
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>
#include "base/XLog.h"

namespace {

// The length is as stored in the file and counts its own two bytes, so data normally holds length
// - 2 bytes. The block after the scan header has marker 0 and length 0.
struct Section {
    uint16_t marker;
    uint16_t length;
    std::vector<unsigned char> data;
};

// Restart, start-of-image and end-of-image markers have no length field; reading one for them
// would swallow the next marker.
bool IsBare(uint16_t m) { return m >= 0xFFD0 && m <= 0xFFD9; }

// The file as sections; after SOS the rest is one section with marker 0.
bool ReadSections(const std::vector<unsigned char>& file, std::vector<Section>& out) {
    size_t pos = 0;
    // Reads big-endian and moves pos only on success.
    auto u16 = [&](uint16_t& v) {
        if (pos + 2 > file.size()) {
            XLOG_TRACE("read U16 error!");
            return false;
        }
        v = (uint16_t)((file[pos] << 8) | file[pos + 1]);
        pos += 2;
        return true;
    };
    while (pos < file.size()) {
        Section s{};
        if (!u16(s.marker)) {
            XLOG_TRACE("Error TAG\n");
            // A file that breaks off still counts as read if at least one section was found;
            // callers work with the sections collected so far.
            return !out.empty();
        }
        if (!IsBare(s.marker)) {
            if (!u16(s.length)) {
                XLOG_TRACE("Error LEN\n");
                return !out.empty();
            }
            XLOG_TRACE("SECTION TAG[0x%04X] LEN[0x%04X]\n", s.marker, s.length);
            // Lengths up to 2 leave no data behind the length field.
            if (s.length >= 3) {
                // A length of 0x0010 needs 14 more bytes, as the two of the length itself are
                // already consumed.
                if (pos + s.length - 2 > file.size()) {
                    XLOG_TRACE("read buffer error!");
                    return !out.empty();
                }
                s.data.assign(file.begin() + (long)pos, file.begin() + (long)(pos + s.length - 2));
                pos += s.length - 2;
            }
        }
        uint16_t m = s.marker;
        out.push_back(std::move(s));
        // Compressed scan data has no section lengths to follow, so the rest of the file, end
        // marker included, is kept as it is.
        if (m == 0xFFDA) {
            if (file.size() - pos > 2) {
                Section rest{};
                rest.marker = 0;
                rest.length = 0;
                rest.data.assign(file.begin() + (long)pos, file.end());
                out.push_back(std::move(rest));
            }
            break;
        }
        if (m == 0) break;  // a section of the rest-of-file marker ends the list too
    }
    return true;
}

bool ReadFile(const char* path, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

// Appends one 12-byte entry, big-endian: tag, type 4, count 1, value. Tag 0xFD01 with value 5
// becomes FD 01 00 04 00 00 00 01 00 00 00 05.
void PutEntry(std::vector<unsigned char>& s, uint16_t tag, int32_t value) {
    uint32_t v = (uint32_t)value;
    unsigned char e[12] = {(unsigned char)(tag >> 8), (unsigned char)tag, 0, 4, 0, 0, 0, 1,
                           (unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                           (unsigned char)v};
    s.insert(s.end(), e, e + 12);
}

// The layout also decides how params is cast: 1 and 2 need a FisheyeInfo3, anything else a
// FisheyeInfo4. The first entry is the kind: 3 for layout 1, 5 for layout 2, otherwise 4.
std::vector<unsigned char> BuildApp15(int layout, const void* params) {
    std::vector<std::pair<uint16_t, int32_t>> entries;
    if (layout == 1 || layout == 2) {
        auto* p = static_cast<const FisheyeInfo3*>(params);
        entries = {{0xFD00, layout == 1 ? 3 : 5}, {0xFD01, p->p1}, {(uint16_t)(layout == 1 ? 0xFD02 : 0xFD0B), p->p2}};
    } else {
        auto* p = static_cast<const FisheyeInfo4*>(params);
        entries = {{0xFD00, 4}, {0xFD01, p->v[0]}, {0xFD03, p->v[1]}, {0xFD04, p->v[2]}, {0xFD05, p->v[3]},
                   {0xFD06, p->v[4]}, {0xFD07, p->v[5]}, {0xFD08, p->v[6]}, {0xFD09, p->v[7]}, {0xFD0A, p->v[8]}};
    }
    size_t n = entries.size();
    // The length counts itself, the entry count and the entries, but not the marker: 3 entries
    // give 2 + 2 + 36 = 40, and 10 give 124.
    uint16_t len = (uint16_t)(2 + 2 + 12 * n);
    std::vector<unsigned char> s = {0xFF, 0xEF, (unsigned char)(len >> 8), (unsigned char)len,
                                    (unsigned char)(n >> 8), (unsigned char)n};
    for (auto& e : entries) PutEntry(s, e.first, e.second);
    return s;
}

inline int16_t Le16(const unsigned char* p) { return (int16_t)(p[0] | (p[1] << 8)); }

} // namespace

// Needs one payload byte; p1 has no source there and is set to 0.
int FisheyeParamsFromInfo3(FisheyeInfo3* params, const unsigned char* payload) {
    if (!params || !payload) return -1;
    params->p1 = 0;
    params->p2 = payload[0];
    return 0;
}

int FisheyeParamsFromInfo5(FisheyeInfo3* params, const unsigned char* payload) {
    return FisheyeParamsFromInfo3(params, payload);
}

// Reads 14 payload bytes: two signed bytes, five little-endian 16-bit values at offsets 2 to 11,
// then two more signed bytes. v[9] isn't in the payload and is zeroed; BuildApp15 doesn't write it
// either.
int FisheyeParamsFromInfo4(FisheyeInfo4* params, const unsigned char* payload) {
    if (!params || !payload) return -1;
    params->v[0] = (int8_t)payload[0];
    params->v[1] = (int8_t)payload[1];
    for (int i = 0; i < 5; i++) params->v[2 + i] = Le16(payload + 2 + 2 * i);
    params->v[7] = (int8_t)payload[12];
    params->v[8] = (int8_t)payload[13];
    params->v[9] = 0;
    return 0;
}

// Returns 0 on success, -1 for a null argument or an unreadable source, -2 when the source doesn't
// look like a whole JPEG and -3 when the target can't be written.
int jpghead_rewrite(const char* source, const char* target, int layout, const void* params) {
    XLOG_TRACE("rewrite");
    std::vector<unsigned char> file;
    if (!source || !target || !params || !ReadFile(source, file)) {
        XLOG_TRACE("open file error : %s\n", source ? source : "");
        return -1;
    }
    std::vector<Section> secs;
    // The result isn't needed, because the tests for both end markers below decide whether the
    // list can be used.
    ReadSections(file, secs);
    bool soi = !secs.empty() && secs.front().marker == 0xFFD8;
    const Section* last = secs.empty() ? nullptr : &secs.back();
    // The last section has to be the block after the scan header and end in FF D9. A picture cut
    // off during its scan data usually fails here, before anything is written.
    bool eoi = last && last->marker == 0 && last->data.size() > 2 &&
               last->data[last->data.size() - 2] == 0xFF && last->data.back() == 0xD9;
    if (!soi || !eoi) {
        if (!soi) XLOG_TRACE("no SOI\n");
        else
            XLOG_TRACE("no EOI, %02X %02X\n", last && last->data.size() >= 2 ? last->data[last->data.size() - 2] : 0,
                       last && !last->data.empty() ? last->data.back() : 0);
        XLOG_TRACE("is't a jpeg file.");
        return -2;
    }
    std::vector<unsigned char> out;
    // The largest block added is 126 bytes, marker included, so the output doesn't have to grow
    // again.
    out.reserve(file.size() + 128);
    for (const Section& s : secs) {
        // Old parameter blocks are left out, so rewriting a picture replaces its values instead of
        // piling up blocks.
        if (s.marker == 0xFFEF) continue;
        if (s.marker == 0) {
            out.insert(out.end(), s.data.begin(), s.data.end());
        } else {
            out.push_back((unsigned char)(s.marker >> 8));
            out.push_back((unsigned char)s.marker);
            if (!IsBare(s.marker)) {
                out.push_back((unsigned char)(s.length >> 8));
                out.push_back((unsigned char)s.length);
                out.insert(out.end(), s.data.begin(), s.data.end());
            }
        }
        // Placed here, the new block comes before any Exif section, and the reader stops at the
        // first section with entries.
        if (s.marker == 0xFFD8) {
            XLOG_TRACE("--------------------> write exif section\n");
            std::vector<unsigned char> app = BuildApp15(layout, params);
            out.insert(out.end(), app.begin(), app.end());
        }
    }
    // Source and target are often the same picture: write beside it and rename, so a full
    // disk leaves the picture as it was instead of cut short.
    const std::string temp = std::string(target) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return -3;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The call stands before ok, so flush and close run even after an earlier failure; buffered
    // data may hit a full disk only at this point.
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), target) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok ? 0 : -3;
}

// Each wrapper ties a struct type to the layout that casts to it.
int jpghead_write_exif_kind3(const char* s, const char* t, const FisheyeInfo3* p) { return jpghead_rewrite(s, t, 1, p); }
int jpghead_write_exif_kind4(const char* s, const char* t, const FisheyeInfo4* p) { return jpghead_rewrite(s, t, 0, p); }
int jpghead_write_exif_kind5(const char* s, const char* t, const FisheyeInfo3* p) { return jpghead_rewrite(s, t, 2, p); }

// Returns 0 when a run of entries was found, otherwise -1. Only fields whose tags occur are
// written, so the rest keep what the caller put there.
int jpghead_read_exif(const char* path, FisheyeExifParams* params) {
    std::vector<unsigned char> file;
    int result = -1;
    if (path && params && ReadFile(path, file)) {
        std::vector<Section> secs;
        ReadSections(file, secs);
        // The Exif identifier followed by a big-endian TIFF header whose first directory starts at
        // offset 8.
        static const unsigned char exifHead[14] = {'E', 'x', 'i', 'f', 0, 0, 0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8};
        for (const Section& s : secs) {
            const unsigned char* d = s.data.data();
            size_t usable = 0, start = 0;
            if (s.marker == 0xFFEF && s.length >= 15) {
                usable = (size_t)s.length - 2;
            } else if (s.marker == 0xFFE1 && s.length > 14) {
                if (s.data.size() < 14 || std::memcmp(d, exifHead, 14) != 0) {
                    XLOG_TRACE("error exif head! %02X %02X %02X %02X %02X %02X %02X %02X\n", s.data.size() > 0 ? d[0] : 0,
                               s.data.size() > 1 ? d[1] : 0, s.data.size() > 2 ? d[2] : 0, s.data.size() > 3 ? d[3] : 0,
                               s.data.size() > 4 ? d[4] : 0, s.data.size() > 5 ? d[5] : 0, s.data.size() > 6 ? d[6] : 0,
                               s.data.size() > 7 ? d[7] : 0);
                    continue;
                }
                // The entries are looked for behind the 14-byte "Exif" and TIFF header.
                usable = (size_t)s.length - 16;
                start = 14;
            } else {
                continue;
            }
            if (usable < 12 || start + usable > s.data.size()) continue;
            d += start;
            size_t hit = SIZE_MAX;
            // The run is found by its first entry, tag 0xFD00 with type 4, and not through the
            // entry count. In a block from BuildApp15 the two count bytes come first, so the hit
            // is at 2 and three entries end exactly at the usable 38 bytes.
            for (size_t i = 0; i + 4 <= usable; i++)
                if (d[i] == 0xFD && d[i + 1] == 0x00 && d[i + 2] == 0x00 && d[i + 3] == 0x04) {
                    hit = i;
                    break;
                }
            if (hit == SIZE_MAX) continue;
            for (size_t e = hit; e + 12 <= usable; e += 12) {
                uint16_t tag = (uint16_t)((d[e] << 8) | d[e + 1]);
                int32_t value = (int32_t)(((uint32_t)d[e + 9] << 16) | ((uint32_t)d[e + 10] << 8) | d[e + 11]);
                XLOG_TRACE("Entry[0x%04x]: 0x%08x\n", tag, (unsigned)value);
                switch (tag) {
                case 0xFD00: params->kind = value & 0xFF; break;
                case 0xFD01:
                    // The kind is known by now, since the run begins at its entry.
                    if (params->kind == 3 || params->kind == 4 || params->kind == 5) params->p1 = value;
                    break;
                // These three tags share p2; the kind tells which of them it came from.
                case 0xFD02:
                case 0xFD03:
                case 0xFD0B: params->p2 = value; break;
                case 0xFD04: params->p4 = value; break;
                case 0xFD05: params->p5 = value; break;
                case 0xFD06: params->p6 = value; break;
                case 0xFD07: params->p7 = value; break;
                case 0xFD08: params->p8 = value; break;
                case 0xFD09: params->p9 = value; break;
                case 0xFD0A: params->p10 = value; break;
                default: break;
                }
            }
            result = 0;
            // The first section with a run wins; sections without one were passed over above.
            break;
        }
    }
    XLOG_TRACE("jpghead_read_exif(%s) : %d\n", path ? path : "", result);
    return result;
}
