#pragma once
// Firmware upgrade check and download: one check request ("/list" of the upgrade server) and
// the message object that keeps a local firmware folder with its record file, answers the
// sessions' check requests (5125) and hands them a local firmware file (4041), downloading
// it in the background first when it is not there.
#include <functional>
#include <memory>
#include <string>

#include "base/CMSGObject.h"
#include "base/SZString.h"
#include "device/CJSONDB.h"

enum {
    EUPGRADE_NEWER = -213800,      // the check reply carries a newer firmware
    EUPGRADE_NONE = -213801,       // no newer firmware (204)
    EUPGRADE_BAD_REQUEST = -213802,
    EUPGRADE_NOT_FOUND = -213803,
    EUPGRADE_SERVER_ERROR = -213804,
    EUPGRADE_UNAVAILABLE = -213805,
    EUPGRADE_NO_DEVICE_INFO = -99990,
    EUPGRADE_NO_DEV_ID = -99999,
    EUPGRADE_BAD_DIGEST = -213806,  // the downloaded file does not match the reply's digest
};

enum { EMSG_DEV_CHECK_UPGRADE = 5125, EMSG_UPGRADE_FILE = 4041, EMSG_UPGRADE_DOWNLOAD = 4042 };

// The check body: one member per line, CRLF line ends, values as JSON strings.
std::string BuildUpgradeCheckBody(const char* devId, int typeIndex, time_t buildTime, const char* language);
std::string BuildUpgradeDownloadBody(const char* devId, const char* fileName, const char* date);
// "/list" exchange with the upgrade server; out gets the reply body for -213800.
int CloudUpgradeCheck(const char* body, SZString& out);
int CheckDevUpgrade(const char* devId, int typeIndex, time_t buildTime, SZString& out);
// A server-given name reduced to [A-Za-z0-9._-] with no ".." and no leading "."; "" when
// nothing usable is left.
std::string SafeFileName(const char* name);
// A check reply into a record (names reduced with SafeFileName) and its digest ("MD5", may be
// empty). False when the reply is no usable record.
bool ParseUpgradeReply(const char* text, SUpgradeInfo& out, std::string& digest);

class CDevUpgradeFileV2 : public XBASIC::CMSGObject {
public:
    explicit CDevUpgradeFileV2(const char* folder);
    ~CDevUpgradeFileV2() override;
    int OnMsg(XMSG* msg) override;

    const char* Folder() const { return m_folder.c_str(); }
    int Percent() const { return m_percent; }

    // Where the object learns the device's stored system information and the login mode;
    // default: the device manager. Tests install their own.
    typedef std::function<int(const char* devId, SDeviceDB* out)> DeviceInfoFn;
    typedef std::function<int()> LoginModeFn;
    typedef std::function<std::string()> LanguageFn;
    static void SetHooks(DeviceInfoFn info, LoginModeFn mode, LanguageFn language);

private:
    void OnCheck(XMSG* msg);
    void OnUpgradeFile(XMSG* msg);
    void OnDownload(XMSG* msg);
    int StartDownload(const char* devId);
    void StopDownload();
    bool TakeReply(const char* text, SUpgradeInfo& out);
    bool DigestMatches();

    std::string m_folder;
    CJSONDB m_db;
    std::unique_ptr<SUpgradeInfo> m_current;
    std::string m_currentDigest;
    int m_talker = 0;
    int m_percent = 0;
    std::string m_checkId;
};
