/*
 * Sends signed web requests to the "square" service and turns its answers into one return code and
 * one text. Nearly all the public calls only choose a service name, GET or POST, an error base and
 * a reply shape, then hand their arguments to Square. Square signs the first path field, builds
 * the address, adds the form parts, runs the exchange and decodes the base64 reply, and
 * SquareResult maps the service's code to the return value. AS_CheckDeviceReal goes its own way,
 * to another host, without signature or decoding.
 */
#include "ZQAccountAPI/SquareServices.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "base/XSign.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CloudRequest.h"

namespace ZQAccountAPI {

namespace {

// A list of pairs rather than a map, so that the fields are added to the request in the order they
// are written.
typedef std::vector<std::pair<std::string, std::string>> Form;

// Chooses what Square copies into the caller's reply: nothing, the whole decoded text, its "data"
// or "url" value, or a shape that depends on success.
enum EReply { REPLY_NONE, REPLY_WHOLE, REPLY_DATA, REPLY_URL, REPLY_DEVINFO };

// base sets the call's range of error codes. SquareResult subtracts up to 99 more from it, so each
// call needs a hundred of its own: 210700 covers -210700 to -210799. A special20001 of 0 means
// code 20001 gets no special treatment.
struct SquareCall {
    const char* service;
    bool post;
    int base;
    EReply reply;
    int special20001 = 0;
};

// Building a std::string from a null pointer is undefined, so a null argument is sent as empty
// text.
const char* S(const char* v) { return v ? v : ""; }

struct FilePart {
    std::string path;
    std::string fileName;
};

// One square request. The first path field is the signature payload.
int Square(const SquareCall& c, const char* host, int port, const std::vector<std::string>& fields, const Form& form,
           const FilePart* file, const Form& tail, int receiver, int tag, SZString* reply) {
    if (!host || !*host) return -99999;
    SZString time, token, sig;
    XAutoRef<CHttpProtocol> p(c.post ? NewWebPostRequest(host, port, time, token)
                                     : NewWebGetRequest(host, port, time, token));
    std::string path;
    // Each field is followed by "&", so the number and signature can be appended directly. Fields
    // "u1" and "7" give "u1&7&", then the number, "&" and the signature.
    for (const std::string& f : fields) path += EncodePathField(f.c_str()) + "&";
    // The payload is encoded the same way as the first field in the path, so that the signature
    // covers the text that is sent.
    std::string payload = fields.empty() ? "" : EncodePathField(fields[0].c_str());
    // The number returned along with the signature goes into the path beside it, so the two must
    // come from the same call.
    long long ms = (long long)XBASIC::SignRequestV1(payload.c_str(), sig);
    bool tls = ServiceUsesTls("SQUARE");
    std::string url = "/webservice/" + std::string(c.service) + "/" + path + std::to_string(ms) + "&" + sig.c_str();
    // Publishing and sharing name the path alone; the others the whole address.
    if (std::strcmp(c.service, "v927") != 0 && std::strcmp(c.service, "v928") != 0)
        url = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port) + url;
    int r = p->SetURL(url.c_str(), host, port);
    // Once r is non-zero the later additions are skipped, so the first failure stops the building
    // of the request. The order is form, file, tail, which lets a caller place fields behind the
    // file.
    for (auto& f : form)
        if (r == 0) r = p->AddFormString(receiver, tag, f.first.c_str(), f.second.c_str());
    if (r == 0 && file)
        r = p->AddFormFile(receiver, tag, "file", file->fileName.c_str(), file->path.c_str(), "image/jpeg");
    for (auto& f : tail)
        if (r == 0) r = p->AddFormString(receiver, tag, f.first.c_str(), f.second.c_str());
    // Any failure while building becomes this one code, and nothing has been exchanged yet.
    if (r != 0) return EZQ_NULL_ARG;
    r = Exchange(p.Get(), tls, 8000);
    std::string decoded;
    // An exchange that worked but brought no decodable base64 gets its own code, apart from the
    // errors of Exchange and of the service.
    if (r == 0 && !DecodeBase64Reply(p->GetContent(), decoded)) r = -99993;
    if (r == 0) {
        r = SquareResult(decoded.c_str(), c.base, c.special20001);
        // The reply is filled even when the service reported an error, so callers must look at the
        // return value first. If the wanted key is missing, or the exchange or decoding failed,
        // the old content stays.
        if (reply) {
            SZString v;
            switch (c.reply) {
            case REPLY_WHOLE: *reply = decoded.c_str(); break;
            case REPLY_DATA:
                if (GetJsonValue(decoded.c_str(), "data", v) == 0) *reply = v;
                break;
            case REPLY_URL:
                if (GetJsonValue(decoded.c_str(), "url", v) == 0) *reply = v;
                break;
            // Success hands over the whole text and a service error only its "url", so the return
            // code tells which of the two the caller holds.
            case REPLY_DEVINFO:
                if (r == 0)
                    *reply = decoded.c_str();
                else if (GetJsonValue(decoded.c_str(), "url", v) == 0)
                    *reply = v;
                break;
            default: break;
            }
        }
    }
    XLOG_TRACE("%s[nRet:%d]\n", c.service, r);
    return r;
}

}  // namespace

