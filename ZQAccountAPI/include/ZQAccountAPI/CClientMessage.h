#pragma once
// Client messages: a "key=value" text ("LogInfo.txt") on the client-message server switches
// the start-up advertisement, names its picture (by platform, language and screen size) or
// video and its link. The singleton keeps the last values in "ClientMessage.txt" in a cache
// folder, tells the app which values changed (8600) and downloads the named files.
#include <string>
#include <vector>

#include "base/CKeyValue.h"
#include "base/CSingletonObject.h"
#include "base/SZString.h"

#include "ZQAccountAPI/CMApi.h"

enum { EMSG_CM_LOGINFO = 4084, EMSG_CM_VIDEO = 4085, EMSG_CM_IMAGE = 4086, EMSG_CM_CHANGED = 8600 };

class CClientMessage : public CSingletonObject {
public:
    CClientMessage();
    ~CClientMessage() override;
    static XLockObject<CClientMessage> Instance();
    // Drops the process instance (tests; a language change).
    static void ReleaseInstance();

    void Init(const SCMInitParam& p);
    // Starts the "LogInfo.txt" fetch; the talker's owner handle, or -1.
    int RequestLogInfo();
    SZString GetADImage();
    SZString GetADUrl();
    const SCMInitParam& Param() const { return m_param; }
    CKeyValue& Store() { return m_store; }

    void OnLogInfo(const char* text);
    void OnVideoFile(const char* path);
    void OnImageFile(const char* path);
    // Picture keys in the order they are tried.
    std::vector<std::string> PictureKeys() const;
    // Fetches not yet finished (the text and the files it names, until their results were
    // handled); a refresh has settled when this is 0.
    static int Fetches();

private:
    int HttpGetFile(const std::string& url, int id, long long limit);
    void DownloadVideoAD();
    void DownloadImageAD();
    void OnFile(const char* path, const char* nameKey, bool image);

    SCMInitParam m_param;
    SZString m_adImage;
    std::string m_folder;
    CKeyValue m_store;
    int m_adVersion = -1;
};

