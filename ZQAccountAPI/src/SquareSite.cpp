/*
 * Helpers around the site's web pages and uploads: they pick known links out of a reply, store a
 * page's cookies, and check that a file to upload lies inside a configured folder.
 * SiteLinkPrefixes feeds ExtractSiteLinks, and MediaFolders feeds FileInsideFolders. Both lists
 * come from CCloudSettings and are passed in as arguments, so the checks themselves read no
 * settings.
 */
#include "ZQAccountAPI/SquareSite.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include "cloud/CCloudSettings.h"
#include "cloud/CCookieStore.h"

namespace ZQAccountAPI {

namespace {

// The search goes on behind the inserted text, so a replacement is not scanned again. An empty
// from would never end the loop.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The resolved path, or "" when it does not exist.
std::string Resolved(const std::string& p) {
    char buf[PATH_MAX];
    return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

} // namespace

// The order fixes the slot each link gets in ExtractSiteLinks, so keep it.
std::vector<std::string> SiteLinkPrefixes() {
    const CCloudSettings& s = CCloudSettings::Instance();
    return {s.Get("Site.Forum"), s.Get("Site.Mobile"), s.Get("Site.Square"), s.Get("Site.Main")};
}

int ExtractSiteLinks(const char* reply, const std::vector<std::string>& prefixes, unsigned char* out) {
    if (!out) return 0;
    std::memset(out, 0, SITE_LINK_BUFFER);
    if (!reply) return 0;
    // JSON may write "/" as "\/", which would hide a plain prefix, and nested JSON escapes the
    // quote that ends a link.
    const std::string text = ReplaceAll(ReplaceAll(reply, "\\/", "/"), "\\\"", "\"");
    int found = 0;
    for (size_t i = 0; i < prefixes.size() && i < SITE_LINK_COUNT; i++) {
        if (prefixes[i].empty()) continue;
        const size_t at = text.find(prefixes[i]);
        if (at == std::string::npos) continue;
        size_t end = text.find('"', at);
        if (end == std::string::npos) end = text.size();
        // One byte of the slot is left from the memset as the terminating zero; longer links are
        // cut.
        const size_t n = std::min<size_t>(end - at, SITE_LINK_SLOT - 1);
        std::memcpy(out + i * SITE_LINK_SLOT, text.data() + at, n);
        found++;
    }
    return found;
}

int EnterCookies(const char* cookie, const char* url) {
    if (!cookie || !url) return 0;
    std::string u = url;
    const size_t scheme = u.find("://");
    u = scheme == std::string::npos ? u : u.substr(scheme + 3);
    const size_t slash = u.find('/');
    std::string host = u.substr(0, slash);
    std::string path = slash == std::string::npos ? "" : u.substr(slash);
    const size_t q = path.find_first_of("?#");
    if (q != std::string::npos) path.resize(q);
    if (path.empty()) path = '/';  // a char: gcc 12 at -O3 misreads a one-letter literal's copy as overlapping
    // The host without a port or user part, as a cookie domain is written.
    if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    // An IPv6 host has colons of its own, so brackets are handled before the port: "[::1]:80"
    // gives "::1".
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        host = host.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        host.resize(colon);
    }
    if (host.empty()) return 0;
    int n = 0;
    const std::string text = cookie;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(pos, end - pos);
        pos = end + 1;
        // Only the first "=" splits, so "t=a=b" stores the value "a=b".
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Trim(piece.substr(0, eq));
        if (name.empty()) continue;
        CCookieStore::Instance().SetCookie({name, Trim(piece.substr(eq + 1)), host, path});
        n++;
    }
    return n;
}

std::vector<std::string> MediaFolders() {
    std::vector<std::string> out;
    const std::string list = CCloudSettings::Instance().Get("Upload.MediaFolders");
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t end = list.find(';', pos);
        if (end == std::string::npos) end = list.size();
        const std::string f = Trim(list.substr(pos, end - pos));
        if (!f.empty()) out.push_back(f);
        pos = end + 1;
    }
    return out;
}

// Both sides are resolved first, so links and ".." cannot make an outside file look inside.
// Returns the resolved path, or "" for no match or anything but a regular file.
std::string FileInsideFolders(const char* path, const std::vector<std::string>& folders) {
    if (!path || !*path) return "";
    const std::string file = Resolved(path);
    struct stat st;
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    for (const std::string& f : folders) {
        std::string dir = Resolved(f);
        if (dir.empty()) continue;
        // The closing slash keeps folder "/media" from matching "/media2/x".
        if (dir.back() != '/') dir += '/';
        if (file.compare(0, dir.size(), dir) == 0) return file;
    }
    return "";
}

}  // namespace ZQAccountAPI
