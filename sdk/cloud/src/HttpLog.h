#pragma once
#include <string>
#include "cloud/CHttpProtocol.h"

namespace cloud_internal {

// Path segments that are authorisation codes become "***": the segment after "download"
// (alarm pictures "/download/<code>/<serial>/<id>.jpeg", cloud-media pieces) and after "hls"
// or "hls/stop" (cloud-media playlists "/hls/<code>/<serial>/...").
inline void MaskCodeSegments(std::string* target) {
    size_t from = 0;
    const size_t scheme = target->find("://");
    if (scheme != std::string::npos) {
        from = target->find('/', scheme + 3);
        if (from == std::string::npos) return;
    }
    if (from >= target->size() || (*target)[from] != '/') return;
    std::string out = target->substr(0, from);
    std::string prev, prev2;
    size_t pos = from;
    while (pos < target->size()) {
        size_t slash = target->find('/', pos + 1);
        const size_t end = slash == std::string::npos ? target->size() : slash;
        const std::string seg = target->substr(pos + 1, end - pos - 1);  // pos is at a '/'
        const bool code = (prev == "download" || (prev == "hls" && seg != "stop") || (prev == "stop" && prev2 == "hls")) &&
                          !seg.empty();
        out += "/" + (code ? std::string("***") : seg);
        prev2 = prev;
        prev = seg;
        pos = end;
    }
    *target = out;
}

// "METHOD host:port path" of a request for the log. Queries, bodies, headers (Cookie,
// Authorization) and anything after "?", "&", ";" or "#" in the target can carry tokens and
// passwords, so only the bare path is printed; user info in an absolute URL is dropped too.
inline std::string HttpLogLine(CHttpProtocol* p) {
    std::string target = p->GetURL();
    size_t cut = target.find_first_of("?&;#");
    if (cut != std::string::npos) target.resize(cut);
    size_t scheme = target.find("://");
    if (scheme != std::string::npos) {
        size_t auth = scheme + 3;
        size_t slash = target.find('/', auth);
        size_t at = target.rfind('@', slash == std::string::npos ? target.size() : slash);
        if (at != std::string::npos && at >= auth) target.erase(auth, at + 1 - auth);
    }
    MaskCodeSegments(&target);
    for (char& c : target)
        if ((unsigned char)c < 0x20 || (unsigned char)c == 0x7f) c = '?';
    return std::string(p->GetMethod()) + " " + p->GetHost() + ":" + std::to_string(p->GetPort()) + " " +
           (target.empty() ? "/" : target);
}

} // namespace cloud_internal
