/*
 * Keeps a JSON object tree in memory, loads it from a file and writes it back, and converts its
 * entries to and from typed records. Construction loads the file and ensures that the root exists
 * if cJSON can allocate it. GetItem and SetItem then work on that tree through a node's
 * FromJsonKey and ToJson, and changes reach the disk only when Save is called. Device and upgrade
 * records supply those conversions, with upgrade records also deriving a local path and a date.
 * Separate helpers percent-encode and decode URL text.
 */
#include "device/CJSONDB.h"
#include "device/DevIdUtil.h"
#include "devvalue/Times.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "base/CXJson.h"
#include "base/OSUtil.h"

using XBASIC::CXJson;

CJSONDB::CJSONDB(const char* path) : m_root(nullptr), m_printed(nullptr) {
    if (path && *path) m_path = path;
    Load();
    if (!m_root) m_root = cJSON_CreateObject();
}

CJSONDB::~CJSONDB() {
    if (m_root) cJSON_Delete(m_root);
    // The cached text comes from cJSON_Print, so it is released with free, unlike the file buffer
    // in Load, which needs delete[].
    free(m_printed);
}

// Returns 0 on every path, so the result does not tell whether a document was read. A failed read
// keeps the current tree, while an empty, unparsable or non-object document replaces it with an
// empty object.
int CJSONDB::Load() {
    if (m_path.Empty()) return 0;
    char* text = nullptr;
    long n = OS::ReadFile(m_path.c_str(), &text);
    if (n <= 0 || !text) {
        delete[] text;
        // An empty file is a document that does not parse.
        if (n == 0 && OS::GetFileSize(m_path.c_str()) == 0) {
            if (m_root) cJSON_Delete(m_root);
            m_root = cJSON_CreateObject();
        }
        return 0;
    }
    cJSON* doc = cJSON_ParseWithLength(text, (size_t)n);
    // The parsed tree holds its own copies of strings, so the buffer can go before the tree is
    // used.
    delete[] text;
    if (m_root) cJSON_Delete(m_root);
    if (doc && cJSON_IsObject(doc)) {
        m_root = doc;
        // Runs only after m_root points at the new object, and not when an empty object is
        // substituted.
        OnLoad();
    } else {
        if (doc) cJSON_Delete(doc);
        m_root = cJSON_CreateObject();
    }
    return 0;
}

int CJSONDB::Save() {
    if (!m_root) return 0;
    char* text = cJSON_Print(m_root);
    if (!text) return -1;
    int r = OS::WriteFileAtomic(m_path.c_str(), text, std::strlen(text));
    free(text);
    return r;
}

// The object owns the returned text. The next call or the destructor frees it, so callers must
// copy it to keep it longer.
const char* CJSONDB::ToString() {
    if (!m_root) return m_printed;
    char* text = cJSON_Print(m_root);
    free(m_printed);
    m_printed = text;
    return m_printed;
}

// cJSON_GetObjectItem ignores case, yet the node receives the caller's spelling of the key, not
// the stored one.
int CJSONDB::GetItem(const char* key, SJSONKeyNode* node) {
    if (!m_root || !key || !node) return -1;
    cJSON* item = cJSON_GetObjectItem(m_root, key);
    if (!item) return -1;
    return node->FromJsonKey(key, item);
}

// Adds or replaces an entry, or deletes it when node is null. Deleting an absent key returns -1.
int CJSONDB::SetItem(const char* key, SJSONNode* node) {
    if (!m_root || !key) return -1;
    cJSON* item = cJSON_GetObjectItem(m_root, key);
    if (item) {
        if (node) {
            cJSON* j = node->ToJson();
            // Conversion happens before the tree is touched, so a failure here leaves the old
            // entry in place.
            if (!j) return -1;
            // Keeps the stored key's spelling.
            cJSON_ReplaceItemInObject(m_root, item->string, j);
        } else {
            cJSON_DeleteItemFromObject(m_root, key);
        }
        return 0;
    }
    if (!node) return -1;
    cJSON* j = node->ToJson();
    if (!j) return -1;
    cJSON_AddItemToObject(m_root, key, j);
    return 0;
}

// ---- SDeviceDB ----

SDeviceDB::SDeviceDB() {}
SDeviceDB::~SDeviceDB() {}

