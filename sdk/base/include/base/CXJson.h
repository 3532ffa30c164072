#pragma once
#include <cjson/cJSON.h>
#include "devvalue/Readers.h"
#include "base/OSUtil.h"
#include "base/SZString.h"

namespace XBASIC {

// A parsed JSON document with path access: member names separated by "/", each optionally
// followed by an array index ("a/b[2]/c"). Conversions between JSON kinds are lenient.
// Member names match as cJSON matches them (ASCII case ignored). One thread at a time.
class CXJson {
public:
    explicit CXJson(const char* text = nullptr);
    virtual ~CXJson();
    CXJson(const CXJson&) = delete;
    CXJson& operator=(const CXJson&) = delete;

    // 0, or -1 when the text does not parse (the document is then empty).
    int Parse(const char* text);
    cJSON* Root() const { return m_doc; }
    // The item at path (null path: the root); remembers the last path looked up.
    cJSON* GetNode(const char* path);
    int GetIntValue(const char* path, int dflt);
    SZString GetStrValue(const char* path, const char* dflt);
    // Element count of the last array looked up through GetNode.
    int GetLastArraySize() const { return m_lastSize; }
    // Forgets the remembered path; needed only after items were removed with cJSON calls
    // (SetStr, which replaces items, already makes every document look paths up again).
    void InvalidateCache();

    static SZString GetStrByPath(cJSON* item, const char* path, const char* dflt);
    static int GetIntByPath(cJSON* item, const char* path, int dflt);
    static cJSON* GetNodeByPath(cJSON* item, const char* path);
    static cJSON* GetNodeByParts(cJSON* item, const OS::StrArray& parts, int count);
    // Position of the "[" of a trailing "[digits]" in texts longer than 4 characters; -1 else.
    static int IndexOfSuffix(const char* text);
    static int GetArraySize(cJSON* item);
    static cJSON* GetArrayItem(cJSON* item, int index);
    static int GetInt(cJSON* object, const char* name, int dflt);
    static SZString GetStr(cJSON* object, const char* name, const char* dflt);
    // false 0, true 1, a number its integer value (fraction dropped, saturated at the ends of
    // int), a text by StrToInt; dflt for anything else (null, a list, an object, no item).
    static int ToInt(cJSON* item, int dflt = 0);
    // An item as the readers of device values see it (devvalue/Readers.h).
    static devvalue::Value View(const cJSON* item);
    // The one way a JSON number of an answer becomes an integer: true only for a finite
    // number that is whole (or has its fraction dropped when asked) and lies in [lo, hi].
    // Answers are outside input: a cast of an out-of-range double is undefined behaviour,
    // and cJSON's own valueint silently saturates.
    static bool NumberToInt(const cJSON* item, long long lo, long long hi, long long* out,
                            bool dropFraction = false);
    static bool NumberToInt(const cJSON* item, int* out, bool dropFraction = false);
    static bool ToBool(cJSON* item, int dflt = 0);
    static SZString ToStr(cJSON* item, const char* dflt);
    static SZString Print(cJSON* item, const char* dflt);
    // The SDK's text reader (devvalue::SdkText): "true"/"false" in any case, a text beginning
    // with "0x" or "0X" scanned as hexadecimal after it, else atoi.
    static int StrToInt(const char* text);
    static int SetInt(cJSON* object, const char* name, int value);
    static int SetStr(cJSON* object, const char* name, const char* text);
    static void SetNodeInt(cJSON* item, int value);
    static void SetNodeStr(cJSON* item, const char* text);

private:
    cJSON* m_doc;
    SZString m_lastPath;
    cJSON* m_lastNode;
    int m_lastSize;
    unsigned m_generation;
};

} // namespace XBASIC