// Code 10001 is success. Otherwise the last two digits go below the base: 10002 with base 210700
// gives -2 - 210700 = -210702. A missing or non-numeric code counts as 0 and gives -210700. Codes
// with the same last two digits, such as 10002 and 20002, cannot be told apart afterwards.
int SquareResult(const char* decoded, int base, int special20001) {
    SZString v;
    int code = 0;
    if (GetJsonValue(decoded, "code", v) == 0) code = (int)std::strtol(v.c_str(), nullptr, 10);
    if (code == 10001) return 0;
    if (special20001 && code == 20001) return special20001;
    return -(code % 100) - base;
}

int GetPublicDevList(const char* host, int port, const char* user, const char*, SZString& reply) {
    return Square({"v925", false, 210700, REPLY_WHOLE}, host, port, {S(user)}, {}, nullptr, {}, 0, 0, &reply);
}

int GetShareDevList(const char* host, int port, const char* user, const char*, SZString& reply) {
    return Square({"v926", false, 210800, REPLY_WHOLE}, host, port, {S(user)}, {}, nullptr, {}, 0, 0, &reply);
}

// Code 20001 would come out as -210901, the same as any other code ending in 01; the special value
// turns it into -210902.
int SetDevPublic(const char* host, int port, const char* user, const char*, const char* devId, const char* dataText,
                 SZString& reply) {
    return Square({"v927", false, 210900, REPLY_URL, -210902}, host, port, {S(user), S(devId), S(dataText)}, {},
                  nullptr, {}, 0, 0, &reply);
}

// Like v927, this service is named in Square's test for a path-only address, so renaming it here
// means changing it there.
int ShareDevVideo(const char* host, int port, const char* user, const char*, const char* devId, const char* dataText,
                  SZString& reply) {
    return Square({"v928", false, 211000, REPLY_URL, -211002}, host, port, {S(user), S(devId), S(dataText)}, {},
                  nullptr, {}, 0, 0, &reply);
}

// Only "data" is passed on. An answer without it leaves reply as it was, even on success.
int CancelDevPublic(const char* host, int port, const char* user, const char*, const char* devId, SZString& reply) {
    return Square({"v929", false, 211100, REPLY_DATA}, host, port, {S(user), S(devId)}, {}, nullptr, {}, 0, 0, &reply);
}

int CancelShareDevVideo(const char* host, int port, const char* user, const char*, const char* devId,
                        SZString& reply) {
    return Square({"v930", false, 211200, REPLY_DATA}, host, port, {S(user), S(devId)}, {}, nullptr, {}, 0, 0, &reply);
}