int SDeviceDB::FromJsonKey(const char* key, cJSON* item) {
    // The serial is the entry's key rather than a field inside it, which is why ToJson does not
    // write it. It is set even when item is null and -1 is returned.
    serial = key ? key : "";
    if (!item) return -1;
    // Absent fields take defaults, so a reused record keeps no values from an earlier entry.
    name = CXJson::GetStr(item, "name", "");
    buildTime = CXJson::GetStr(item, "buildTime", "");
    version = CXJson::GetStr(item, "version", "");
    type = CXJson::GetInt(item, "type", 0);
    isAPModel = CXJson::GetInt(item, "isAPModel", 0);
    ChnCount = CXJson::GetInt(item, "ChnCount", 0);
    LoginEncType = CXJson::GetInt(item, "LoginEncType", 0);
    HardWare = CXJson::GetStr(item, "HardWare", "");
    SoftWareVersion = CXJson::GetStr(item, "SoftWareVersion", "");
    return 0;
}

cJSON* SDeviceDB::ToJson() {
    cJSON* o = cJSON_CreateObject();
    CXJson::SetStr(o, "name", name);
    CXJson::SetStr(o, "buildTime", buildTime);
    CXJson::SetStr(o, "version", version);
    CXJson::SetInt(o, "type", type);
    CXJson::SetInt(o, "isAPModel", isAPModel);
    CXJson::SetInt(o, "ChnCount", ChnCount);
    CXJson::SetInt(o, "LoginEncType", LoginEncType);
    CXJson::SetStr(o, "HardWare", HardWare);
    CXJson::SetStr(o, "SoftWareVersion", SoftWareVersion);
    return o;
}

time_t SDeviceDB::GetBuildTime() const { return BuildTimeToTime(buildTime.c_str()); }

// ---- SUpgradeInfo ----

SUpgradeInfo::SUpgradeInfo(const char* k) : key(k) {}
SUpgradeInfo::~SUpgradeInfo() {}

int SUpgradeInfo::FromJsonKey(const char* k, cJSON* item) {
    key = k ? k : "";
    if (!item) return -1;
    FileName = CXJson::GetStr(item, "FileName", "");
    DevID = CXJson::GetStr(item, "DevID", "");
    Date = CXJson::GetStr(item, "Date", "");
    FileSize = CXJson::GetInt(item, "FileSize", 0);
    FileLevel = CXJson::GetStr(item, "FileLevel", "");
    ChangeLog = CXJson::GetStr(item, "ChangeLog", "");
    return 0;
}

cJSON* SUpgradeInfo::ToJson() {
    cJSON* o = cJSON_CreateObject();
    CXJson::SetStr(o, "FileName", FileName);
    CXJson::SetStr(o, "DevID", DevID);
    CXJson::SetStr(o, "Date", Date);
    CXJson::SetInt(o, "FileSize", FileSize);
    CXJson::SetStr(o, "FileLevel", FileLevel);
    CXJson::SetStr(o, "ChangeLog", ChangeLog);
    return o;
}

// The folder is prefixed without adding a separator, so it must already end in one: "/tmp/", "A",
// "2020-01-02" and "f.bin" give "/tmp/A_0_2020-01-02_f.bin". Results are cut at 511 characters.
SZString SUpgradeInfo::GetFilePath(const char* folder) const {
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%s%s_%d_%s_%s", folder ? folder : "", DevID.c_str(), 0, Date.c_str(),
                  FileName.c_str());
    return SZString(buf);
}

bool SUpgradeInfo::IsDownloaded(const char* folder) const {
    // A record without a size has FileSize 0, which would otherwise match an empty file.
    if (FileSize <= 0) return false;
    return OS::GetFileSize(GetFilePath(folder)) == FileSize;
}

time_t SUpgradeInfo::GetDate() const {
    OS::SDateTime dt{};
    int v[3] = {};
    // All three numbers must be read; otherwise the result is 0.
    if (devvalue::Scan(Date.c_str(), "%d-%d-%d", v, 3) != 3) return 0;
    dt.year = v[0], dt.month = v[1], dt.day = v[2];
    return OS::ToTimeT(dt);
}

// ---- URL texts ----

int HexDigitValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

SZString UrlEncode(const char* text) {
    if (!text) return SZString("");
    std::string out;
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned bytes keep the shift below within 0 to 15 for values above 127; byte 0xC3 becomes
    // "%C3". The loop stops before NUL, which strchr would otherwise find as its string's
    // terminator.
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        unsigned char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!()*-./_", c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return SZString(out.c_str());
}

SZString UrlDecode(const char* text) {
    if (!text) return SZString("");
    std::string out;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n; i++) {
        // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
        if (text[i] == '%' && i + 2 < n) {
            int hi = HexDigitValue(text[i + 1]);
            int lo = HexDigitValue(text[i + 2]);
            // A bad digit keeps the characters as they are rather than making a wrong byte.
            if (hi >= 0 && lo >= 0) {
                out += (char)(16 * hi + lo);
                // Skips the two digits, and the loop's own increment passes the percent sign:
                // "%41" yields "A". A plus sign is not turned into a space.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    // Texts holding a decoded NUL end there, as every C text does.
    return SZString(out.c_str());
}
