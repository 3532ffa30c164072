/*
 * Reads values out of HLS playlist text, builds the request paths for playlists and pieces, and
 * assembles one HTTP reply from bytes as they arrive. The parsing functions keep no state and
 * signal absent or malformed input through their result, -3 for the server and 0 for the date and
 * target duration. With the reader, a caller gets space from Room, writes into it and passes the
 * byte count to Commit, repeating while that returns NEED_MORE. After COMPLETE the status, ETag
 * and body can be read, and Reset must come before the next reply.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/SDevStatus.h"
#include "ZQAccountAPI/ZQUtil.h"

namespace ZQCloudAPI {

// host and port are written only on success, so the caller's values survive a -3.
int ParsePlaylistServer(const char* body, std::string& host, int& port) {
    const char* at = body ? std::strstr(body, "http://") : nullptr;
    if (!at) return -3;
    char h[128] = {0};
    int p = 0;
    char slash = 0;
    if (std::sscanf(at, "http://%127[^:/\r\n]:%d%c", h, &p, &slash) != 3 || slash != '/' || p < 1 || p > 65535)
        return -3;
    // A playlist may only send the client to the cloud's own servers.
    if (!IsAllowedServer(h)) return -3;
    host = h;
    port = p;
    return 0;
}

// Returns UTC milliseconds. A time of 08:00:00.25+08:00 gives ms 250 and zone 28800, so the result
// is midnight UTC plus 250 ms. Without a zone the time counts as UTC.
int64_t ParsePlaylistDateMs(const char* body) {
    static const char kTag[] = "#EXT-X-PROGRAM-DATE-TIME:";
    const char* at = body ? std::strstr(body, kTag) : nullptr;
    if (!at) return 0;
    at += sizeof kTag - 1;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    // The zero-padded form is 19 characters long, so the check on used refuses one-digit fields
    // that the scan itself would accept.
    if (std::sscanf(at, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &used) != 6 || used < 19) return 0;
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return 0;
    at += used;
    int ms = 0;
    if (*at == '.') {
        int digits = 0;
        // Digits after the third are skipped, not rounded, so that at ends on the zone sign.
        for (at++; *at >= '0' && *at <= '9'; at++)
            if (digits++ < 3) ms = ms * 10 + (*at - '0');
        // Scales short fractions: ".5" leaves ms at 5 with one digit, then 50, then 500.
        for (; digits > 0 && digits < 3; digits++) ms *= 10;
    }
    long zone = 0;  // seconds east of UTC
    if (*at == '+' || *at == '-') {
        const int sign = *at == '-' ? -1 : 1;
        int zh = 0, zm = 0;
        // Takes both "+08:00" and "+0800"; the second scan starts over when the first finds no
        // colon.
        if (std::sscanf(at + 1, "%2d:%2d", &zh, &zm) != 2 && std::sscanf(at + 1, "%2d%2d", &zh, &zm) != 2) return 0;
        if (zh > 14 || zm > 59) return 0;
        zone = sign * (zh * 3600L + zm * 60L);
    }
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    const time_t utc = timegm(&t);
    if (utc == (time_t)-1) return 0;
    return ((int64_t)utc - zone) * 1000 + ms;
}

int ParsePlaylistTargetMs(const char* body) {
    static const char kTag[] = "#EXT-X-TARGETDURATION:";
    const char* at = body ? std::strstr(body, kTag) : nullptr;
    if (!at) return 0;
    at += sizeof kTag - 1;
    int v = 0, digits = 0;
    // Stopping at five digits keeps v from overflowing; a sixth digit is then refused below.
    for (; *at >= '0' && *at <= '9' && digits < 5; at++, digits++) v = v * 10 + (*at - '0');
    if (digits == 0 || (*at >= '0' && *at <= '9') || v < 1 || v > 3600) return 0;
    return v * 1000;
}

// Each channel owns two numbers, so channel 3 with levelStream 1 gives 7; a levelStream outside 0
// and 1 would run into another channel's numbers.
int DssStreamNumber(int channel, int levelStream) { return channel * 2 + levelStream; }

// Channel 1, levelStream 0 gives "2" for level -1 and "2_3" for level 3.
std::string DssStreamName(int channel, int level, int levelStream) {
    int n = DssStreamNumber(channel, levelStream);
    return level == -1 ? std::to_string(n) : std::to_string(n) + "_" + std::to_string(level);
}

// name goes in unencoded, unlike the other fields, so it must already suit a path.
std::string DssPlaylistPath(const char* code, const char* serial, const char* clientId, const std::string& name) {
    return "/hls/" + ZQAccountAPI::EncodePathField(code) + "/" + ZQAccountAPI::EncodePathField(serial) + "/" +
           ZQAccountAPI::EncodePathField(clientId) + "/" + name + ".m3u8";
}

std::string DssPiecePath(const char* code, const char* serial, int number) {
    return "/download/" + ZQAccountAPI::EncodePathField(code) + "/" + ZQAccountAPI::EncodePathField(serial) + "/" +
           std::to_string(number) + ".ts";
}

namespace {

// Content-Length of a reply head, 0 when it has none (or an unreadable one, which the parser
// rejects itself).
long long AnnouncedLength(const char* head, int len) {
    // The leading newline ties the match to the start of a line, so a longer header name ending
    // the same way is not taken.
    static const char kName[] = "\ncontent-length:";
    const int n = (int)sizeof kName - 1;
    for (int i = 0; i + n <= len; i++) {
        int k = 0;
        while (k < n && std::tolower((unsigned char)head[i + k]) == kName[k]) k++;
        if (k < n) continue;
        long long v = 0;
        int j = i + n;
        while (j < len && (head[j] == ' ' || head[j] == '\t')) j++;
        for (; j < len && head[j] >= '0' && head[j] <= '9'; j++) {
            v = v * 10 + (head[j] - '0');
            if (v > (1LL << 40)) return v;  // far past any cap; stop before overflow
        }
        return v;
    }
    return 0;
}

}  // namespace

DssPieceReader::DssPieceReader() : m_reply(MakeRef<CHttpProtocol>()) {
    Grow(kStartSize);
    Reset();
}

DssPieceReader::~DssPieceReader() = default;

// Frees the old buffer, so a pointer from an earlier Room call is dead; ask Room again after each
// Commit.
void DssPieceReader::Grow(int size) {
    std::unique_ptr<char[]> b(new char[(size_t)size]);
    if (m_len > 0) std::memcpy(b.get(), m_buf.get(), (size_t)m_len);
    m_buf = std::move(b);
    m_size = size;
}

void DssPieceReader::Reset() {
    m_len = 0;
    m_head = 0;
    m_reply->Reset();
    m_reply->ResetReply();
    m_reply->SetMode(CHttpProtocol::MODE_DATA);
}

char* DssPieceReader::Room(int& size) {
    size = m_size - m_len - 1;  // one byte kept for a terminating NUL
    return m_buf.get() + m_len;
}

int DssPieceReader::Commit(int n) {
    if (n <= 0) return NEED_MORE;
    if (n > m_size - m_len - 1) return BAD_REPLY;
    m_len += n;
    m_buf[(size_t)m_len] = 0;
    int head = 0, content = 0;
    int r = m_reply->ParseEx(m_buf.get(), m_len, head, content);
    if (r == EHTTP_PARSE_DONE) {
        m_head = std::min(head > 0 ? head : m_len, m_len);
        return COMPLETE;
    }
    if (r < 0 || content < 0) return BAD_REPLY;
    // The parser reports the length only of a complete body; the head tells it earlier.
    const long long announced = head > 0 ? std::max<long long>(content, AnnouncedLength(m_buf.get(), head)) : 0;
    // A head of 300 bytes announcing 200000 needs 200301; in a smaller buffer, want becomes
    // 216684. The cap is tested before anything is allocated.
    if (head > 0 && (long long)head + announced + 1 > (long long)m_size) {
        long long want = (long long)head + announced + 16384;
        if (want > kCap) return TOO_LARGE;
        Grow((int)want);
    }
    // A head that never ends would otherwise fill the buffer and stall.
    if (m_len >= m_size - 1) return head > 0 ? BAD_REPLY : TOO_LARGE;
    return NEED_MORE;
}

int DssPieceReader::Status() const { return m_reply->GetStatusCode(); }

int DssPieceReader::Length() const { return m_reply->GetContentLen(); }

bool DssPieceReader::ETag(std::string& out) const {
    // Searching a copy of the head alone keeps body bytes from being taken for a header.
    std::string head(m_buf.get(), (size_t)m_head);
    size_t at = head.find("ETag:");
    if (at == std::string::npos) return false;
    char tag[256] = {0};
    if (std::sscanf(head.c_str() + at, "ETag:%255s", tag) != 1) return false;
    out = tag;
    return true;
}

XData* DssPieceReader::TakePiece() {
    if (Status() != 200 || Length() <= 0 || !m_reply->PeekData()) return nullptr;
    return m_reply->TakeData();
}

}  // namespace ZQCloudAPI
