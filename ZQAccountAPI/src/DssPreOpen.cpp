// Pre-open of a device's cloud media stream on the HLS front server.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ZQAccountAPI/CMediaDss.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/XLog.h"
#include "cloud/CAppConfig.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CSMPHttp.h"
#include "device/CDataCenter.h"
#include "base/XWorkers.h"

namespace ZQCloudAPI {

// A non-empty recordDomain wins over the configured domain. The chosen domain is also the answer
// when the lookup yields no server, so the caller always gets a host to try.
std::string DssHlsServer(const char* serial, const char* recordDomain) {
    CCloudSettings& s = CCloudSettings::Instance();
    std::string domain = recordDomain && *recordDomain ? recordDomain : s.Get("Cloud.DssDomain", "127.0.0.1");
    SZString cfg;
    int port = 8086;
    std::string def = s.Get("Host.PubConfig", "127.0.0.1");
    TESKSDK_LIB::CAppConfig::Instance()->GetServer("CFG_SERVER", cfg, port, def.c_str(), 8086);
    std::vector<SZString> out;
    {
        // The access object holds the lock on the shared IZQCloud during the lookup, which may use
        // the network; the braces release it straight afterwards.
        auto cloud = IZQCloud::Instance();
        cloud->GetDevServer(domain.c_str(), serial, out, cfg.c_str(), port, "", 8000);
    }
    return out.empty() || out[0].Empty() ? domain : std::string(out[0].c_str());
}

int DssHlsPort() { return CCloudSettings::Instance().GetInt("Port.DssHls", 8080); }

namespace {
// Takes the id by value because the thread may outlive the caller's buffer. Without a DSS code it
// ends silently, since the URL needs one.
void PreOpenThread(std::string devId, int channel, int stream) {
    SZString code = ZQAccountAPI::IZQAccount::Instance()->GetAuthCode(devId.c_str(), ZQAccountAPI::AUTH_DSS, 0);
    if (code.Empty()) return;
    std::string host = DssHlsServer(devId.c_str(), nullptr);
    int port = DssHlsPort();
    // The playlist number joins channel and stream: channel 3, stream 1 gives 3 * 2 + 1 = 7, so
    // "7.m3u8". Numbers stay distinct only while stream is 0 or 1.
    std::string url = "http://" + host + ":" + std::to_string(port) + "/hls/" +
                      ZQAccountAPI::EncodePathField(code.c_str()) + "/" + ZQAccountAPI::EncodePathField(devId.c_str()) +
                      "/" + ZQAccountAPI::EncodePathField(GetClientUUID()) + "/" + std::to_string(channel * 2 + stream) +
                      ".m3u8";
    auto p = MakeRef<CHttpProtocol>();
    p->SetMethod("GET");
    p->SetURL(url.c_str(), host.c_str(), port);
    p->SetHead("Accept", "*/*");
    p->SetHead("Host", (host + ":" + std::to_string(port)).c_str());
    CSMPHttp http;
    // The outcome is just traced; nobody waits for this request.
    int r = http.HttpTalk(p.Get(), 2000, nullptr);
    XLOG_TRACE("DSS_PreOpenHls[%d] status %d\n", r, p->GetStatusCode());
}
}  // namespace

// Returns at once; a null or empty id starts no thread.
void DSS_PreOpenHls(const char* devId, int channel, int stream) {
    if (!devId || !*devId) return;
    XBASIC::StartWorker(PreOpenThread, std::string(devId), channel, stream);
}

}  // namespace ZQCloudAPI
