/*
 * Looks up texts by key from a file of "key=value" lines, which SetLangFile reads whole and cuts
 * up in place. After a failed load the map is empty, so GetText falls back to the caller's default
 * or the key itself.
 */
#include "base/CLanguage.h"
#include <cstdio>
#include <cstring>
#include "base/OSUtil.h"

namespace {
CLanguage* g_instance = nullptr;
}

CLanguage* CLanguage::Instance() {
    if (!g_instance) g_instance = new CLanguage();
    return g_instance;
}

void CLanguage::Destroy() {
    if (!g_instance) return;
    g_instance->Clear();
    delete g_instance;
    g_instance = nullptr;
}

CLanguage::~CLanguage() { delete[] m_text; }

void CLanguage::Clear() {
    std::printf("CLanguage::Clear\n");
    m_map.clear();
    delete[] m_text;
    m_text = nullptr;
}

int CLanguage::SetLangFile(const char* path) {
    std::printf("CLanguage::SetLangFile[%s]\n", path ? path : "");
    Clear();
    if (!path) return 0;
    long size = OS::GetFileSize(path);
    if (size < 1 || size > MAX_FILE) return 0;
    char* text = nullptr;
    if (OS::ReadFile(path, &text) < 1 || !text) return 0;
    m_text = text;
    char* line = m_text;
    while (line && *line) {
        // Found before the line is cut: the zero written next would hide the rest of the text.
        char* next = const_cast<char*>(OS::NextLine(line));
        line[std::strcspn(line, "\r\n")] = 0;
        char* eq = std::strchr(line, '=');
        if (eq) {
            *eq = 0;
            OS::UnescapeStr(eq + 1);
            // emplace leaves a key that exists alone, so the first line of a repeated key wins.
            m_map.emplace(line, eq + 1);
        }
        line = next;
    }
    return 1;
}

const char* CLanguage::GetText(const char* key, const char* dflt) {
    if (!key) return dflt ? dflt : "";
    auto it = m_map.find(key);
    if (it != m_map.end()) return it->second;
    return dflt ? dflt : key;
}
