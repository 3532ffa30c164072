// The account object's requests for the square site (shared and public devices, comments,
// short videos, photo sets), the genuineness lookup and the video-square sign-in. Each runs
// on the request's own thread while it holds a busy slot (see CServer.cpp).
#include <string>
#include "CServerCore.h"
#include "ZQAccountAPI/AccountActions.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/SquareServices.h"
#include "ZQAccountAPI/SquareSite.h"
#include "ZQAccountAPI/ZQUtil.h"
#include "base/XLog.h"

using namespace ZQAccountAPI;

namespace TESKSDK_LIB {
namespace server_core {

namespace {

enum { kFailed = -100000 };

// 5012: the login's reply, with the four site links cut out into a 3072-byte buffer.
void SiteLinks(XMSG* req, const char* site, int port) {
    // Both names come from the message's own texts, so this login can differ from the stored user
    // that SquareRequest copies out.
    SZString reply;
    const std::string user = TextAt(req, 0), pwd = TextAt(req, 1);
    const int r = AS_SysLogin(site, port, user.c_str(), pwd.c_str(), reply);
    XData* buf = nullptr;
    if (r == 0) {
        // The buffer exists only after a successful login. It goes into the answer twice, as the
        // data pointer and as the object owning that data, the pairing DataText looks for. On
        // failure both are null and only the result code tells the receiver anything.
        buf = new XData(nullptr, SITE_LINK_BUFFER, 1);
        ExtractSiteLinks(reply.c_str(), SiteLinkPrefixes(), buf->data);
    }
    PostToUI(req->hUser, new XMSG(req->id, r, 0, 0, buf ? buf->data : nullptr, "", buf, req->seq, req->hUser));
}

// 5019 (publish) and 5020 (share): a device unknown to the square is registered first.
void PublishOrShare(XMSG* req, const char* sq, int port, const std::string& enc, const std::string& pwd,
                    const std::string& data) {
    const bool publish = req->id == 5019;
    const std::string dev = req->str ? req->str : "";
    SZString reply;
    bool registeredNow = false;
    int r = AS_SelectDevAuthCode(sq, port, enc.c_str(), pwd.c_str(), dev.c_str());
    // Only this code leads to registration. Any other failure of the lookup skips the registration
    // and the publishing below and goes out as the result.
    if (r == -212102) {
        r = AS_DevRegister(sq, port, enc.c_str(), pwd.c_str(), dev.c_str(), reply);
        // Set even when the registration fails; that does no harm, because the flag counts below
        // only together with r == 0.
        registeredNow = true;
    }
    if (r == 0) {
        const std::string title = UrlEncode(data.c_str());
        r = publish ? SetDevPublic(sq, port, enc.c_str(), pwd.c_str(), dev.c_str(), title.c_str(), reply)
                    : ShareDevVideo(sq, port, enc.c_str(), pwd.c_str(), dev.c_str(), title.c_str(), reply);
    }
    // 1: registered and published now; 2: the square already shows it.
    if (registeredNow && r == 0) r = 1;
    else if (r == (publish ? -210902 : -211002)) r = 2;
    AnswerText(req, r, reply);
}

// 5030: the photo is read only from inside the application's media folders.
void UploadPhoto(XMSG* req, const char* sq, int port, const std::string& enc, const std::string& pwd,
                 bool haveData, const std::string& path) {
    if (!haveData || path.empty()) {
        // No file named: the request itself goes back, marked as failed.
        req->param1 = kFailed;
        PostToUI(req->hUser, req);
        return;
    }
    // The path handed back by the check is the one uploaded, not the text from the request. An
    // empty result means the file was refused.
    const std::string file = FileInsideFolders(path.c_str(), MediaFolders());
    if (file.empty()) {
        XLOG_TRACE("photo upload refused: the file is not inside a media folder\n");
        AnswerText(req, EZQ_FILE_NOT_ALLOWED, "");
        return;
    }
    SZString reply;
    const std::string setId = req->str ? req->str : "";
    // The set texts come as title, location, description, but the upload call takes the
    // description before the location.
    const std::string title = SetTextAt(req, 0), location = SetTextAt(req, 1), description = SetTextAt(req, 2);
    const int r = AS_UpLoadPhoto(sq, port, enc.c_str(), pwd.c_str(), setId.c_str(), title.c_str(), description.c_str(),
                                 location.c_str(), file.c_str(), req->param1, req->hUser, req->seq, reply);
    AnswerText(req, r, reply);
}

// 8601: sign-in to the video-square site; its cookie becomes the session cookie and goes
// into the shared cookie store for the site.
void VideoSquareLogin(CServer::State& st, XMSG* req) {
    const SServiceAddr a = ResolveService("VIDEO_SQUARE", "Host.VideoSquare", 443);
    const std::string user = TextAt(req, 0), pwd = TextAt(req, 1);
    SZString cookie;
    // Counted as a request that changes nothing, so a broken exchange is repeated too: -99988
    // followed by 0 gives 0. A refusal by the site ends the loop at once.
    const int r = Call(2, false, [&] {
        return IZQAccount::Instance()->ZQ_Video_Login_ZQAccount(user.c_str(), pwd.c_str(), a.host.c_str(), a.port,
                                                                cookie);
    });
    // The test is on the cookie, not on r. A sign-in that brings no cookie leaves the earlier
    // session cookie in place.
    if (!cookie.Empty()) {
        {
            // The lock covers only the assignment, so the cookie store is called without holding
            // it.
            std::lock_guard<std::mutex> g(st.lock);
            st.sessionCookie = cookie.c_str();
        }
        EnterCookies(cookie.c_str(), ("https://" + a.host).c_str());
    }
    AnswerPlain(req, r);
}

// 8602: sign-out with the session cookie, which is kept.
void VideoSquareLogout(CServer::State& st, XMSG* req) {
    const SServiceAddr a = ResolveService("VIDEO_SQUARE", "Host.VideoSquare", 443);
    std::string cookie;
    {
        // Copying the cookie under the lock keeps the network call outside it. Before any sign-in
        // the copy is empty, and the sign-out is still sent.
        std::lock_guard<std::mutex> g(st.lock);
        cookie = st.sessionCookie;
    }
    AnswerPlain(req, Call(2, false, [&] {
                    return IZQAccount::Instance()->Logout(cookie.c_str(), a.host.c_str(), a.port);
                }));
}

} // namespace

// This list must match the cases in SquareRequest. An id accepted here but absent there would
// reach its default branch and get no answer.
bool ServesSquare(int id) {
    switch (id) {
    case 5012: case 5017: case 5018: case 5019: case 5020: case 5021: case 5022: case 5024: case 5025:
    case 5026: case 5028: case 5029: case 5030: case 5031: case 5032: case 5033: case 5034: case 5035:
    case 5036: case 5037: case 5040: case 8500: case 8601: case 8602:
        return true;
    default: return false;
    }
}

// Takes a copy of the shared state, decodes the message once, then picks the call by id. Cases
// that return leave the answer to their helper; cases that break share the single answer at the
// end, so a new case must do exactly one of the two.
void SquareRequest(CServer::State& st, XMSG* req) {
    std::string sq, site, user, pwd;
    int sqPort, sitePort;
    {
        // One locked copy keeps each host with its port and the user with the password, even if
        // another thread changes them meanwhile. The server calls below then run without the lock.
        std::lock_guard<std::mutex> g(st.lock);
        sq = st.squareHost;
        sqPort = st.squarePort;
        site = st.siteHost;
        sitePort = st.sitePort;
        user = st.user;
        pwd = st.password;
    }
    // Only the user name is encoded here; the password is passed on as stored. The h, u and p
    // pointers look into these local strings, which must stay unchanged until the call returns.
    const std::string enc = UrlEncode(user.c_str());
    const char* h = sq.c_str();
    const char* u = enc.c_str();
    const char* p = pwd.c_str();
    const std::string text = req->str ? req->str : "";
    std::string data;
    // Without usable data the string is empty; the flag is needed only by 5030, while the other
    // cases work with the empty text.
    const bool haveData = DataText(req, &data);
    // A missing text reads as "", so this is harmless for requests that carry no set texts.
    const std::string s0 = SetTextAt(req, 0), s1 = SetTextAt(req, 1), s2 = SetTextAt(req, 2), s3 = SetTextAt(req, 3);
    const int rid = req->hUser, tag = req->seq;
    SZString reply;
    int r = 0;
    switch (req->id) {
    case 5012: SiteLinks(req, site.c_str(), sitePort); return;
    case 5019:
    case 5020: PublishOrShare(req, h, sqPort, enc, pwd, data); return;
    case 5030: UploadPhoto(req, h, sqPort, enc, pwd, haveData, data); return;
    case 8601: VideoSquareLogin(st, req); return;
    case 8602: VideoSquareLogout(st, req); return;
    case 5017: r = GetPublicDevList(h, sqPort, u, p, reply); break;
    case 5018: r = GetShareDevList(h, sqPort, u, p, reply); break;
    case 5021: r = CancelDevPublic(h, sqPort, u, p, text.c_str(), reply); break;
    case 5022: r = CancelShareDevVideo(h, sqPort, u, p, text.c_str(), reply); break;
    // The comment's author goes as the plain user name.
    case 5024: r = AS_SendComment(h, sqPort, user.c_str(), p, data.c_str(), text.c_str(), reply); break;
    // This case and 5026 pass neither user nor password.
    case 5025: r = AS_GetCommentList(h, sqPort, text.c_str(), req->param1, reply); break;
    case 5026: r = AS_GetDevInfo(h, sqPort, text.c_str(), reply); break;
    case 5028: r = AS_GetUserPhotosList(h, sqPort, u, p, req->param1, reply); break;
    case 5029:
        r = AS_CreateUserPhotos(h, sqPort, u, p, data.c_str(), s0.c_str(), s1.c_str(), s2.c_str(), rid, tag, reply);
        break;
    case 5031:
        // Text 2 goes before text 1 here, while 5029 passes them in index order. Compare with the
        // callee's parameters before rearranging.
        r = AS_EditPhotoInfo(h, sqPort, u, p, data.c_str(), text.c_str(), s0.c_str(), s2.c_str(), s1.c_str(), rid,
                             tag, reply);
        break;
    case 5032: r = AS_GetShortVideoList(h, sqPort, u, p, reply); break;
    case 5033:
        r = AS_EditShortVideoInfo(h, sqPort, u, p, s0.c_str(), data.c_str(), s1.c_str(), s2.c_str(), rid, tag, reply);
        break;
    case 5034: r = AS_GetPhotoList(h, sqPort, u, p, text.c_str(), req->param1, reply); break;
    case 5035: r = AS_DeleteShortVideo(h, sqPort, u, p, text.c_str(), reply); break;
    case 5036: r = AS_DeletePhoto(h, sqPort, u, p, text.c_str(), reply); break;
    case 5037: r = AS_DeletePhotos(h, sqPort, u, p, text.c_str(), reply); break;
    // A lookup without host or login arguments, and the one call in this switch that is repeated
    // directly through Call, at most twice.
    case 5040: r = Call(2, false, [&] { return AS_CheckDeviceReal(text.c_str(), reply); }); break;
    case 8500:
        // The fourth set text is used only here. The call takes no reply argument, so the answer
        // below has just the result to report.
        r = AS_EditUserPhotos(h, sqPort, u, p, s3.c_str(), data.c_str(), s0.c_str(), s1.c_str(), s2.c_str(), rid, tag);
        break;
    default: return;
    }
    AnswerText(req, r, reply);
}

} // namespace server_core
} // namespace TESKSDK_LIB