int AS_DevRegister(const char* host, int port, const char* user, const char*, const char* devId, SZString& reply) {
    return Square({"v931", false, 211300, REPLY_DATA}, host, port, {S(user), S(devId)}, {}, nullptr, {}, 0, 0, &reply);
}

// The comment itself travels as the third path field, not as a form field.
int AS_SendComment(const char* host, int port, const char* user, const char*, const char* dataText, const char* text,
                   SZString& reply) {
    return Square({"v932", false, 211400, REPLY_DATA}, host, port, {S(user), S(dataText), S(text)}, {}, nullptr, {},
                  0, 0, &reply);
}

// No user is sent here, so text is the first field and therefore what gets signed.
int AS_GetCommentList(const char* host, int port, const char* text, int number, SZString& reply) {
    return Square({"v933", false, 211500, REPLY_WHOLE}, host, port, {S(text), std::to_string(number)}, {}, nullptr,
                  {}, 0, 0, &reply);
}

// devId is the signed field. On an error reply may hold a URL instead of device information.
int AS_GetDevInfo(const char* host, int port, const char* devId, SZString& reply) {
    return Square({"v934", false, 211600, REPLY_DEVINFO}, host, port, {S(devId)}, {}, nullptr, {}, 0, 0, &reply);
}

int AS_GetShortVideoList(const char* host, int port, const char* user, const char*, SZString& reply) {
    return Square({"v936", true, 211800, REPLY_WHOLE}, host, port, {S(user)}, {}, nullptr, {}, 0, 0, &reply);
}

// The user stays in the path and the new values go as form fields. A null argument is sent as an
// empty field, not left out.
int AS_EditShortVideoInfo(const char* host, int port, const char* user, const char*, const char* videoId,
                          const char* title, const char* description, const char* style, int receiver, int tag,
                          SZString& reply) {
    return Square({"v937", true, 211900, REPLY_WHOLE}, host, port, {S(user)},
                  {{"po.id", S(videoId)}, {"po.title", S(title)}, {"po.description", S(description)},
                   {"po.style", S(style)}},
                  nullptr, {}, receiver, tag, &reply);
}

int AS_DeleteShortVideo(const char* host, int port, const char* user, const char*, const char* text,
                        SZString& reply) {
    return Square({"v938", true, 212000, REPLY_WHOLE}, host, port, {S(user), S(text)}, {}, nullptr, {}, 0, 0, &reply);
}

// With no reply to fill, the answer is the return code alone.
int AS_SelectDevAuthCode(const char* host, int port, const char* user, const char*, const char* devId) {
    return Square({"v939", true, 212100, REPLY_NONE}, host, port, {S(user), S(devId)}, {}, nullptr, {}, 0, 0, nullptr);
}

int AS_GetUserPhotosList(const char* host, int port, const char* user, const char*, int number, SZString& reply) {
    return Square({"p825", true, 212200, REPLY_WHOLE}, host, port, {S(user), std::to_string(number)}, {}, nullptr, {},
                  0, 0, &reply);
}

int AS_CreateUserPhotos(const char* host, int port, const char* user, const char*, const char* name,
                        const char* location, const char* description, const char* style, int receiver, int tag,
                        SZString& reply) {
    return Square({"p826", true, 212300, REPLY_WHOLE}, host, port, {S(user)},
                  {{"po.name", S(name)}, {"po.location", S(location)}, {"po.description", S(description)},
                   {"po.style", S(style)}},
                  nullptr, {}, receiver, tag, &reply);
}

