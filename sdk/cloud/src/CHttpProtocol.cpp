/*
 * Builds HTTP request packets and parses replies step by step, into memory or straight into a
 * file. Setters collect the method, target, headers and body, and BuildPacket joins them. The
 * receiver then calls ParseEx after each read, and the save path selects ParseMemory or ParseFile.
 * EHTTP_PARSE_MORE asks for the same buffer with more bytes in it, EHTTP_PARSE_CONSUMED for an
 * emptied one; ParseClose completes a body that ends with the connection. m_content serves as
 * request text first and as reply body later, so the packet must be built before parsing starts.
 */
#include "cloud/CHttpProtocol.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "HttpChunk.h"
#include "HugePages.h"
#include "base/XLog.h"
#include "cloud/CCloudSettings.h"

// Where the parser stands in the current reply. Memory mode remembers the buffer it was
// given and how far it has looked, so a grown buffer costs only its new bytes; file mode
// consumes every buffer and keeps the chunk decoder and the inflater between them.
struct CHttpProtocol::ScanState {
    const char* base = nullptr;
    // Bytes of the current buffer already dealt with; once the head is known, the chunk decoder
    // continues from here.
    int scanned = 0;
    int headLen = 0;
    long long length = 0;
    // The first bytes of the reply, kept to notice that the same buffer address now holds a
    // different reply.
    unsigned char prefix[16] = {};
    int prefixLen = 0;
    HttpChunkDecoder dec;
    // Body bytes gathered so far: decoded chunks, or a large body of known length.
    std::string body;
    bool streaming = false;
    // Set only while a gzip stream is open, so a value left at the end of the body means the
    // stream was cut short.
    std::unique_ptr<z_stream> z;
    // Holds the first body bytes until there are three to recognise a gzip stream by.
    std::string zHead;
    bool zChecked = false;
    bool zEnded = false;
    // The reason a sink gave up; ParseFile reads it when the decoder returns -2.
    int sinkError = 0;

    ~ScanState() { EndInflate(); }
    void Clear() {
        base = nullptr;
        scanned = 0;
        headLen = 0;
        length = 0;
        prefixLen = 0;
        streaming = false;
        dec.Clear();
        body.clear();
        EndInflate();
        zHead.clear();
        zChecked = false;
        zEnded = false;
        sinkError = 0;
    }
    // inflateEnd frees zlib's inner state, which deleting the z_stream alone would leave behind.
    void EndInflate() {
        if (z) {
            inflateEnd(z.get());
            z.reset();
        }
    }
    // A buffer that moved, shrank or starts with other bytes is parsed from its beginning again.
    // That costs time but gives the same result.
    bool Continues(const char* data, int len) const {
        return base == data && scanned > 0 && len >= scanned && std::memcmp(prefix, data, (size_t)prefixLen) == 0;
    }
    void Start(const char* data, int len) {
        Clear();
        base = data;
        prefixLen = len < (int)sizeof prefix ? len : (int)sizeof prefix;
        std::memcpy(prefix, data, (size_t)prefixLen);
    }
};

