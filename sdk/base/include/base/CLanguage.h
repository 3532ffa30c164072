#pragma once
#include <map>
#include <string>

// The language text table behind the UI's text lookup: "key=value" lines of one file.
// Loaded from the start-up thread and read from the UI thread; not locked.
class CLanguage {
public:
    enum { MAX_FILE = 2097152 };
    static CLanguage* Instance();
    static void Destroy();
    // 1 loaded, 0 when the file cannot be opened or is empty or larger than MAX_FILE.
    int SetLangFile(const char* path);
    // The value; else dflt; else (null dflt) the key itself. A null key gives dflt or "".
    const char* GetText(const char* key, const char* dflt = nullptr);
    void Clear();
    int Count() const { return (int)m_map.size(); }

private:
    CLanguage() : m_text(nullptr) {}
    ~CLanguage();
    char* m_text;
    std::map<std::string, const char*> m_map; // first occurrence of a key wins
};
