/*
 * Parses text lines into a string map and serves lookups with a caller-supplied default. Loading
 * merges into the entries already there, a later duplicate key winning, and Get returns copies
 * made under the lock.
 */
#pragma once
// A key=value settings table ("#" comments, blanks trimmed) behind one lock; the SDK's
// settings objects keep their defaults and named accessors on top of it.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace XBASIC {

class XSettingsMap {
public:
    int LoadFile(const char* path) {
        if (!path || !*path) return -1;
        std::ifstream in(path);
        if (!in) return -1;
        std::string line;
        std::lock_guard<std::mutex> g(m_mutex);
        while (std::getline(in, line)) {
            std::string t = TrimBlanks(line);
            if (t.empty() || t[0] == '#') continue;
            // Only the first '=' splits: "url = a=b" gives key "url" and value "a=b".
            size_t eq = t.find('=');
            if (eq == std::string::npos) continue;
            m_values[TrimBlanks(t.substr(0, eq))] = TrimBlanks(t.substr(eq + 1));
        }
        return 0;
    }
    std::string Get(const std::string& key, const std::string& def = "") const {
        std::lock_guard<std::mutex> g(m_mutex);
        auto it = m_values.find(key);
        return it == m_values.end() ? def : it->second;
    }
    int GetInt(const std::string& key, int def) const {
        // Get takes the lock itself and the mutex is not recursive, so this must not run with it
        // held.
        std::string v = Get(key);
        if (v.empty()) return def;
        char* end = nullptr;
        long n = std::strtol(v.c_str(), &end, 10);
        // Text left after the digits rejects the whole value: "12" gives 12, "12ms" gives def.
        return (end && *end == 0) ? (int)n : def;
    }
    void Set(const std::string& key, const std::string& value) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_values[key] = value;
    }

protected:
    static std::string TrimBlanks(const std::string& s) {
        size_t b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return "";
        // For " ab " the kept indexes are 1 to 2, so the length is 2 - 1 + 1 = 2.
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    }
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

} // namespace XBASIC
