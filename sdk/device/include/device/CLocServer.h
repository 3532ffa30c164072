#pragma once
#include "base/CMSGObject.h"
#include "base/XLock.h"
#include "device/CStructDB.h"
#include "device/DeviceDefs.h"

namespace TESKSDK_LIB {

// Base of the account objects: what every mode does after a device was added or deleted.
class CAccountServer : public XBASIC::CMSGObject {
public:
    CAccountServer();
    // After a device was added to or removed from the account's list (either account
    // object): the device manager's list, the device's status and cloud codes follow.
    static int OnAddDevice(const SDBDeviceInfo* record);
    static int OnDeleteDevice(const char* devId);
};

// The account object of local mode (a device list in a file of fixed records) and of
// access-point mode (the one device whose Wi-Fi the phone joined). Answers the account
// requests 5000 to 5006 and 5060 like the cloud account object does.
// Where the local device list keeps its devices' passwords once the application names a keeper
// (TESK_SetSecretKeeper): the device file then holds no password at all. keep returns 0 when it
// kept the secret; open writes it into out (NUL-terminated, at most size bytes) and returns
// its length, below 0 when none is kept. Called on the server's worker.
struct SLocalSecretKeeper {
    int (*keep)(void* ctx, const char* kind, const char* id, const char* secret) = nullptr;
    int (*open)(void* ctx, const char* kind, const char* id, char* out, int size) = nullptr;
    void (*forget)(void* ctx, const char* kind, const char* id) = nullptr;
    void* ctx = nullptr;
};
void SetLocalSecretKeeper(const SLocalSecretKeeper& keeper);

class CLocServer : public CAccountServer {
public:
    CLocServer(const char* path, int mode);
    ~CLocServer() override;
    int OnMsg(XMSG* msg) override;

    // Copies the stored record whose Devname equals name; takes the lock.
    bool FindByName(const char* name, SDBDeviceInfo* out);
    // The stored record whose Devmac equals id; the caller holds the lock.
    XData* FindById(const char* id);
    void DeleteById(const char* id);
    void SaveLater();
    int RecordCount();

    // Loads a device file and converts earlier record layouts (204, 236, 268 bytes) to
    // the current one; a file of any other record length is set aside and read as empty.
    // True when the file was damaged (kept as "<path>.damaged"; its whole records are kept).
    static bool OpenDeviceFile(CStructDB& db);
    bool FileWasDamaged() const { return m_fileDamaged; }

private:
    void OnLogin(XMSG* msg);
    void OnAdd(XMSG* msg);
    void OnChange(XMSG* msg);
    void OnDelete(XMSG* msg);
    void OnImport(XMSG* msg);
    static XData* RecordOf(XMSG* msg);
    // The record as the device file keeps it: with a keeper, its password goes to the keeper
    // (or is forgotten there when empty) and the field is zeroed.
    static SDBDeviceInfo ForFile(const SDBDeviceInfo& r);
    // A record of the file gets its kept password back (in memory only).
    static void WithPassword(SDBDeviceInfo& r);
    // Passwords an earlier run wrote in the clear move to the keeper; the file is saved at once.
    void MoveClearPasswords();
    void Answer(XMSG* req, int param1, XData* records, int param2 = 0);

    XBASIC::CLock m_lock;
    CStructDB m_db;
    int m_nextIndex = 0;
    int m_changeCount = 0;
    int m_savedCount = 0;
    int m_apMode;
    bool m_fileDamaged = false;
    SDBDeviceInfo m_apDevice;
};

} // namespace TESKSDK_LIB
