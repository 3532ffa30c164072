/*
 * Reads and edits cJSON trees by slash-separated paths such as "a/b[2]/c", where a part may end in
 * an array index. A CXJson owns the document it parses, and the nodes it returns die with it or
 * with the next Parse. GetNode remembers the last path it resolved, so reading neighbouring
 * elements does not walk the tree again; SetStr bumps a global generation when it frees an item,
 * which makes GetNode drop that memory. The converters work on single nodes and fall back to the
 * caller's default where a node has no usable value.
 */
#include "base/CXJson.h"
#include "devvalue/Readers.h"
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace XBASIC {

namespace {

// Bumped whenever an item is freed by a replace, so no remembered node is used after it.
std::atomic<unsigned> g_treeGeneration{0};

// A text's decimal value as atoi reads it.
int DecimalPrefix(const char* s) { return s ? devvalue::Atoi(s, std::strlen(s)).value : 0; }

bool IsDigits(const char* b, const char* e) {
    if (b >= e) return false;
    for (const char* p = b; p < e; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// "name[n]": the member name and the index; false when the part has no such suffix.
bool SplitIndexed(const char* part, std::string& name, int& index) {
    size_t n = std::strlen(part);
    // "list[2]" gives "list" and 2. Four characters, as in "a[0]", are the shortest that fit;
    // "a[]" and "[0]" are taken as plain member names.
    if (n < 4 || part[n - 1] != ']') return false;
    const char* open = std::strrchr(part, '[');
    if (!open || open == part || !IsDigits(open + 1, part + n - 1)) return false;
    name.assign(part, (size_t)(open - part));
    index = DecimalPrefix(open + 1);
    return true;
}

// The bits above the low byte are flags such as cJSON_IsReference and must survive the change of
// type.
void SetItemType(cJSON* item, int type) { item->type = (item->type & ~0xFF) | type; }

void ReplaceValueString(cJSON* item, const char* text) {
    // The copy is made before the old text is freed, so a failed allocation keeps the old value
    // and text may point into it. It comes from cJSON_malloc because cJSON_Delete will free it.
    char* copy = static_cast<char*>(cJSON_malloc(std::strlen(text) + 1));
    if (!copy) return;
    std::strcpy(copy, text);
    // A reference item does not own its text, so that text is not freed; with the flag cleared,
    // the item owns the new copy.
    if (!(item->type & cJSON_IsReference) && item->valuestring) cJSON_free(item->valuestring);
    item->type &= ~cJSON_IsReference;
    item->valuestring = copy;
}

} // namespace

CXJson::CXJson(const char* text)
    : m_doc(nullptr), m_lastNode(nullptr), m_lastSize(0), m_generation(0) {
    Parse(text);
}

void CXJson::InvalidateCache() {
    m_lastPath = "";
    m_lastNode = m_doc;
    m_lastSize = 0;
}

CXJson::~CXJson() {
    if (m_doc) cJSON_Delete(m_doc);
}

int CXJson::Parse(const char* text) {
    if (m_doc) cJSON_Delete(m_doc);
    m_doc = text ? cJSON_Parse(text) : nullptr;
    InvalidateCache();
    m_generation = g_treeGeneration.load();
    return m_doc ? 0 : -1;
}

cJSON* CXJson::GetNode(const char* path) {
    if (!path) return m_doc;
    unsigned gen = g_treeGeneration.load();
    // The counter is global because SetStr gets a bare node and cannot tell which document it
    // belongs to; a replace in one tree therefore costs the others their remembered path too.
    if (gen != m_generation) {
        InvalidateCache();
        m_generation = gen;
    }
    int at = IndexOfSuffix(path);
    // For "cfg/list[12]", at is 8, the array path is "cfg/list" and n is 12. The array is
    // remembered, not the element, so a loop over "cfg/list[0]", "cfg/list[1]" and so on resolves
    // the path once.
    if (at > 0) {
        std::string arrayPath(path, (size_t)at);
        int n = DecimalPrefix(path + at + 1);
        if (!(m_lastPath == arrayPath.c_str())) {
            m_lastNode = GetNodeByPath(m_doc, arrayPath.c_str());
            m_lastPath = arrayPath.c_str();
            m_lastSize = GetArraySize(m_lastNode);
        }
        return (n >= 0 && n < m_lastSize) ? cJSON_GetArrayItem(m_lastNode, n) : nullptr;
    }
    // The empty path is what InvalidateCache leaves behind, so it never counts as a hit.
    if (m_lastPath == path && !m_lastPath.Empty()) return m_lastNode;
    m_lastNode = GetNodeByPath(m_doc, path);
    m_lastPath = path;
    m_lastSize = GetArraySize(m_lastNode);
    return m_lastNode;
}

int CXJson::GetIntValue(const char* path, int dflt) {
    if (!path) return dflt;
    size_t n = std::strlen(path);
    if (n && path[n - 1] == ']') return ToInt(GetNode(path), dflt);
    const char* slash = std::strrchr(path, '/');
    if (slash) {
        // The parent path goes through GetNode and is remembered, so reading "a/b/x" and then
        // "a/b/y" resolves "a/b" once.
        std::string head(path, (size_t)(slash - path));
        return GetInt(GetNode(head.c_str()), slash + 1, dflt);
    }
    return GetInt(m_doc, path, dflt);
}

SZString CXJson::GetStrValue(const char* path, const char* dflt) { return GetStrByPath(m_doc, path, dflt); }

// Walks the parts before the last, which is then looked up as a plain member name; an index suffix
// is resolved only in the parts before it. Nothing is remembered here, so the path is split anew
// on each call.
SZString CXJson::GetStrByPath(cJSON* item, const char* path, const char* dflt) {
    OS::StrArray parts(path, "/");
    if (parts.GetCount() == 0) return SZString(dflt);
    cJSON* node = GetNodeByParts(item, parts, parts.GetCount() - 1);
    return GetStr(node, parts.GetAt(parts.GetCount() - 1), dflt);
}

int CXJson::GetIntByPath(cJSON* item, const char* path, int dflt) {
    OS::StrArray parts(path, "/");
    if (parts.GetCount() == 0) return dflt;
    cJSON* node = GetNodeByParts(item, parts, parts.GetCount() - 1);
    return GetInt(node, parts.GetAt(parts.GetCount() - 1), dflt);
}

cJSON* CXJson::GetNodeByPath(cJSON* item, const char* path) {
    OS::StrArray parts(path, "/");
    return GetNodeByParts(item, parts, parts.GetCount());
}

// Resolves the first count parts; a count of 0 yields item itself. The first part that does not
// match, or that needs a member of something other than an object, turns item null and ends the
// walk.
cJSON* CXJson::GetNodeByParts(cJSON* item, const OS::StrArray& parts, int count) {
    if (count > parts.GetCount()) count = parts.GetCount();
    for (int i = 0; i < count && item; ++i) {
        const char* part = parts.GetAt(i);
        std::string name;
        int index = 0;
        if (SplitIndexed(part, name, index)) {
            item = cJSON_IsObject(item) ? cJSON_GetObjectItem(item, name.c_str()) : nullptr;
            item = GetArrayItem(item, index);
        } else {
            item = cJSON_IsObject(item) ? cJSON_GetObjectItem(item, part) : nullptr;
        }
    }
    return item;
}

int CXJson::IndexOfSuffix(const char* text) {
    if (!text) return -1;
    size_t n = std::strlen(text);
    // Stricter by one character than SplitIndexed: "a[0]" is refused here, and GetNode then
    // resolves it through GetNodeByPath without remembering the array.
    if (n <= 4 || text[n - 1] != ']') return -1;
    const char* open = std::strrchr(text, '[');
    if (!open || open == text || !IsDigits(open + 1, text + n - 1)) return -1;
    return (int)(open - text);
}

int CXJson::GetArraySize(cJSON* item) { return cJSON_IsArray(item) ? cJSON_GetArraySize(item) : 0; }

cJSON* CXJson::GetArrayItem(cJSON* item, int index) {
    if (!cJSON_IsArray(item) || index < 0) return nullptr;
    return cJSON_GetArrayItem(item, index);
}

int CXJson::GetInt(cJSON* object, const char* name, int dflt) {
    if (!object || !name) return dflt;
    // cJSON_GetObjectItem ignores case, so "Port" also finds "port".
    return ToInt(cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr, dflt);
}

SZString CXJson::GetStr(cJSON* object, const char* name, const char* dflt) {
    if (!object || !name) return SZString(dflt);
    return ToStr(cJSON_IsObject(object) ? cJSON_GetObjectItem(object, name) : nullptr, dflt);
}

int CXJson::ToInt(cJSON* item, int dflt) {
    const devvalue::Value v = View(item);
    // Null, lists and objects are no number: the default.
    if (v.kind == devvalue::Value::Missing || v.kind == devvalue::Value::Null || v.kind == devvalue::Value::Array ||
        v.kind == devvalue::Value::Object)
        return dflt;
    // A text by the text reader (StrToInt), so a "0x" text is the hexadecimal number it is.
    return devvalue::SdkValue(v).value;
}

devvalue::Value CXJson::View(const cJSON* item) {
    if (!item) return devvalue::Value::Of(devvalue::Value::Missing);
    switch (item->type & 0xFF) {
    case cJSON_False: return devvalue::Value::OfBool(false);
    case cJSON_True: return devvalue::Value::OfBool(true);
    case cJSON_NULL: return devvalue::Value::Of(devvalue::Value::Null);
    case cJSON_Number: return devvalue::Value::OfNumber(item->valuedouble);
    case cJSON_String: return item->valuestring ? devvalue::Value::OfText(item->valuestring) : devvalue::Value::Of(devvalue::Value::Null);
    case cJSON_Array: return devvalue::Value::Of(devvalue::Value::Array);
    case cJSON_Object: return devvalue::Value::Of(devvalue::Value::Object);
    default: return devvalue::Value::Of(devvalue::Value::Missing);
    }
}

// Strict conversion: out is written only on success, and a value outside lo to hi is refused
// instead of clamped. 3.7 fails unless dropFraction is set, which makes it 3, and -3.7 becomes -3.
bool CXJson::NumberToInt(const cJSON* item, long long lo, long long hi, long long* out, bool dropFraction) {
    if (!cJSON_IsNumber(item) || !out) return false;
    double d = item->valuedouble;
    if (!std::isfinite(d)) return false;
    const double whole = std::trunc(d);
    if (whole != d && !dropFraction) return false;
    // Both bounds are exact doubles (-2^63 and 2^63), so the cast below is always defined.
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return false;
    const long long v = (long long)whole;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool CXJson::NumberToInt(const cJSON* item, int* out, bool dropFraction) {
    long long v = 0;
    if (!out || !NumberToInt(item, INT_MIN, INT_MAX, &v, dropFraction)) return false;
    *out = (int)v;
    return true;
}

bool CXJson::ToBool(cJSON* item, int dflt) {
    if (!item) return dflt != 0;
    switch (item->type & 0xFF) {
    case cJSON_False: return false;
    case cJSON_True: return true;
    case cJSON_Number: return item->valuedouble != 0;
    case cJSON_String: return StrToInt(item->valuestring) != 0;
    default: return dflt != 0;
    }
}

SZString CXJson::ToStr(cJSON* item, const char* dflt) {
    if (!item) return SZString(dflt);
    switch (item->type & 0xFF) {
    case cJSON_False: return SZString("0");
    case cJSON_True: return SZString("1");
    case cJSON_Number: {
        char b[16];
        std::snprintf(b, sizeof b, "%d", item->valueint);
        return SZString(b);
    }
    case cJSON_String: return SZString(item->valuestring ? item->valuestring : "");
    case cJSON_Array:
    case cJSON_Object: return Print(item, dflt);
    default: return SZString(dflt);
    }
}

SZString CXJson::Print(cJSON* item, const char* dflt) {
    char* s = item ? cJSON_Print(item) : nullptr;
    if (!s) return SZString(dflt);
    SZString r(s);
    cJSON_free(s);
    return r;
}

int CXJson::StrToInt(const char* text) { return devvalue::SdkText(text).value; }

int CXJson::SetInt(cJSON* object, const char* name, int value) {
    if (!object || !name || !cJSON_IsObject(object)) return 0;
    cJSON* m = cJSON_GetObjectItem(object, name);
    if (m) {
        // Both fields have to agree: ToInt reads valuedouble through View, while ToStr prints
        // valueint.
        m->valueint = value;
        m->valuedouble = value;
    } else {
        cJSON_AddNumberToObject(object, name, value);
    }
    return 0;
}

int CXJson::SetStr(cJSON* object, const char* name, const char* text) {
    if (!object || !name || !cJSON_IsObject(object)) return 0;
    cJSON* item = cJSON_CreateString(text ? text : "");
    if (!item) return 0;
    if (cJSON_GetObjectItem(object, name)) {
        // Bumped before the old item and all below it are freed, so that GetNode looks its path up
        // afresh. Node pointers a caller kept into the replaced item are dangling after this.
        g_treeGeneration++;
        cJSON_ReplaceItemInObject(object, name, item);
    }
    else cJSON_AddItemToObject(object, name, item);
    return 0;
}

// Changes the value but keeps the node's type: 5 becomes true in a boolean, 5 in a number and "5"
// in a text. Null, lists and objects stay as they are.
void CXJson::SetNodeInt(cJSON* item, int value) {
    if (!item) return;
    switch (item->type & 0xFF) {
    case cJSON_False:
    case cJSON_True: SetItemType(item, value ? cJSON_True : cJSON_False); break;
    case cJSON_Number:
        item->valueint = value;
        item->valuedouble = value;
        break;
    case cJSON_String: {
        char b[16];
        std::snprintf(b, sizeof b, "%d", value);
        ReplaceValueString(item, b);
        break;
    }
    default: break;
    }
}

void CXJson::SetNodeStr(cJSON* item, const char* text) {
    if (!item || !text) return;
    switch (item->type & 0xFF) {
    case cJSON_False:
    case cJSON_True:
        // Only an empty text and "0" are false; any other text, even "false", sets true.
        SetItemType(item, (!*text || std::strcmp(text, "0") == 0) ? cJSON_False : cJSON_True);
        break;
    case cJSON_Number: {
        int v = DecimalPrefix(text);
        item->valueint = v;
        item->valuedouble = v;
        break;
    }
    case cJSON_String: ReplaceValueString(item, text); break;
    default: break;
    }
}

} // namespace XBASIC
