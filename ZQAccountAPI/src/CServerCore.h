#pragma once
// Shared by the account object's request handlers (CServer.cpp, CServerSquare.cpp): the
// object's state, the retry rule, how requests carry their values and how answers go out.
#include <cstring>
#include <mutex>
#include <string>
#include "ZQAccountAPI/CServer.h"
#include "base/SZString.h"
#include "base/XMSG.h"
#include "base/XValues.h"
#include "device/DeviceUtil.h"

namespace TESKSDK_LIB {

struct CServer::State {
    std::mutex lock;
    std::string user, password;
    std::string siteHost, squareHost;
    int sitePort = 80, squarePort = 80;
    std::string source, language;
    int loggedIn = 0;
    std::string sessionCookie; // video-square site, set by its sign-in

    void Credentials(std::string* u, std::string* p) {
        std::lock_guard<std::mutex> g(lock);
        *u = user;
        *p = password;
    }
};

namespace server_core {

// Failures after which nothing reached the server (-99993) or the exchange broke
// (-99988 receive, -99987 send).
inline bool Transport(int r) { return r == -99993 || r == -99988 || r == -99987; }

// Up to `tries` calls. A request that changes something on the server is repeated only when
// nothing was sent, never after a broken exchange in which the server may have acted.
template <class F>
int Call(int tries, bool changes, F&& f) {
    int r = 0;
    for (int i = 0; i < tries; i++) {
        r = f();
        if (!(changes ? r == -99993 : Transport(r))) break;
    }
    return r;
}

// texts[i]: the XString that is the message's object (or the first one of its XRefObjS).
inline std::string TextAt(XMSG* m, int i) {
    XString* t = dynamic_cast<XString*>(m->pObject);
    if (!t) {
        if (auto* r = dynamic_cast<XRefObjS*>(m->pObject))
            for (int k = 0; k < 4 && !t; k++) t = dynamic_cast<XString*>(r->objs[k]);
    }
    return t && i < t->count ? t->Get(i) : "";
}

inline int TextCount(XMSG* m) {
    XString* t = dynamic_cast<XString*>(m->pObject);
    return t ? t->count : 0;
}

// Set texts of the photo and short-video requests: the XString second in the XRefObjS.
inline std::string SetTextAt(XMSG* m, int i) {
    auto* r = dynamic_cast<XRefObjS*>(m->pObject);
    XString* t = r ? dynamic_cast<XString*>(r->objs[1]) : nullptr;
    return t && i < t->count ? t->Get(i) : "";
}

// The message's data read as a text. Only data that an XData of the message owns is read,
// and never past that XData's end; anything else counts as no data.
inline bool DataText(XMSG* m, std::string* out) {
    out->clear();
    if (!m->pData) return false;
    XData* owners[5] = {dynamic_cast<XData*>(m->pObject), nullptr, nullptr, nullptr, nullptr};
    if (auto* r = dynamic_cast<XRefObjS*>(m->pObject))
        for (int k = 0; k < 4; k++) owners[k + 1] = dynamic_cast<XData*>(r->objs[k]);
    for (XData* d : owners)
        if (d && d->data == m->pData && d->len >= 0) {
            out->assign((const char*)d->data, strnlen((const char*)d->data, (size_t)d->len));
            return true;
        }
    return false;
}

inline void AnswerPlain(XMSG* req, int result) {
    PostToUI(req->hUser, new XMSG(req->id, result, 0, 0, nullptr, "", nullptr, req->seq, req->hUser));
}

inline void AnswerText(XMSG* req, int result, const char* reply) {
    PostToUI(req->hUser, new XMSG(req->id, result, 0, 0, nullptr, reply ? reply : "", nullptr, req->seq, req->hUser));
}

inline void AnswerText(XMSG* req, int result, const SZString& reply) { AnswerText(req, result, reply.c_str()); }

// Square-site and video-square requests (ids 5012, 5017-5037, 5040, 8500, 8601, 8602).
bool ServesSquare(int id);
void SquareRequest(CServer::State& st, XMSG* req);

} // namespace server_core
} // namespace TESKSDK_LIB
