#include "base/CKeyValue.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "base/OSUtil.h"
#include "base/XMSG.h"
#include "base/XTimer.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void TrimBlanks(std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    s = s.substr(b, e - b);
}

// Values keep their inner spaces (device and user names have them): only the blanks
// around them go, then one trailing ";" or ",", then surrounding double quotes.
std::string CleanValue(std::string v) {
    TrimBlanks(v);
    if (!v.empty() && (v.back() == ';' || v.back() == ',')) {
        v.pop_back();
        TrimBlanks(v);
    }
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

// A value that loading would change is written inside quotes, which loading removes.
bool NeedsQuotes(const std::string& v) {
    if (v.empty()) return false;
    return IsBlank(v.front()) || IsBlank(v.back()) || v.back() == ';' || v.back() == ',' ||
           (v.size() >= 2 && v.front() == '"' && v.back() == '"');
}

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

} // namespace

CKeyValue::CKeyValue(const char* path) : m_timer(-1) { SetFile(path); }

// A save message armed for a store that is gone would make its owner write stale data.
CKeyValue::~CKeyValue() {
    if (m_timer != -1) XBASIC::KillTimer(m_timer);
}

int CKeyValue::SetFile(const char* path) {
    Clear();
    if (!path || !*path) return 0;
    m_path = path;
    std::printf("CKeyValue::SetFile[%s]\n", path);
    long size = OS::GetFileSize(path);
    if (size < 1 || size > MAX_FILE) return 0;
    char* text = nullptr;
    long n = OS::ReadFile(path, &text);
    if (n < 1 || !text) {
        delete[] text;
        return 0;
    }
    Parse(text);
    delete[] text;
    return 1;
}

void CKeyValue::Clear() { m_entries.clear(); }

int CKeyValue::Parse(char* text) {
    if (!text) return 0;
    int count = 0;
    char* line = text;
    while (*line) {
        char* end = line + std::strcspn(line, "\r\n");
        // A last line without its line end is read too: files edited by hand often end so, and
        // dropping it would lose a setting without a word. The store's own saves end every line
        // and replace the file whole (atomically), so no save leaves a partial last line.
        char* next = end;
        if (!*next) {
            // the text ends here
        } else if (*next == '\r' && next[1] == '\n') {
            next += 2;
        } else {
            next += 1;
        }
        *end = 0;
        if (line[0] != '#' && !(line[0] == '\\' && line[1] == '\\')) {
            char* eq = std::strchr(line, '=');
            if (eq) {
                std::string key;
                for (const char* c = line; c < eq; ++c)
                    if (!IsBlank(*c)) key += *c;
                if (!key.empty()) {
                    m_entries[key] = CleanValue(std::string(eq + 1));
                    ++count;
                }
            }
        }
        line = next;
    }
    return count;
}

int CKeyValue::ParseText(const char* text) {
    if (!text) return 0;
    std::string copy(text);
    return Parse(copy.data());
}

SZString CKeyValue::GetValue(const char* key, const char* dflt) const {
    if (key) {
        auto it = m_entries.find(key);
        if (it != m_entries.end()) return SZString(it->second.c_str());
    }
    return SZString(dflt ? dflt : key);
}

int CKeyValue::GetIntValue(const char* key, int dflt) const {
    char d[16];
    std::snprintf(d, sizeof d, "%d", dflt);
    return std::atoi(GetValue(key, d).c_str());
}

bool CKeyValue::Has(const char* key) const { return key && m_entries.count(key) != 0; }

int CKeyValue::SetValue(const char* key, const char* value) {
    if (!key || !*key) return -1;
    if (!value) {
        m_entries.erase(key);
        return 0;
    }
    // Keys lose their blanks when the file is read back: a key with one would come back as
    // another key.
    if (std::strpbrk(key, "= \t") || HasLineBreak(key) || key[0] == '#' || (key[0] == '\\' && key[1] == '\\') ||
        HasLineBreak(value))
        return -1;
    m_entries[key] = value;
    return 0;
}

int CKeyValue::SetIntValue(const char* key, int value) {
    char v[16];
    std::snprintf(v, sizeof v, "%d", value);
    SetValue(key, v);
    return 0;
}

int CKeyValue::Remove(const char* key) {
    if (key) m_entries.erase(key);
    return 0;
}

int CKeyValue::Save() {
    if (m_path.Empty()) return -1;
    std::string out;
    for (const auto& e : m_entries) {
        out += e.first;
        out += '=';
        if (NeedsQuotes(e.second)) {
            out += '"';
            out += e.second;
            out += '"';
        } else {
            out += e.second;
        }
        out += "\r\n";
    }
    return OS::WriteFileAtomic(m_path.c_str(), out.data(), out.size()) == 0 ? 0 : -1;
}

int CKeyValue::DelaySave(int hTarget, int msgId, int param1, int delayMs) {
    if (m_timer != -1) XBASIC::KillTimer(m_timer);
    m_timer = XBASIC::SetTimer(hTarget, new XMSG(msgId, param1), delayMs);
    return m_timer;
}
