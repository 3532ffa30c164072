#pragma once
#include <string>
#include "cloud/CHttpProtocol.h"

namespace cloud_internal {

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
    for (char& c : target)
        if ((unsigned char)c < 0x20 || (unsigned char)c == 0x7f) c = '?';
    return std::string(p->GetMethod()) + " " + p->GetHost() + ":" + std::to_string(p->GetPort()) + " " +
           (target.empty() ? "/" : target);
}

} // namespace cloud_internal
