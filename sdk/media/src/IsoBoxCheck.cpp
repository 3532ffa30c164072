/*
 * Walks the box structure of an ISO media file before a demuxer gets it and refuses files whose
 * tables declare more than they can hold. Check first tests whether the file looks like ISO media
 * at all; then Walk::Boxes descends into containers and hands other boxes to Table, which compares
 * each declared entry count with the bytes left. Bytes come through a reader function, so memory
 * and files share one walk. Damage that only cuts data short is let through; a refusal stops the
 * whole walk and leaves its reason in m_why.
 */
#include "media/IsoBoxCheck.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <functional>

namespace FILE_LIB {

namespace {

// Far more than any real file has; bounds the walk over a file of empty boxes.
constexpr int kMaxBoxes = 1 << 20;
// Bounds the recursion of Boxes: containers may nest 12 deep, and a thirteenth is refused.
constexpr int kMaxDepth = 12;

using ReadAt = std::function<bool(uint64_t offset, void* out, size_t n)>;

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool Printable(const uint8_t* type) {
    for (int i = 0; i < 4; i++)
        if (type[i] < 0x20 || type[i] > 0x7E) return false;
    return true;
}

class Walk {
public:
    Walk(ReadAt read, uint64_t size) : m_read(std::move(read)), m_size(size) {}

    // False with m_why set when the file must not reach the demuxer.
    bool Boxes(uint64_t begin, uint64_t end, int depth) {
        uint64_t pos = begin;
        // Sizes are clamped below, so pos never passes end and the unsigned difference can't wrap.
        // Up to seven bytes left at the end are ignored.
        while (end - pos >= 8) {
            uint8_t h[16];
            if (!m_read(pos, h, 8)) return true;  // cut short: read as far as it goes
            if (!Printable(h + 4)) return true;  // not a box: the demuxer decides
            uint64_t size = Be32(h), head = 8;
            // Size 1 means that the real size follows as 64 bits, making the header 16 bytes; size
            // 0 means that the box runs to the end of its parent.
            if (size == 1) {
                if (end - pos < 16 || !m_read(pos + 8, h + 8, 8)) return true;
                size = (uint64_t)Be32(h + 8) << 32 | Be32(h + 12);
                head = 16;
            } else if (size == 0) {
                size = end - pos;
            }
            // A size of 5 with an 8-byte header would put the body's start behind its end. The
            // test also makes each round move forward by at least 8 bytes.
            if (size < head) return Refuse("a box smaller than its own header");
            // A box that claims more than its parent has left is cut to fit: 5000 with 1000 left
            // is walked as 1000, so an unfinished recording still passes.
            if (size > end - pos) size = end - pos;
            // The count runs over all nesting levels, not per container.
            if (++m_boxes > kMaxBoxes) return Refuse("too many boxes");
            const uint64_t body = pos + head, stop = pos + size;
            const uint8_t* type = h + 4;
            static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "moof",
                                                      "traf", "mvex", "edts", "dinf", "mfra"};
            bool container = false;
            for (const char* c : kContainers) container = container || Is(type, c);
            if (container) {
                if (depth >= kMaxDepth) return Refuse("boxes nested too deep");
                if (!Boxes(body, stop, depth + 1)) return false;
            } else if (!Table(type, body, stop)) {
                return false;
            }
            pos += size;
        }
        return true;
    }

    const char* Why() const { return m_why; }

private:
    bool Refuse(const char* why) {
        m_why = why;
        return false;
    }

    // count entries of entry bytes each must fit in the bytes left of their box.
    bool Fits(uint64_t count, uint64_t entry, uint64_t left, const char* why) {
        // Dividing avoids the overflow that count * entry could have. With 10 bytes left and
        // 4-byte entries, 10 / 4 = 2, so a count of 3 is refused. An entry size of 0 means that no
        // bytes are stored per entry, and this test then passes.
        if (entry > 0 && count > left / entry) return Refuse(why);
        return true;
    }

    // Every sample is at least one byte of the file.
    bool Samples(uint64_t count, const char* why) {
        // The total is kept over all tracks and fragments, so many tables that are each plausible
        // are still refused together.
        m_samples += count;
        if (m_samples > m_size) return Refuse(why);
        return true;
    }

