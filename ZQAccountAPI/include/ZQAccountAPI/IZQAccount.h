#pragma once
// The account API client: every device's authorisation codes for the cloud services,
// filled from the device list, asked for and granted by the MI server, and the HTTPS
// login and logout of the video-square site. One process singleton; every use goes
// through Instance(), whose lock object serialises callers (also across exchanges).
#include <string>
#include <vector>
#include "ZQAccountAPI/SDevAuthCodeInfo.h"
#include "base/CSingletonObject.h"
#include "base/SZString.h"

class CHttpProtocol;

namespace ZQAccountAPI {

class IZQAccount : public CSingletonObject {
public:
    IZQAccount();
    ~IZQAccount() override;

    static XLockObject<IZQAccount> Instance();

    void SetUserInfo(const char* userName, const char* password, const char* userId, const char* miHost,
                     int miPort);

    // The device's code of a type (empty when there is none). Without a usable stored code
    // and cacheOnly 0 it asks the server once (c9311).
    SZString GetAuthCode(const char* deviceId, int type, int cacheOnly);
    // As GetAuthCode, then for types 1, 2, 4, 5 and 7 a grant of that one service.
    SZString GetOrApplyAuthCode(const char* deviceId, int type);
    // Grant (c934, or c933 for a non-zero flag): 0 when the list's code is present
    // afterwards, -2 when not, or the exchange's error.
    int ApplyAuthCodes(const char* deviceId, const char* serviceList, int flag);
    // A fresh grant of one service, then the stored code.
    SZString RenewAuthCode(const char* deviceId, int type);
    // Query of one device (c9311): 0, an exchange error, or -214000 - (code rem 100).
    int QueryAuthCodes(const char* deviceId);
    // Query of several devices in one request (c9312): the number of records or an error.
    int GetDevsAuthCode(const std::vector<std::string>& deviceIds);
    int SetDevAuthCodeInfo(const char* deviceId, const SDevAuthCodeInfo& record);
    int UpdateAuthCodeInfoByType(const char* deviceId, const char* code, int type);
    int RemoveAuthCodes(const char* deviceId);
    void ClearAuthCodes();
    bool HasRecord(const char* deviceId) const { return m_codes.Find(deviceId) != nullptr; }
    size_t RecordCount() const { return m_codes.Size(); }

    // HTTPS login of the video-square site: 0, -600000 - code, -66001 without both cookies
    // (cookie then empty), or the exchange's error (cookie empty).
    int ZQ_Video_Login_ZQAccount(const char* userName, const char* password, const char* host, int port,
                                 SZString& cookie);
    int Logout(const char* cookie, const char* host, int port);

    // 0 for the server's success codes 2000 and 4025, the code otherwise.
    static int getErrorCode(int code);

    const char* UserName() const { return m_userName.c_str(); }
    const char* UserId() const { return m_userId.c_str(); }
    const char* MiHost() const { return m_miHost.c_str(); }
    int MiPort() const { return m_miPort; }

private:
    XAutoRef<CHttpProtocol> GetHttpPtlV1(const char* method, bool& tls);
    int PostCodeRequest(const char* method, const std::vector<std::pair<std::string, std::string>>& form,
                        std::string& decoded);
    int StoreRecordFromJson(const char* deviceId, void* dataObject);

    MapStrData<SDevAuthCodeInfo> m_codes;
    SZString m_userName;
    SZString m_password;
    SZString m_userId;
    SZString m_miHost;
    int m_miPort = 80;
};

// Parses the login reply's head into the cookie "first;second": 0, or -66001 (cookie
// emptied) when either "Set-Cookie: " header or its ";" on the same line is missing.
int ExtractLoginCookie(const char* head, SZString& cookie);
// Result of a decoded login reply body: 0, -600000 - code, or -500000 without "code".
int ParseLoginReply(const char* decoded);

}  // namespace ZQAccountAPI
