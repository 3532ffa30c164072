/*
 * Shared helpers for the agent's control, access and relay code: an HTTP parser and builders for
 * messages sized by Content-Length, JSON text in one fixed spacing, random strings and IPv4 TCP
 * sockets. The parser is given whatever bytes the caller has collected so far and answers 0 until
 * a message is whole, so callers append to their buffer and call it again. No state is kept
 * between calls. A socket from agent_connect_socket may still be connecting, so its user waits for
 * a write event and checks SO_ERROR first.
 */
#include "agent/AgentHttp.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <json/json.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include "base/XClock.h"

namespace {
const char kCrlf2[] = "\r\n\r\n";

// The bound i + 4 <= len keeps memcmp inside the text, so input shorter than four bytes gives -1.
int FindBlock(const char* text, int len) {
    for (int i = 0; i + 4 <= len; i++)
        if (memcmp(text + i, kCrlf2, 4) == 0) return i;
    return -1;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}

// Strict decimal of a header value: blanks around, digits only, no overflow past int.
bool ParseLength(const std::string& raw, long long* out) {
    // The value still ends in the CR of its header line, because the parser cuts lines at LF; the
    // last loop accepts that CR. " 12\r" gives 12, while "12a" and "-1" are refused.
    size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) i++;
    size_t start = i;
    long long v = 0;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9') {
        v = v * 10 + (raw[i] - '0');
        // Checked after each digit, so v is small enough for the next multiplication. 2147483647
        // passes and 2147483648 fails.
        if (v > 0x7fffffffLL) return false;
        i++;
    }
    // A blank value is an error here, not a length of 0.
    if (i == start) return false;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r')) i++;
    if (i != raw.size()) return false;
    *out = v;
    return true;
}

// Appends to out by recursion and puts everything on one line, with blanks inside filled brackets
// and around colons: {"a":1,"b":[]} becomes { "a" : 1, "b" : [] }.
void WriteJson(const Json::Value& v, std::string& out) {
    switch (v.type()) {
    case Json::objectValue: {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += "{ ";
        bool first = true;
        for (const std::string& name : v.getMemberNames()) { // sorted by name
            if (!first) out += ", ";
            first = false;
            out += Json::valueToQuotedString(name.c_str());
            out += " : ";
            WriteJson(v[name], out);
        }
        out += " }";
        return;
    }
    case Json::arrayValue: {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += "[ ";
        for (Json::ArrayIndex i = 0; i < v.size(); i++) {
            if (i) out += ", ";
            WriteJson(v[i], out);
        }
        out += " ]";
        return;
    }
    case Json::stringValue: out += Json::valueToQuotedString(v.asCString()); return;
    default: {
        Json::StreamWriterBuilder b;
        // Without indentation the library adds no line breaks, so numbers, booleans and null fit
        // into the line being built.
        b["indentation"] = "";
        out += Json::writeString(b, v);
        return;
    }
    }
}
} // namespace