    bool Table(const uint8_t* type, uint64_t body, uint64_t stop) {
        uint8_t b[24];
        const uint64_t have = stop - body;
        // Loads the first n bytes of the body into b. A box too short for its fixed fields is let
        // through by the callers below.
        auto read = [&](size_t n) { return have >= n && m_read(body, b, n); };
        if (Is(type, "trun")) {
            if (!read(8)) return true;
            const uint32_t flags = Be32(b) & 0xFFFFFF, count = Be32(b + 4);
            // Flags choose which fields are present. With 0x301 the fixed part is 8 + 4 = 12 bytes
            // and each sample takes 4 + 4 = 8, so 100 samples need 800 bytes after it.
            const uint64_t fixed = 8 + (flags & 0x1 ? 4 : 0) + (flags & 0x4 ? 4 : 0);
            uint64_t entry = 0;
            for (uint32_t bit : {0x100u, 0x200u, 0x400u, 0x800u}) entry += (flags & bit) ? 4 : 0;
            return Fits(count, entry, have > fixed ? have - fixed : 0, "a track run declares more samples than it holds") &&
                   Samples(count, "track runs declare more samples than the file has bytes");
        }
        if (Is(type, "stsz")) {
            if (!read(12)) return true;
            const uint32_t sampleSize = Be32(b + 4), count = Be32(b + 8);
            // When all samples share one size no table follows, and only the running total limits
            // the count.
            return Fits(count, sampleSize == 0 ? 4 : 0, have - 12, "a sample size table longer than its box") &&
                   Samples(count, "sample tables declare more samples than the file has bytes");
        }
        if (Is(type, "tfra")) {
            if (!read(16)) return true;
            const uint32_t lengths = Be32(b + 8), count = Be32(b + 12);
            // Version 1 has 64-bit time and offset, 16 bytes against 8. Three numbers of 1 to 4
            // bytes follow, their lengths less one packed in two bits each: version 0 with all
            // lengths zero gives 8 + 3 = 11.
            const uint64_t entry = (b[0] == 1 ? 16 : 8) + ((lengths >> 4) & 3) + 1 + ((lengths >> 2) & 3) + 1 + (lengths & 3) + 1;
            return Fits(count, entry, have - 16, "a fragment index longer than its box");
        }
        if (Is(type, "sbgp")) {
            const size_t head = 12;
            if (!read(head + 4)) return true;
            // Version 1 has an extra 4-byte field before the count, which moves it from offset 8
            // to 12.
            const size_t at = b[0] == 1 ? 12 : 8;
            const uint32_t count = Be32(b + at);
            return Fits(count, 8, have - (at + 4), "a sample group table longer than its box");
        }
        if (Is(type, "elst")) {
            if (!read(8)) return true;
            return Fits(Be32(b + 4), b[0] == 1 ? 20 : 12, have - 8, "an edit list longer than its box");
        }
        static const struct {
            const char* name;
            uint64_t entry;
        } kTables[] = {{"stts", 8}, {"ctts", 8}, {"stsc", 12}, {"stco", 4}, {"co64", 8}, {"stss", 4}};
        for (const auto& t : kTables) {
            if (!Is(type, t.name)) continue;
            if (!read(8)) return true;
            return Fits(Be32(b + 4), t.entry, have - 8, "a sample table longer than its box");
        }
        return true;
    }

    ReadAt m_read;
    uint64_t m_size;
    uint64_t m_samples = 0;
    int m_boxes = 0;
    const char* m_why = "";
};

// The first box names the file as ISO media; anything else is left to the demuxer.
bool LooksIso(const ReadAt& read, uint64_t size) {
    uint8_t h[8];
    if (size < 8 || !read(0, h, 8)) return false;
    static const char* const kFirst[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "styp", "moof", "sidx", "pnot"};
    for (const char* t : kFirst)
        if (Is(h + 4, t)) return true;
    return false;
}

int Check(ReadAt read, uint64_t size, const char** why) {
    // A file that isn't recognised passes with an empty reason, because this check has no opinion
    // on other formats.
    if (!LooksIso(read, size)) {
        if (why) *why = "";
        return 0;
    }
    Walk w(std::move(read), size);
    const bool ok = w.Boxes(0, size, 0);
    // The reasons are string literals, so the pointer stays valid after the walk is gone.
    if (why) *why = ok ? "" : w.Why();
    return ok ? 0 : ISO_BOX_REFUSED;
}

} // namespace

int CheckIsoMediaBytes(const uint8_t* data, size_t len, const char** why) {
    return Check(
        [data, len](uint64_t off, void* out, size_t n) {
            // Compared by subtraction because off + n could wrap.
            if (!data || off > len || n > len - off) return false;
            std::memcpy(out, data + off, n);
            return true;
        },
        len, why);
}

int CheckIsoMediaFile(const char* path, const char** why) {
    if (why) *why = "";
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) return ISO_BOX_UNREADABLE;
    struct stat st;
    int r = ISO_BOX_UNREADABLE;
    // A directory or a pipe has no usable size to walk and is reported as unreadable.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A short pread counts as a failed read, which ends the walk at that level without a
        // refusal.
        r = Check(
            [fd](uint64_t off, void* out, size_t n) { return ::pread(fd, out, n, (off_t)off) == (ssize_t)n; },
            (uint64_t)st.st_size, why);
    }
    ::close(fd);
    return r;
}

} // namespace FILE_LIB
