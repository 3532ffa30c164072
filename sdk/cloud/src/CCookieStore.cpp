/*
 * Keeps the process's cookies in memory and renders those that fit a host and path as the value of
 * a Cookie header. One mutex guards the list, and lookups return copies, so callers hold no
 * reference into it.
 */
#include "cloud/CCookieStore.h"
#include <strings.h>

namespace {
// "/a" covers "/a" and "/a/b", not "/ab".
bool PathMatches(const std::string& cookiePath, const std::string& path) {
    if (path.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    // The size test comes first, so the index on the next line stays inside path.
    return path.size() == cookiePath.size() || (!cookiePath.empty() && cookiePath.back() == '/') ||
           path[cookiePath.size()] == '/';
}
} // namespace

CCookieStore& CCookieStore::Instance() {
    static CCookieStore s;
    return s;
}

void CCookieStore::SetCookie(const Cookie& c) {
    std::lock_guard<std::mutex> g(m_lock);
    // Name, domain (case ignored) and path identify a cookie; a second one with the same three
    // replaces the value.
    for (Cookie& have : m_cookies)
        if (have.name == c.name && strcasecmp(have.domain.c_str(), c.domain.c_str()) == 0 && have.path == c.path) {
            have.value = c.value;
            return;
        }
    m_cookies.push_back(c);
}

std::vector<CCookieStore::Cookie> CCookieStore::CookiesFor(const std::string& host, const std::string& path) const {
    std::vector<Cookie> out;
    std::lock_guard<std::mutex> g(m_lock);
    for (const Cookie& c : m_cookies)
        if (strcasecmp(c.domain.c_str(), host.c_str()) == 0 && PathMatches(c.path, path))
            out.push_back(c);
    return out;
}

// Takes no lock itself: CookiesFor does, and std::mutex cannot be locked twice by one thread.
std::string CCookieStore::CookieHeader(const std::string& host, const std::string& path) const {
    std::string h;
    for (const Cookie& c : CookiesFor(host, path)) {
        if (!h.empty()) h += "; ";
        h += c.name + "=" + c.value;
    }
    return h;
}

size_t CCookieStore::Count() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_cookies.size();
}

void CCookieStore::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_cookies.clear();
}