namespace {

// How the end of the body is found: there is none, by Content-Length, by the last chunk, or by the
// peer closing.
enum { BODY_NONE = 0, BODY_LENGTH = 1, BODY_CHUNKED = 2, BODY_CLOSE = 3 };

// Upper bound for a reply inflated in memory, since a few compressed bytes can expand to very
// many.
const size_t kMaxInflate = 64u * 1024 * 1024;
// From 1 MiB on, a body of known length is gathered in ScanState rather than in the caller's
// growing buffer.
const long long kStreamBody = 1 << 20;

bool IsTokenChar(char c) {
    if ((unsigned char)c <= 0x20 || (unsigned char)c >= 0x7f) return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

// A blank or line break in the target or host would end the request line or header early. Bytes
// from 0x80 up pass.
bool HasCtlOrBlank(const char* s) {
    for (; *s; ++s)
        if ((unsigned char)*s <= 0x20 || (unsigned char)*s == 0x7f) return true;
    return false;
}

// Example: "a b" becomes "a%20b". The unsigned type matters: with a negative char, c >> 4 would
// index outside hex.
std::string Escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Folds ASCII letters only, so the result does not depend on the locale; a need not end in a NUL.
bool EqNoCase(const char* a, size_t alen, const char* b) {
    size_t blen = std::strlen(b);
    if (alen != blen) return false;
    for (size_t i = 0; i < alen; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Finds the value of header name (case ignored) in a head block of len bytes; the first
// line (status or request line) is skipped. Leading and trailing blanks are dropped.
bool FindHeader(const char* head, int len, const char* name, std::string& value) {
    // Starts at the newline that ends the first line; without one p is null and the loop is
    // skipped.
    const char* p = (const char*)std::memchr(head, '\n', (size_t)len);
    const char* end = head + len;
    while (p && p < end) {
        const char* line = p + 1;
        const char* eol = (const char*)std::memchr(line, '\n', (size_t)(end - line));
        if (!eol) eol = end;
        const char* colon = (const char*)std::memchr(line, ':', (size_t)(eol - line));
        if (colon) {
            const char* ne = colon;
            while (ne > line && (ne[-1] == ' ' || ne[-1] == '\t')) ne--;
            // The first header of that name wins. "Content-Length : 42" matches as well, and gives
            // "42".
            if (EqNoCase(line, (size_t)(ne - line), name)) {
                const char* vb = colon + 1;
                const char* ve = eol;
                while (vb < ve && (*vb == ' ' || *vb == '\t')) vb++;
                while (ve > vb && (ve[-1] == '\r' || ve[-1] == ' ' || ve[-1] == '\t')) ve--;
                value.assign(vb, (size_t)(ve - vb));
                return true;
            }
        }
        p = eol < end ? eol : nullptr;
    }
    return false;
}

bool ContainsNoCase(const std::string& s, const char* word) {
    size_t wl = std::strlen(word);
    // Written as a sum because s.size() - wl would wrap around for a text shorter than word.
    for (size_t i = 0; i + wl <= s.size(); i++)
        if (EqNoCase(s.data() + i, wl, word)) return true;
    return false;
}

// Decimal number starting at the first digit of text; 0 without one, -1 beyond 2^53.
long long ReadDecimal(const char* p, const char* end) {
    while (p < end && !(*p >= '0' && *p <= '9')) {
        // Stops at the line end, so digits of the next line are not taken for this value.
        if (*p == '\r' || *p == '\n') return 0;
        p++;
    }
    long long v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        // Checked after each digit: v is at most 2^53 before the next step, and ten times that
        // still fits in a long long.
        if (v > (1LL << 53)) return -1;
    }
    return v;
}

// Position of the blank line ending the head, or -1.
int FindHeadEnd(const char* data, int len) {
    // The result is the offset after the four bytes, which is the head length: "HTTP/1.1 200 OK"
    // with its blank line gives 15 + 4 = 19.
    const void* p = memmem(data, (size_t)len, "\r\n\r\n", 4);
    return p ? (int)((const char*)p - data) + 4 : -1;
}

// Reads the number after the first blank: "HTTP/1.1 204 No Content" gives 204. No blank, no digits
// or a value above 999 gives 0.
int StatusOf(const char* data, int headLen) {
    const char* sp = (const char*)std::memchr(data, ' ', (size_t)headLen);
    if (!sp) return 0;
    long long v = ReadDecimal(sp + 1, data + headLen);
    return v < 0 || v > 999 ? 0 : (int)v;
}

// Content-Length of a head: the number on its line, 0 without digits, -1 bad, -2 absent.
long long HeadContentLength(const char* head, int headLen) {
    std::string v;
    if (!FindHeader(head, headLen, "Content-Length", v)) return -2;
    return ReadDecimal(v.data(), v.data() + v.size());
}

bool HeadChunked(const char* head, int headLen) {
    std::string v;
    return FindHeader(head, headLen, "Transfer-Encoding", v) && ContainsNoCase(v, "chunked");
}

} // namespace

// Looks at a reply without keeping state: -1 for a bad one, 0 while the head is incomplete, 2
// while body bytes are missing, 1 when complete. For a chunked reply contentLen is the encoded
// size, chunk lines included, and each call decodes from the first chunk again.
int ParseHead(const char* data, int len, int& headLen, int& contentLen) {
    contentLen = 0;
    if (!data || len <= 0) return 0;
    int hl = FindHeadEnd(data, len);
    if (hl < 0) return len > HTTP_MAX_HEAD ? -1 : 0;
    headLen = hl;
    if (HeadChunked(data, hl)) {
        HttpChunkDecoder dec;
        int used = 0;
        int r = dec.Feed(data + hl, len - hl, used, [](const char*, int) { return 0; });
        if (r < 0) return -1;
        if (r == 0) return 2;
        contentLen = used;
        return 1;
    }
    long long cl = HeadContentLength(data, hl);
    // An absent header (-2) passes and leaves contentLen at 0, so such a reply counts as complete.
    if (cl == -1 || cl > 0x7fffffffLL) return -1;
    if (cl > 0) contentLen = (int)cl;
    // With a head of 100 bytes, len 150 and a Content-Length of 80, 50 < 80 gives 2.
    return (long long)len - hl < contentLen ? 2 : 1;
}

// Unlike FindHeader, it compares the name with its case, searches the first line too and keeps
// blanks after the colon: "Host: a" gives " a". Failures leave value alone: -1 for bad arguments,
// -2 for more than 1023 bytes, -3 when not found.
int GetHeadValue(const char* head, int len, const char* name, SZString& value) {
    if (!head || !name || len < 1) return -1;
    if (len > 1023) return -2;
    std::string copy(head, (size_t)len);
    size_t pos = 0;
    size_t nl = std::strlen(name);
    while (pos < copy.size()) {
        size_t e = copy.find_first_of("\r\n", pos);
        if (e == std::string::npos) e = copy.size();
        if (e > pos) {
            std::string line = copy.substr(pos, e - pos);
            size_t colon = line.find(':');
            // Requiring the colon right at the name's length rules out longer names that merely
            // begin with it.
            if (colon != std::string::npos && colon == nl && line.compare(0, nl, name) == 0) {
                value = line.substr(colon + 1).c_str();
                return 0;
            }
        }
        pos = e + 1;
    }
    return -3;
}

// dstLen is the room on entry and the number of bytes written on return, the closing NUL not
// counted. Output that reaches room - 1 stops there with result 0, and so does input that ends
// early. Data without a gzip header, or room below 3, gives -7.
int GZipDecompress(const unsigned char* src, int srcLen, unsigned char* dst, int& dstLen) {
    int room = dstLen;
    dstLen = 0;
    if (room > 0 && dst) dst[0] = 0;
    if (!src || !dst || room < 3 || srcLen < 3 || src[0] != 0x1f || src[1] != 0x8b || src[2] != 0x08) return -7;
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // 31 is the largest window (15) plus 16, which tells zlib to expect a gzip wrapper.
    if (inflateInit2(&z, 31) != Z_OK) return -1;
    const unsigned char resync[2] = {0x78, 0x01};
    int resyncLeft = 0;
    bool resynced = false;
    int pos = 0;
    int result = 0;
    // One byte in and one out per call, so the output stops exactly at the room (less the NUL).
    while ((int)z.total_out < room - 1) {
        if (resyncLeft > 0) {
            z.next_in = const_cast<unsigned char*>(resync + (2 - resyncLeft));
        } else {
            if (pos >= srcLen) break;
            z.next_in = const_cast<unsigned char*>(src + pos);
        }
        z.avail_in = 1;
        uLong before = z.total_out;
        z.next_out = dst + z.total_out;
        z.avail_out = 1;
        int r = inflate(&z, Z_NO_FLUSH);
        int consumed = 1 - (int)z.avail_in;
        if (resyncLeft > 0) resyncLeft -= consumed;
        else pos += consumed;
        if (r == Z_STREAM_END) break;
        if (r == Z_OK) continue;
        // zlib uses Z_BUF_ERROR for lack of progress, not for bad data. The loop goes on only if a
        // byte moved, so it cannot spin.
        if (r == Z_BUF_ERROR && (consumed > 0 || z.total_out > before)) continue;
        if (r == Z_DATA_ERROR && !resynced) {
            resynced = true;
            resyncLeft = 2;
            continue;
        }
        if (r != Z_BUF_ERROR) result = -1;
        break;
    }
    dstLen = (int)z.total_out;
    dst[dstLen] = 0;
    if (inflateEnd(&z) != Z_OK) result = -1;
    return result;
}

// All or nothing: out is filled only when the stream reaches its end within maxOut bytes, and is
// empty on each failure.
int GZipDecompressAll(const unsigned char* src, int srcLen, std::string& out, size_t maxOut) {
    out.clear();
    if (!src || srcLen < 3 || src[0] != 0x1f || src[1] != 0x8b || src[2] != 0x08) return -7;
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit2(&z, 31) != Z_OK) return -1;
    z.next_in = const_cast<unsigned char*>(src);
    z.avail_in = (uInt)srcLen;
    unsigned char buf[16384];
    int result = -1;
    for (;;) {
        z.next_out = buf;
        z.avail_out = sizeof(buf);
        int r = inflate(&z, Z_NO_FLUSH);
        size_t got = sizeof(buf) - z.avail_out;
        // Tested before appending, so out never grows past maxOut.
        if (out.size() + got > maxOut) break;
        out.append((const char*)buf, got);
        if (r == Z_STREAM_END) { result = 0; break; }
        if (r != Z_OK) break;            // data error, or truncated input (Z_BUF_ERROR)
    }
    inflateEnd(&z);
    if (result != 0) out.clear();
    return result;
}

CHttpProtocol::CHttpProtocol() : m_method("POST"), m_version("HTTP/1.1") {
    // An ordinary entry of m_heads: SetHead can replace it, or remove it with a null value.
    m_heads["User-Agent"] = "Moblie IOS APP";
}

// An unfinished download leaves no .part file behind.
CHttpProtocol::~CHttpProtocol() { FileAbort(); }

int CHttpProtocol::SetMethod(const char* name) {
    const char* n = name ? name : "";
    for (const char* p = n; *p; ++p)
        if (!IsTokenChar(*p)) return -1;
    m_method = n;
    return 0;
}

// A refused target leaves the target, host and port as they were.
int CHttpProtocol::SetURL(const char* target, const char* host, int port) {
    if (target && HasCtlOrBlank(target)) return -1;
    m_target = target;
    return SetHost(host, port);
}

// An empty host or a port of 0 or less keeps the current value, so either can be changed alone.
int CHttpProtocol::SetHost(const char* host, int port) {
    if (host && *host) {
        if (HasCtlOrBlank(host)) return -1;
        m_host = host;
    }
    if (port > 0) m_port = port;
    return 0;
}

// A null value removes the header. Line breaks in a value are refused because they would start
// another header or end the head.
int CHttpProtocol::SetHead(const char* name, const char* value) {
    if (!name || !*name) return -1;
    for (const char* p = name; *p; ++p)
        if (!IsTokenChar(*p)) return -1;
    if (!value) {
        m_heads.erase(name);
        return 0;
    }
    if (std::strpbrk(value, "\r\n")) return -1;
    m_heads[name] = value;
    return 0;
}

int CHttpProtocol::SetHeadInt(const char* name, int value) {
    return SetHead(name, std::to_string(value).c_str());
}

// Takes raw text, since BuildPacket escapes it; a value already escaped as "%20" would go out as
// "%2520".
int CHttpProtocol::SetQuery(const char* name, const char* value) {
    if (!name || !*name) return -1;
    if (!value) {
        m_queries.erase(name);
        return 0;
    }
    m_queries[name] = value;
    return 0;
}

int CHttpProtocol::SetContent(const char* text) {
    m_content = text ? text : "";
    return 0;
}

int CHttpProtocol::SetBinaryContent(const void* data, int len) {
    // Cleared before the check, so a refused call also drops the earlier binary body.
    m_binary.clear();
    if (!data || len <= 0) return -1;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    m_binary.assign(b, b + len);
    // Replaces a type set before, so a caller's own Content-Type has to be set after this call.
    m_heads["Content-Type"] = "application/octet-stream";
    return 0;
}

int CHttpProtocol::AddFormString(int receiver, int tag, const char* name, const char* value) {
    m_forms.push_back(std::make_unique<CFormStringData>(receiver, tag, name, value));
    return 0;
}

int CHttpProtocol::AddFormFile(int receiver, int tag, const char* name, const char* fileName,
                               const char* path, const char* contentType) {
    m_forms.push_back(std::make_unique<CFormFileData>(receiver, tag, name, fileName, path, contentType));
    return 0;
}

int CHttpProtocol::SetSaveFile(const char* path) {
    m_savePath = path;
    // The mode keeps SetReplyData from building a reply object, while the path is what sends
    // ParseEx to ParseFile.
    m_mode = MODE_FILE;
    return 0;
}

// This becomes the Content-Length, so the sender must write one boundary per part and one end
// boundary. Parts of 1202 and 80 bytes give 1282 + 2 * HTTP_BOUNDARY_LEN + HTTP_BOUNDARY_END_LEN.
int CHttpProtocol::GetFormBodyLen() {
    if (m_forms.empty()) return 0;
    long long total = HTTP_BOUNDARY_END_LEN;
    for (auto& f : m_forms) total += (long long)f->GetSize() + HTTP_BOUNDARY_LEN;
    return total > 0x7fffffffLL ? 0x7fffffff : (int)total;
}

// For a form the packet holds the head only, and the parts are sent separately. The returned
// pointer stays valid until the packet is freed or built again.
const char* CHttpProtocol::BuildPacket(int& len) {
    FreePacket();
    std::string h = std::string(m_method.c_str()) + " ";
    if (!m_target.Empty()) {
        h += m_target.c_str();
        // The blank before the version comes from here or from the query branch, never both: "/a"
        // with x=1 gives "/a?x=1 HTTP/1.1".
        if (m_queries.empty()) h += " ";
    }
    if (!m_queries.empty()) {
        h += "?";
        bool first = true;
        for (auto& q : m_queries) {
            if (!first) h += "&";
            first = false;
            h += Escape(q.first) + "=" + Escape(q.second);
        }
        h += " ";
    }
    h += std::string(m_version.c_str()) + "\r\n";

    // A binary body wins over a text body, for the length and for the bytes alike.
    if (!m_forms.empty()) {
        m_boundary = HTTP_BOUNDARY_LINE;
        m_endBoundary = HTTP_BOUNDARY_END;
        // A form overwrites the caller's Content-Type, while the two other branches keep one that
        // is set.
        m_heads["Content-Type"] = HTTP_MULTIPART_TYPE;
        m_heads["Content-Length"] = std::to_string(GetFormBodyLen());
    } else if (!m_binary.empty()) {
        m_heads["Content-Length"] = std::to_string(m_binary.size());
        if (!m_heads.count("Content-Type")) m_heads["Content-Type"] = "application/octet-stream";
    } else if (!m_content.empty()) {
        m_heads["Content-Length"] = std::to_string(m_content.size());
        if (!m_heads.count("Content-Type")) m_heads["Content-Type"] = "text/html";
    }
    for (auto& kv : m_heads) h += kv.first + ": " + kv.second + "\r\n";
    h += "\r\n";
    m_headText = h;

    std::string body;
    if (m_forms.empty()) {
        if (!m_binary.empty()) body.assign((const char*)m_binary.data(), m_binary.size());
        else body = m_content;
    }
    m_packet = std::make_unique_for_overwrite<char[]>(h.size() + body.size() + 1);
    char* p = m_packet.get();
    std::memcpy(p, h.data(), h.size());
    if (!body.empty()) std::memcpy(p + h.size(), body.data(), body.size());
    // The NUL is a convenience for text use and is not counted in len.
    p[h.size() + body.size()] = 0;
    m_packetLen = (int)(h.size() + body.size());
    len = m_packetLen;
    return p;
}

// Drops the binary body, the packet and the save path along with the reply state; method, headers,
// queries, form parts and text stay.
int CHttpProtocol::Reset() {
    m_binary.clear();
    FreePacket();
    FileAbort();
    m_savePath = "";
    m_written = 0;
    m_fileLength = -1;
    m_headSeen = false;
    m_status = 0;
    if (m_scan) m_scan->Clear();
    return 0;
}

// Prepares for another reply while keeping the save path and the built packet. The request text in
// m_content is lost, so a retry has to resend the existing packet instead of building a new one.
void CHttpProtocol::ResetReply() {
    m_headLen = 0;
    m_contentLen = 0;
    m_written = 0;
    m_fileLength = -1;
    m_headSeen = false;
    m_content.clear();
    FileAbort();
    if (m_scan) m_scan->Clear();
}

long long CHttpProtocol::GetFileLimit() const {
    if (m_fileLimit > 0) return m_fileLimit;
    std::string v = CCloudSettings::Instance().Get("HttpMaxFileBytes");
    char* end = nullptr;
    long long n = v.empty() ? 0 : std::strtoll(v.c_str(), &end, 10);
    // The whole setting must be a positive number: "100k" leaves end at the "k" and gives the
    // default.
    return (n > 0 && end && *end == 0) ? n : HTTP_DEFAULT_FILE_LIMIT;
}

CHttpProtocol::ScanState& CHttpProtocol::Scan() {
    if (!m_scan) m_scan = std::make_unique<ScanState>();
    return *m_scan;
}

const char* CHttpProtocol::GetHead() {
    XLog_Message(3, 0, "SDK_LOG", "%d", (int)m_headCopy.size());
    return m_headCopy.c_str();
}

XData* CHttpProtocol::TakeData() { return m_replyData.Detach(); }

void CHttpProtocol::ReleaseRefAndClear(CHttpProtocol*& slot) {
    if (slot) slot->Release();
    slot = nullptr;
}

void CHttpProtocol::SetReplyData(const char* data, int len) {
    if (m_mode != MODE_TEXT && m_mode != MODE_DATA) return;
    m_replyData = MakeRef<XData>(data, len, 1);
}

// Relies on m_status being set already. A reply to HEAD may announce 500 bytes that never come, so
// the cases without a body are tested first; chunked then goes before Content-Length.
int CHttpProtocol::BodyKindOf(const char* head, int headLen) {
    if ((m_status >= 100 && m_status < 200) || m_status == 204 || m_status == 304 || m_method == "HEAD")
        return BODY_NONE;
    if (HeadChunked(head, headLen)) return BODY_CHUNKED;
    // A malformed length (-1) also counts as BODY_LENGTH, so that the callers refuse the reply
    // instead of waiting for a close.
    if (HeadContentLength(head, headLen) != -2) return BODY_LENGTH;
    return BODY_CLOSE;
}

int CHttpProtocol::Parse(const char* data, int len) {
    m_content.clear();
    int headLen = 0, contentLen = 0;
    return ParseEx(data, len, headLen, contentLen);
}

int CHttpProtocol::ParseEx(const char* data, int len, int& headLen, int& contentLen) {
    if (!data || len < 0) return EHTTP_PARSE_BAD;
    int r = m_savePath.Empty() ? ParseMemory(data, len, headLen, contentLen)
                               : ParseFile(data, len, headLen, contentLen);
    return r;
}

namespace {
// Only the exact lower-case value counts; other encodings stay as received.
bool HeadGzip(const std::string& head) {
    std::string v;
    return FindHeader(head.data(), (int)head.size(), "Content-Encoding", v) && v == "gzip";
}
} // namespace

// Reads m_headCopy, which must be set before. If inflating fails, the body stays as received.
void CHttpProtocol::TryInflate() {
    if (!HeadGzip(m_headCopy)) return;
    std::string out;
    if (GZipDecompressAll((const unsigned char*)m_content.data(), (int)m_content.size(), out, kMaxInflate) != 0)
        return;
    m_content.swap(out);
    m_contentLen = (int)m_content.size();
    XLog_Message(3, 0, "SDK_LOG", "ZIP:[%d bytes]\n", m_contentLen);
}

// While a reply is incomplete the caller keeps the buffer and passes it again, longer, except
// after EHTTP_PARSE_CONSUMED, when the next call must bring only bytes that follow.
int CHttpProtocol::ParseMemory(const char* data, int len, int& headLen, int& contentLen) {
    m_content.clear();
    ScanState& s = Scan();
    if (s.streaming) {
        // A large body already under way: every byte given is body.
        size_t take = (size_t)std::min<long long>(len, s.length - (long long)s.body.size());
        s.body.append(data, take);
        headLen = m_headLen;
        if ((long long)s.body.size() < s.length) return EHTTP_PARSE_CONSUMED;
        m_content.swap(s.body);
        m_contentLen = (int)m_content.size();
        SetReplyData(m_content.data(), m_contentLen);
        s.Clear();
        contentLen = m_contentLen;
        return EHTTP_PARSE_DONE;
    }
    if (!s.Continues(data, len)) s.Start(data, len);
    if (s.headLen == 0) {
        // Only the new bytes (and the three before them, for a split blank line) are searched.
        int from = s.scanned > 3 ? s.scanned - 3 : 0;
        int hl = FindHeadEnd(data + from, len - from);
        if (hl < 0) {
            s.scanned = len;
            if (len > HTTP_MAX_HEAD) {
                s.Clear();
                return EHTTP_PARSE_BAD;
            }
            return EHTTP_PARSE_HEAD_PART;
        }
        // Makes the offset count from data again. With 100 bytes scanned and the blank line at
        // bytes 98 to 101, the search starts at 97 and returns 5, so the head length is 102.
        hl += from;
        if (len < 5 || std::strncmp(data, "HTTP/", 5) != 0) {
            s.Clear();
            return EHTTP_PARSE_BAD;
        }
        m_status = StatusOf(data, hl);
        m_bodyKind = BodyKindOf(data, hl);
        if (m_bodyKind == BODY_LENGTH) {
            long long cl = HeadContentLength(data, hl);
            // A memory reply must fit an int-sized buffer.
            if (cl < 0 || cl > 0x7fffffffLL) {
                s.Clear();
                return EHTTP_PARSE_BAD;
            }
            s.length = cl;
        }
        s.headLen = hl;
        // The chunk decoder must begin at the first body byte, not at the end of the buffer.
        s.scanned = hl;
    }
    const int hl = s.headLen;
    m_headLen = headLen = hl;
    switch (m_bodyKind) {
    case BODY_NONE:
        m_contentLen = 0;
        break;
    case BODY_LENGTH:
        if ((long long)len - hl < s.length) {
            s.scanned = len;
            // A large body the exchange's buffer could hold is gathered here instead, so the
            // buffer starts over warm and the bytes are copied once.
            if (s.length >= kStreamBody && s.length <= m_bodyLimit) {
                m_headCopy.assign(data, (size_t)hl);
                // Room for the whole body up front, so it never moves while it fills, and the
                // huge-page advice comes before the first write touches the memory.
                s.body.reserve((size_t)s.length);
                cloud_internal::AdviseHugePages(s.body.data(), (size_t)s.length);
                s.body.assign(data + hl, (size_t)(len - hl));
                // From now on the start of each buffer is body, with no head in front of it.
                s.streaming = true;
                return EHTTP_PARSE_CONSUMED;
            }
            return EHTTP_PARSE_MORE;
        }
        m_contentLen = (int)s.length;
        m_content.reserve((size_t)s.length);
        cloud_internal::AdviseHugePages(m_content.data(), (size_t)s.length);
        // Takes exactly the announced length; bytes after it are left out.
        m_content.assign(data + hl, (size_t)s.length);
        break;
    case BODY_CHUNKED: {
        int used = 0;
        // Gets only the bytes not seen yet, because the decoder remembers its place between calls.
        int r = s.dec.Feed(data + s.scanned, len - s.scanned, used, [&](const char* p, int n) {
            s.body.append(p, (size_t)n);
            return 0;
        });
        s.scanned = len;
        if (r < 0) {
            s.Clear();
            return EHTTP_PARSE_BAD;
        }
        if (r == 0) return EHTTP_PARSE_MORE;
        m_content.swap(s.body);
        m_contentLen = (int)m_content.size();
        break;
    }
    case BODY_CLOSE:
    default:
        // The body runs to the peer's close; ParseClose completes it.
        s.scanned = len;
        return EHTTP_PARSE_MORE;
    }
    // Has to come before TryInflate, which looks for Content-Encoding in this copy.
    m_headCopy.assign(data, (size_t)hl);
    // The application gets the body it asked for: inflated before it is handed over.
    if (m_bodyKind == BODY_CHUNKED) TryInflate();
    SetReplyData(m_content.data(), (int)m_content.size());
    // Without this, a next reply at the same address could be taken for a continuation of this
    // one.
    s.Clear();
    contentLen = m_contentLen;
    return EHTTP_PARSE_DONE;
}

// Returns 1 when the close was the proper end of the reply, and 0 when the reply has another end
// mark, so the close cut it short. In file mode the body is on disk already and data is not used.
int CHttpProtocol::ParseClose(const char* data, int len) {
    if (!m_savePath.Empty()) {
        if (!m_headSeen || m_bodyKind != BODY_CLOSE) return 0;
        m_contentLen = (int)std::min<long long>(m_written, 0x7fffffff);
        return FileFinish() == 0 ? 1 : 0;
    }
    if (!data || len <= 0) return 0;
    int hl = FindHeadEnd(data, len);
    if (hl < 0 || len < 5 || std::strncmp(data, "HTTP/", 5) != 0) return 0;
    m_status = StatusOf(data, hl);
    if (BodyKindOf(data, hl) != BODY_CLOSE) return 0;
    m_bodyKind = BODY_CLOSE;
    m_headLen = hl;
    m_content.assign(data + hl, (size_t)(len - hl));
    m_contentLen = len - hl;
    m_headCopy.assign(data, (size_t)hl);
    SetReplyData(m_content.data(), m_contentLen);
    if (m_scan) m_scan->Clear();
    return 1;
}

int CHttpProtocol::FileWrite(const char* data, int len) {
    if (len <= 0) return 0;
    // The announced length is checked elsewhere; this also stops chunked, inflated and close-ended
    // bodies as they grow. With a limit of 1000 and 900 written, a piece of 200 is refused whole.
    if (m_written + len > GetFileLimit()) return EHTTP_PARSE_TOO_BIG;
    // The C library drops buffered bytes whose flush failed (a full disk) and still takes the
    // next ones whole: its error flag tells.
    if (!m_file || std::fwrite(data, 1, (size_t)len, m_file) != (size_t)len || std::ferror(m_file))
        return EHTTP_PARSE_FILE;
    m_written += len;
    return 0;
}

// Body bytes of a file download: inflated first when the reply is a gzip-encoded chunked
// one. The first three bytes decide, as in memory mode: a body that is not a gzip stream is
// stored as received. flush writes out bytes still held for that decision.
int CHttpProtocol::FileSink(const char* data, int len, bool flush) {
    ScanState& s = Scan();
    // Returning 0 lets the decoder go on to the last chunk.
    if (s.zEnded) return 0;  // bytes after the end of the stream are not part of the file
    if (!s.zChecked) {
        if (!HeadGzip(m_headCopy)) {
            s.zChecked = true;
        } else {
            s.zHead.append(data, (size_t)len);
            // A first chunk of only 1f 8b is held here; the next chunk completes the three bytes.
            if (s.zHead.size() < 3 && !flush) return 0;
            s.zChecked = true;
            std::string held;
            held.swap(s.zHead);
            const unsigned char* h = (const unsigned char*)held.data();
            if (held.size() >= 3 && h[0] == 0x1f && h[1] == 0x8b && h[2] == 0x08) {
                s.z = std::make_unique<z_stream>();
                if (inflateInit2(s.z.get(), 31) != Z_OK) {
                    s.z.reset();
                    return s.sinkError = EHTTP_PARSE_BAD;
                }
            }
            // held already includes data. zChecked is set by now, so the recursion goes one level
            // deep.
            return FileSink(held.data(), (int)held.size(), false);
        }
    }
    if (!s.z) {
        int r = FileWrite(data, len);
        if (r) s.sinkError = r;
        return r;
    }
    unsigned char out[65536];
    s.z->next_in = (Bytef*)const_cast<char*>(data);
    s.z->avail_in = (uInt)len;
    while (s.z->avail_in > 0) {
        s.z->next_out = out;
        s.z->avail_out = sizeof out;
        int zr = inflate(s.z.get(), Z_NO_FLUSH);
        int w = FileWrite((const char*)out, (int)(sizeof out - s.z->avail_out));
        if (w) return s.sinkError = w;
        if (zr == Z_STREAM_END) {
            // Clearing z marks the stream as complete for the check in ParseFile.
            s.EndInflate();
            s.zEnded = true;
            return 0;
        }
        if (zr != Z_OK && zr != Z_BUF_ERROR) return s.sinkError = EHTTP_PARSE_BAD;
        // Room left in out means zlib wants more input, which the next chunk brings.
        if (zr == Z_BUF_ERROR && s.z->avail_out != 0) break;
    }
    return 0;
}

// Gives the download its final name only when flush, sync and close are behind it. On failure the
// .part file is removed, and a file already at m_savePath stays as it was.
int CHttpProtocol::FileFinish() {
    if (!m_file) return -1;
    // One flush to the disk, before the rename that makes the file visible.
    int r = std::fflush(m_file) == 0 && !std::ferror(m_file) && fsync(fileno(m_file)) == 0 ? 0 : -1;
    std::fclose(m_file);
    m_file = nullptr;
    if (r == 0 && std::rename(m_tempPath.c_str(), m_savePath.c_str()) != 0) r = -1;
    if (r != 0) std::remove(m_tempPath.c_str());
    m_tempPath.clear();
    XLog_Message(3, 0, "SDK_LOG", "fileName: Over[nFileWrited:%lld]\n", m_written);
    return r;
}

// May be called at any time: FileFinish clears m_tempPath, so a completed download is not touched.
void CHttpProtocol::FileAbort() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    if (!m_tempPath.empty()) std::remove(m_tempPath.c_str());
    m_tempPath.clear();
}