// Returns 1 for a whole message, 0 when more bytes are needed and -1 when the text can't become
// valid. *msg is written only on 1, and its positions are offsets into the caller's buffer. With a
// 40-byte head and "Content-Length: 5", 44 bytes give 0; 47 bytes give 1 and leave two for the
// next message.
int agent_http_parse(const char* text, int len, AgentMessage* msg) {
    if (!text || len <= 0 || !msg) return 0;
    int blockEnd = FindBlock(text, len);
    if (blockEnd < 0) return 0;
    const int headLen = blockEnd + 4;
    // Can't be null: the head ends in the blank-line block, which itself contains a CRLF.
    const char* lineEnd = (const char*)memmem(text, headLen, "\r\n", 2);
    std::string first(text, lineEnd - text);
    std::vector<std::string> words;
    // Repeated blanks give empty pieces; dropping them keeps words[1] the second real word.
    for (const std::string& w : agent_split(first, ' '))
        if (!w.empty()) words.push_back(w);
    if (words.size() < 2) return -1;
    AgentMessage m;
    // The first word alone decides the kind, so callers check kind before using status or method.
    if (words[0] == "HTTP/1.1") {
        m.kind = AgentMessage::KIND_RESPONSE;
        m.status = atoi(words[1].c_str());
    } else {
        m.kind = AgentMessage::KIND_REQUEST;
        m.method = words[0];
        m.url = words[1];
    }
    // Header lines end with LF; a line that is only CR ends the block.
    const char* p = lineEnd + 2;
    const char* end = text + headLen;
    while (p < end) {
        const char* nl = (const char*)memchr(p, '\n', end - p);
        if (!nl) break;
        std::string line(p, nl - p);
        p = nl + 1;
        if (line == "\r" || line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Lower-case names make later lookups ignore case, and a repeated header replaces the
        // earlier one. The value keeps its leading blank and trailing CR, which the users of the
        // map must trim.
        m.headers[Lower(line.substr(0, colon))] = line.substr(colon + 1);
    }
    auto cl = m.headers.find("content-length");
    long long bodyLen = 0;
    if (cl == m.headers.end() || !ParseLength(cl->second, &bodyLen)) return -1;
    // Summed as long long, so a body length near the int limit plus the head is compared before
    // the cast to int.
    long long total = headLen + bodyLen;
    if (total > 0x7fffffffLL) return -1;
    if (len < total) return 0;
    m.bodyStart = headLen;
    m.bodyLength = (int)bodyLen;
    m.totalLength = (int)total;
    *msg = std::move(m);
    return 1;
}

std::string agent_http_request(const char* host, const char* method, const char* url, const char* body,
                               int bodyLen) {
    // The body ends at its first NUL; Content-Length says the same length.
    int n = body && bodyLen > 0 ? (int)strnlen(body, bodyLen) : 0;
    // Null host, method or url become empty text, so building can't fail on them.
    std::string out;
    out += method ? method : "";
    out += " ";
    out += url ? url : "";
    out += " HTTP/1.1\r\nHost: ";
    out += host ? host : "";
    out += "\r\nContent-Length: " + agent_itoa(n) + "\r\n\r\n";
    if (n) out.append(body, n);
    return out;
}

std::string agent_http_response(int code, const char* body, int bodyLen) {
    int n = body && bodyLen > 0 ? (int)strnlen(body, bodyLen) : 0;
    // The word after the code is fixed; agent_http_parse reads just the number.
    std::string out = "HTTP/1.1 " + agent_itoa(code) + " message\r\ncontent-length: " + agent_itoa(n) + "\r\n\r\n";
    if (n) out.append(body, n);
    return out;
}

// Returns n characters, or an empty string if n is outside 1 to 1023 or no random bytes can be
// had.
std::string agent_random_string(int n) {
    static const char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (n > 1023 || n <= 0) return std::string();
    std::string out;
    out.reserve(n);
    unsigned char buf[64];
    // Dropped bytes mean one block of 64 may not be enough, so blocks are drawn until n is
    // reached. Byte 251 gives index 35, 'z', while 252 to 255 are skipped.
    while ((int)out.size() < n) {
        ssize_t got = getrandom(buf, sizeof buf, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            // No random source at all: fall back to /dev/urandom.
            int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            got = fd >= 0 ? read(fd, buf, sizeof buf) : -1;
            if (fd >= 0) close(fd);
            if (got <= 0) return std::string();
        }
        for (ssize_t i = 0; i < got && (int)out.size() < n; i++)
            if (buf[i] < 252) out += kAlphabet[buf[i] % 36]; // 252 = 7 * 36: no bias
    }
    return out;
}

std::string agent_json_write(const Json::Value& v) {
    std::string out;
    WriteJson(v, out);
    out += "\n";
    return out;
}

bool agent_json_parse(const char* text, size_t len, Json::Value* out) {
    if (!text || !out) return false;
    Json::CharReaderBuilder b;
    b["collectComments"] = false;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string errs;
    // The end pointer bounds the text, so it needs no NUL; the error text is discarded and callers
    // learn just true or false.
    return r->parse(text, text + len, out, &errs);
}

int agent_listen_socket(const char* address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    // The tests run left to right and stop at the first failure, so a port out of range never
    // reaches bind. Port 0 is allowed and lets the system choose one. The address must be a
    // numeric IPv4 address, as no name lookup is done.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 || port < 0 || port > 65535 ||
        inet_pton(AF_INET, address ? address : "", &a.sin_addr) != 1 || bind(fd, (sockaddr*)&a, sizeof a) != 0 ||
        listen(fd, 5) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int set_socket_nonblock(int fd) {
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return -1;
    return 0;
}

int agent_connect_socket(const char* address, int port, int* err) {
    if (err) *err = 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address ? address : "", &a.sin_addr) != 1) {
        if (err) *err = EINVAL;
        return -1;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (err) *err = errno;
        return -1;
    }
    // EINPROGRESS is the normal result for a nonblocking connect and counts as success here; a
    // refusal may show up later in SO_ERROR.
    if (connect(fd, (sockaddr*)&a, sizeof a) != 0 && errno != EINPROGRESS) {
        if (err) *err = errno;
        close(fd);
        return -1;
    }
    return fd;
}

std::string agent_itoa(int value) { return std::to_string(value); }

// Keeps empty pieces: "a  b" split at the blank gives "a", "" and "b", and empty text gives one
// empty piece.
std::vector<std::string> agent_split(const std::string& text, char delim) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(delim, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

long long agent_now_seconds() { return (long long)(XBASIC::NowMs() / 1000); }
