#pragma once
// The process's shared cookie store (the stand-in for the platform's one): cookies by name,
// domain and path, set by the sign-in of a web site and read by whatever later talks to that
// site. Kept in memory only, never written to disk or a log line: its values are session
// secrets.
#include <mutex>
#include <string>
#include <vector>

class CCookieStore {
public:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain;
        std::string path;
    };

    static CCookieStore& Instance();

    // Adds a cookie, or replaces the one with the same name, domain and path.
    void SetCookie(const Cookie& c);
    // The cookies whose domain is host (case ignored) and whose path is a prefix of path.
    std::vector<Cookie> CookiesFor(const std::string& host, const std::string& path = "/") const;
    // "name=value; name=value" of CookiesFor, as a request's Cookie header carries it.
    std::string CookieHeader(const std::string& host, const std::string& path = "/") const;
    size_t Count() const;
    void Clear();

private:
    CCookieStore() = default;
    mutable std::mutex m_lock;
    std::vector<Cookie> m_cookies;
};
