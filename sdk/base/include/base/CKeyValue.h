#pragma once
#include <map>
#include <string>
#include "base/SZString.h"

// A text file of "key=value" lines held in memory. "#" and "\\" lines are comments.
// Not locked: owners that share one across threads guard it themselves.
class CKeyValue {
public:
    enum { MAX_FILE = 2097152 };
    explicit CKeyValue(const char* path = nullptr);
    ~CKeyValue();
    CKeyValue(const CKeyValue&) = delete;
    CKeyValue& operator=(const CKeyValue&) = delete;

    // Clears, then loads path when it exists with 1..MAX_FILE bytes: 1 loaded, else 0.
    int SetFile(const char* path);
    const char* GetFile() const { return m_path.c_str(); }
    void Clear();
    int Parse(char* text);
    int ParseText(const char* text);

    // The value; else dflt; else (null dflt) the key itself.
    SZString GetValue(const char* key, const char* dflt = nullptr) const;
    int GetIntValue(const char* key, int dflt = 0) const;
    bool Has(const char* key) const;
    // Null value removes the key. -1 for a key or value the file cannot hold (empty key,
    // "=", a line break, surrounding blanks or a comment start in the key; a line break
    // in the value).
    int SetValue(const char* key, const char* value);
    int SetIntValue(const char* key, int value);
    int Remove(const char* key);
    int Count() const { return (int)m_entries.size(); }
    const std::map<std::string, std::string>& Entries() const { return m_entries; }

    // Rewrites the file atomically (mode 0600): 0, or -1 when it cannot be written.
    int Save();
    // Arms a one-shot {msgId, param1} to hTarget after delayMs (cancelling the pending one);
    // the target saves when it handles it. Returns the timer id.
    int DelaySave(int hTarget, int msgId, int param1, int delayMs);

private:
    std::map<std::string, std::string> m_entries;
    SZString m_path;
    int m_timer;
};
