#pragma once
#include <cjson/cJSON.h>
#include <ctime>
#include "base/IReferable.h"
#include "base/JObject.h"
#include "base/SZString.h"

// A record that a CJSONDB stores under a key; it also learns the key it was read under.
class SJSONKeyNode : public SJSONNode {
public:
    virtual int FromJsonKey(const char* key, cJSON* item) = 0;
    int FromJson(cJSON* item) override { return FromJsonKey(nullptr, item); }
};

// A JSON file of records keyed by text (keys match without regard to ASCII case). Held in
// memory; written only by Save, atomically and readable by its owner only. Not locked.
class CJSONDB {
public:
    explicit CJSONDB(const char* path);
    virtual ~CJSONDB();
    CJSONDB(const CJSONDB&) = delete;
    CJSONDB& operator=(const CJSONDB&) = delete;

    virtual int Save();
    // The whole document printed; valid until the next call or the destruction.
    virtual const char* ToString();
    virtual int OnLoad() { return 0; }
    virtual int Load();

    // The node's FromJsonKey result, or -1 when the key is not stored.
    int GetItem(const char* key, SJSONKeyNode* node);
    // Replaces or adds the node's JSON under key; null removes (-1 when nothing to remove).
    int SetItem(const char* key, SJSONNode* node);
    const char* Path() const { return m_path.c_str(); }

private:
    cJSON* m_root;
    SZString m_path;
    char* m_printed;
};

// Summary of a device's SystemInfo, kept by serial number in "DeviceDBEx.txt".
class SDeviceDB : public IReferable, public SJSONKeyNode {
public:
    SDeviceDB();
    ~SDeviceDB() override;
    int FromJsonKey(const char* key, cJSON* item) override;
    cJSON* ToJson() override;
    time_t GetBuildTime() const;

    SZString name;
    SZString serial;
    SZString buildTime;
    SZString version;
    int type = 0;
    int isAPModel = 0;
    int ChnCount = 0;
    int LoginEncType = 0;
    SZString HardWare;
    SZString SoftWareVersion;
};

// One firmware-upgrade entry of the upgrade object's file.
class SUpgradeInfo : public SJSONKeyNode {
public:
    explicit SUpgradeInfo(const char* key = nullptr);
    ~SUpgradeInfo() override;
    int FromJsonKey(const char* key, cJSON* item) override;
    cJSON* ToJson() override;
    SZString GetFilePath(const char* folder) const;
    bool IsDownloaded(const char* folder) const;
    time_t GetDate() const;

    SZString key;
    SZString FileName;
    SZString DevID;
    SZString Date;
    int FileSize = 0;
    SZString FileLevel;
    SZString ChangeLog;
};

// Percent-encoding of URL texts: letters, digits and ! ( ) * - . / _ are kept.
SZString UrlEncode(const char* text);
SZString UrlDecode(const char* text);
int HexDigitValue(int c);