// Until the head is complete the caller must keep its bytes and pass them again; after that each
// buffer is used up by the call.
int CHttpProtocol::ParseFile(const char* data, int len, int& headLen, int& contentLen) {
    const char* body = data;
    int avail = len;
    ScanState& s = Scan();
    if (!m_headSeen) {
        int hl = FindHeadEnd(data, len);
        if (hl < 0) return len > HTTP_MAX_HEAD ? EHTTP_PARSE_BAD : EHTTP_PARSE_HEAD_PART;
        if (len < 5 || std::strncmp(data, "HTTP/", 5) != 0) return EHTTP_PARSE_BAD;
        m_status = StatusOf(data, hl);
        m_bodyKind = BodyKindOf(data, hl);
        m_headLen = headLen = hl;
        m_headCopy.assign(data, (size_t)hl);
        m_contentLen = 0;
        m_fileLength = -1;
        if (m_bodyKind == BODY_LENGTH) {
            long long cl = HeadContentLength(data, hl);
            if (cl < 0) return EHTTP_PARSE_BAD;
            m_fileLength = cl;
            // The int result is capped while m_fileLength keeps the true size: a body of
            // 3000000000 bytes reports 2147483647.
            m_contentLen = (int)std::min<long long>(cl, 0x7fffffff);
        }
        // An error page is not the file that was asked for.
        if (m_status < 200 || m_status > 299) return EHTTP_PARSE_STATUS;
        // A reply announcing more than the limit is refused before anything is written.
        if (m_fileLength > GetFileLimit()) return EHTTP_PARSE_TOO_BIG;
        FileAbort();
        // Next to the target, so the later rename stays within one file system.
        m_tempPath = std::string(m_savePath.c_str()) + ".part";
        // Readable by the owner only, and emptied if an earlier attempt left one.
        int fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        XLog_Message(3, 0, "SDK_LOG", "fileName:[%s]\n", m_savePath.c_str());
        if (!m_file) {
            if (fd >= 0) ::close(fd);
            std::remove(m_tempPath.c_str());
            m_tempPath.clear();
            return EHTTP_PARSE_FILE;
        }
        // A buffer of 256 KiB, which has to be set before the first write to the stream.
        setvbuf(m_file, nullptr, _IOFBF, 1 << 18);
        // Stays set after success or failure, so Reset or ResetReply must run before another reply
        // is parsed into a file.
        m_headSeen = true;
        m_written = 0;
        s.Clear();
        body = data + hl;
        avail = len - hl;
    }
    int r = EHTTP_PARSE_CONSUMED;
    int w = 0;
    switch (m_bodyKind) {
    case BODY_NONE:
        r = EHTTP_PARSE_DONE;
        break;
    case BODY_LENGTH: {
        long long left = m_fileLength - m_written;
        w = FileWrite(body, (int)std::min<long long>(left, avail));
        // A Content-Length of 0 is done at once, and an empty file is created.
        if (w == 0 && m_written == m_fileLength) r = EHTTP_PARSE_DONE;
        break;
    }
    case BODY_CHUNKED: {
        int used = 0;
        int c = s.dec.Feed(body, avail, used, [&](const char* p, int n) { return FileSink(p, n, false); });
        // -2 means the sink stopped the decoder; other negative values mean bad chunk data.
        if (c == -2) {
            w = s.sinkError ? s.sinkError : EHTTP_PARSE_FILE;
        } else if (c < 0) {
            w = EHTTP_PARSE_BAD;
        } else if (c == 1) {
            // A body of fewer than three bytes is still held or undecided here and is now written
            // as received.
            if (!s.zChecked) w = FileSink("", 0, true);
            // A gzip stream cut short is a broken reply, not a shorter file.
            if (w == 0 && s.z) w = EHTTP_PARSE_BAD;
            m_contentLen = (int)std::min<long long>(m_written, 0x7fffffff);
            r = EHTTP_PARSE_DONE;
        }
        break;
    }
    case BODY_CLOSE:
    default:
        // The end is not known here, so the result stays EHTTP_PARSE_CONSUMED until ParseClose
        // finishes the file.
        w = FileWrite(body, avail);
        break;
    }
    if (w != 0) {
        FileAbort();
        s.Clear();
        return w;
    }
    XLog_Message(3, 0, "SDK_LOG", "fileName:[nFileWrited:%lld]\n", m_written);
    if (r == EHTTP_PARSE_DONE) {
        s.Clear();
        if (FileFinish() != 0) return EHTTP_PARSE_FILE;
    }
    headLen = m_headLen;
    contentLen = m_contentLen;
    return r;
}