// Checked here because Square does not look at the file path itself.
int AS_UpLoadPhoto(const char* host, int port, const char* user, const char*, const char* photoSetId,
                   const char* title, const char* description, const char* location, const char* path, int coverFlag,
                   int receiver, int tag, SZString& reply) {
    if (!path || !*path) return EZQ_NULL_ARG;
    FilePart file;
    file.path = path;
    file.fileName = OS::GetFileName(path).c_str();
    // The name goes into a quoted header parameter: keep it from ending the quote or line.
    for (char& ch : file.fileName)
        if (ch == '"' || ch == '\r' || ch == '\n') ch = '_';
    // Only a coverFlag of exactly 1 sends "1"; 2 or -1 sends "0". It is passed as tail so that it
    // comes after the file part.
    return Square({"p827", true, 212400, REPLY_WHOLE}, host, port, {S(user), S(photoSetId)},
                  {{"po.title", S(title)}, {"po.description", S(description)}, {"po.location", S(location)}}, &file,
                  {{"coverPic", coverFlag == 1 ? "1" : "0"}}, receiver, tag, &reply);
}

int AS_EditPhotoInfo(const char* host, int port, const char* user, const char*, const char* photoId,
                     const char* categoryId, const char* title, const char* description, const char* location,
                     int receiver, int tag, SZString& reply) {
    return Square({"p828", true, 212500, REPLY_WHOLE}, host, port, {S(user), S(photoId)},
                  {{"po.categoryId", S(categoryId)}, {"po.title", S(title)}, {"po.description", S(description)},
                   {"po.location", S(location)}},
                  nullptr, {}, receiver, tag, &reply);
}

int AS_GetPhotoList(const char* host, int port, const char* user, const char*, const char* text, int number,
                    SZString& reply) {
    return Square({"p829", true, 212600, REPLY_WHOLE}, host, port, {S(user), S(text), std::to_string(number)}, {},
                  nullptr, {}, 0, 0, &reply);
}

int AS_DeletePhoto(const char* host, int port, const char* user, const char*, const char* text, SZString& reply) {
    return Square({"p830", true, 212700, REPLY_WHOLE}, host, port, {S(user), S(text)}, {}, nullptr, {}, 0, 0, &reply);
}

int AS_DeletePhotos(const char* host, int port, const char* user, const char*, const char* text, SZString& reply) {
    return Square({"p831", true, 212800, REPLY_WHOLE}, host, port, {S(user), S(text)}, {}, nullptr, {}, 0, 0, &reply);
}

// The set to change is named in the path, while AS_CreateUserPhotos sends only the user there. The
// outcome is the return code alone.
int AS_EditUserPhotos(const char* host, int port, const char* user, const char*, const char* photoSetId,
                      const char* name, const char* location, const char* description, const char* style,
                      int receiver, int tag) {
    return Square({"p832", true, 213900, REPLY_NONE}, host, port, {S(user), S(photoSetId)},
                  {{"po.name", S(name)}, {"po.location", S(location)}, {"po.description", S(description)},
                   {"po.style", S(style)}},
                  nullptr, {}, receiver, tag, nullptr);
}

int AS_CheckDeviceReal(const char* code, SZString& reply) {
    SServiceAddr addr = ResolveService("GENUINE_CHECK", "Host.Genuine", 8080);
    // The port must be settled before the request is created, because the request, the address
    // text and SetURL all use it.
    if (addr.tls && addr.port == 443) addr.port = 8080;
    SZString time, token;
    XAutoRef<CHttpProtocol> p(NewWebPostRequest(addr.host.c_str(), addr.port, time, token));
    std::string url = addr.scheme + "://" + addr.host + ":" + std::to_string(addr.port) +
                      "/jni/pvcchecker.jsp?code=" + UrlEncode(code);
    int r = p->SetURL(url.c_str(), addr.host.c_str(), addr.port);
    if (r == 0) r = Exchange(p.Get(), addr.tls, 8000);
    if (r == 0) {
        // The body is handed over undecoded, and only for status 200. Any other status gives -1
        // and leaves reply untouched, as a failed exchange does.
        if (p->GetStatusCode() == 200)
            reply = p->GetContent();
        else
            r = -1;
    }
    XLOG_TRACE("AS_CheckDeviceReal[nRet:%d]\n", r);
    return r;
}

}  // namespace ZQAccountAPI
