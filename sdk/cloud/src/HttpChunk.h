#pragma once
#include <cstdint>

// Incremental decoder of a chunked body. Bytes may arrive split anywhere; the decoder keeps
// its place between calls, so the same state serves a buffer parsed whole and a download
// fed piece by piece.
struct HttpChunkDecoder {
    enum { SIZE, EXT, SIZE_LF, DATA, DATA_CR, DATA_LF, TRAILER, TRAILER_LINE, TRAILER_LF, END_LF, DONE };
    int state = SIZE;
    int digits = 0;
    int lineLen = 0;
    int trailerLen = 0;
    uint64_t size = 0;
    uint64_t remaining = 0;
    uint64_t total = 0;

    void Clear() { *this = HttpChunkDecoder(); }
    bool Done() const { return state == DONE; }

    // Feeds n bytes; data bytes go to sink(ctx, p, n), which returns < 0 to stop.
    // Returns 1 once the last chunk and its trailer are through (used = bytes taken),
    // 0 when more bytes are needed (all taken), -1 for a broken size line or framing,
    // -2 when the sink failed.
    template <class Sink>
    int Feed(const char* p, int n, int& used, Sink&& sink) {
        int i = 0;
        used = 0;
        while (i < n) {
            char c = p[i];
            switch (state) {
            case SIZE: {
                int v = HexValue(c);
                if (v >= 0) {
                    if (++digits > 8) return -1;
                    size = size * 16 + (uint64_t)v;
                    if (size > 0x7fffffffULL) return -1;
                } else if (digits == 0) {
                    return -1;
                } else if (c == ';' || c == ' ' || c == '\t') {
                    state = EXT;
                } else if (c == '\r') {
                    state = SIZE_LF;
                } else {
                    return -1;
                }
                if (++lineLen > 1024) return -1;
                i++;
                break;
            }
            case EXT:
                if (c == '\r') state = SIZE_LF;
                else if (c == '\n') return -1;
                if (++lineLen > 1024) return -1;
                i++;
                break;
            case SIZE_LF:
                if (c != '\n') return -1;
                i++;
                lineLen = 0;
                digits = 0;
                if (size == 0) {
                    state = TRAILER;
                } else {
                    remaining = size;
                    total += size;
                    size = 0;
                    state = DATA;
                }
                break;
            case DATA: {
                uint64_t take = (uint64_t)(n - i) < remaining ? (uint64_t)(n - i) : remaining;
                if (sink(p + i, (int)take) < 0) return -2;
                i += (int)take;
                remaining -= take;
                if (remaining == 0) state = DATA_CR;
                break;
            }
            case DATA_CR:
                if (c != '\r') return -1;
                state = DATA_LF;
                i++;
                break;
            case DATA_LF:
                if (c != '\n') return -1;
                state = SIZE;
                i++;
                break;
            case TRAILER:
                state = (c == '\r') ? END_LF : TRAILER_LINE;
                if (c == '\n') return -1;
                i++;
                if (++trailerLen > 8192) return -1;
                break;
            case TRAILER_LINE:
                if (c == '\r') state = TRAILER_LF;
                else if (c == '\n') return -1;
                i++;
                if (++trailerLen > 8192) return -1;
                break;
            case TRAILER_LF:
                if (c != '\n') return -1;
                state = TRAILER;
                i++;
                break;
            case END_LF:
                if (c != '\n') return -1;
                state = DONE;
                i++;
                used = i;
                return 1;
            case DONE:
                used = i;
                return 1;
            }
        }
        used = i;
        return state == DONE ? 1 : 0;
    }

    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
};
