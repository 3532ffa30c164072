/*
 * Sends account operations to app.php as form posts and turns each JSON reply into one int: 0 for
 * success, a negative number otherwise. The public AS_ functions only choose an action name, a
 * field list, a time limit, a base number and the part of the reply wanted; Action does the work
 * for them. It adds time and token, has BuildAppActionBody make the body, exchanges it, and lets
 * AppActionResult map the reply's code. Nothing is kept between calls, so a call depends only on
 * its arguments and on the helpers it uses.
 */
#include "ZQAccountAPI/AccountActions.h"

#include <cstdlib>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/XLog.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CloudRequest.h"

namespace ZQAccountAPI {

namespace {

// A vector rather than a map, so the JSON members are written in the order given here, and a
// repeated name would be written twice.
typedef std::vector<std::pair<std::string, std::string>> Fields;

// Selects what Action copies into the caller's reply: nothing, the "data" value, the "msg" value,
// or the body as received.
enum EReply { REPLY_NONE, REPLY_DATA, REPLY_MSG, REPLY_WHOLE };

// Returns the value with its quotes, and null becomes an empty JSON string. The bytes are read as
// unsigned char because with a signed char those from 0x80 up would be negative and pass the test
// for control characters; as it is, UTF-8 text goes through unchanged.
std::string JsonString(const char* v) {
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)(v ? v : ""); *p; p++) {
        switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (*p < 0x20) {
                char b[8];
                std::snprintf(b, sizeof b, "\\u%04x", *p);
                out += b;
            } else {
                out += (char)*p;
            }
        }
    }
    return out + "\"";
}

// Form encoding of the body's value: only what a form decoder would misread is escaped, so
// the JSON text stays readable as it is.
std::string FormValue(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        // A plain '+' would be decoded as a space and a '&' would end the value, so they become
        // %2B and %26; a space becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9. Quotes,
        // braces, colons and commas pass as they are.
        if (c == '%' || c == '&' || c == '+' || c == '=' || c == '#' || c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += (char)c;
        }
    }
    return out;
}

// Writes a flat object in which every value is a string, numbers included. An empty list gives
// "{}", which BuildAppActionBody relies on when it cuts off the last brace.
std::string Object(const Fields& fields) {
    std::string j = "{";
    for (size_t i = 0; i < fields.size(); i++) {
        if (i) j += ",";
        j += JsonString(fields[i].first.c_str()) + ":" + JsonString(fields[i].second.c_str());
    }
    return j + "}";
}

// Returns -99999 for a missing host before any request is made, the Exchange result if that is not
// 0, and otherwise what AppActionResult makes of the body. The reply is filled for refused
// requests too, so a caller can show the server's message; after a failed exchange it keeps its
// former content.
int Action(const char* host, int port, const char* action, Fields fields, const SRegisterExtend* extend,
           int timeoutMs, int base, EReply kind, SZString* reply) {
    if (!host || !*host) return -99999;
    SZString time, token;
    XAutoRef<CHttpProtocol> p(NewAppActionRequest(host, port, time, token));
    // The request has to be created first, since time and token get their values there. They go in
    // front of the action's own fields, and because fields was passed by value the caller's list
    // does not change.
    fields.insert(fields.begin(), {{"time", time.c_str()}, {"token", token.c_str()}});
    p->SetQuery("action", action);
    p->SetContent(BuildAppActionBody(fields, extend).c_str());
    int r = Exchange(p.Get(), ServiceUsesTls("VANTOR"), timeoutMs);
    if (r == 0) {
        const char* body = p->GetContent();
        r = AppActionResult(body, base);
        if (reply) {
            if (kind == REPLY_WHOLE) {
                *reply = body;
            } else if (kind != REPLY_NONE) {
                SZString v;
                // Assigned only if the member could be read; otherwise the caller's string stays
                // as it was, so clear it beforehand if old text would mislead.
                if (GetJsonValue(body, kind == REPLY_DATA ? "data" : "msg", v) == 0) *reply = v;
            }
        }
    }
    XLOG_TRACE("app.php %s[nRet:%d]\n", action, r);
    return r;
}

// Building a std::string from a null pointer is undefined, so the text arguments pass through
// here. A null argument is therefore sent as an empty field, not left out.
const char* S(const char* v) { return v ? v : ""; }

}  // namespace

// Only code 10001 means success. Otherwise the last two digits are put below the base: code 10005
// with base 210200 gives -210205. A reply without a readable code counts as 0 and gives -210200.
// The bases used here lie at least 100 apart, so the number also tells which call failed; keep
// that distance when adding an action.
int AppActionResult(const char* body, int base) {
    SZString v;
    int code = 0;
    if (GetJsonValue(body, "code", v) == 0) code = (int)std::strtol(v.c_str(), nullptr, 10);
    if (code == 10001) return 0;
    return -(code % 100) - base;
}

std::string BuildAppActionBody(const Fields& fields, const SRegisterExtend* extend) {
    std::string j = Object(fields);
    if (extend) {
        // Object can only write string values, so the nested object is spliced in: the closing
        // brace is removed, "extend" is appended and the brace is put back. The comma is left out
        // for an empty list, which would otherwise start with "{,".
        j.pop_back();
        j += std::string(fields.empty() ? "" : ",") + "\"extend\":" +
             Object({{"source", S(extend->source)}, {"country", S(extend->country)}, {"city", S(extend->city)}}) + "}";
    }
    return "data=" + FormValue(j);
}

// Gives only the result code. The three calls that send a code to a phone wait up to 12000 ms, the
// other actions 8000 ms.
int AS_SendMsg(const char* host, int port, const char* phone, const char* source) {
    return Action(host, port, "send_msg", {{"phone", S(phone)}, {"source", S(source)}}, nullptr, 12000, 210000,
                  REPLY_NONE, nullptr);
}

int AS_PhoneRegister(const char* host, int port, const char* phone, const char* verCode, const char* username,
                     const char* pwd) {
    return Action(host, port, "phone_register",
                  {{"phone", S(phone)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  nullptr, 8000, 210100, REPLY_NONE, nullptr);
}

int AS_SysLogin(const char* host, int port, const char* username, const char* pwd, SZString& reply) {
    return Action(host, port, "sys_login", {{"username", S(username)}, {"pwd", S(pwd)}}, nullptr, 8000, 210200,
                  REPLY_DATA, &reply);
}

// The new password is sent as both newpwd and confpwd, so a confirmation typed by the user has to
// be compared before this call.
int AS_EditPwd(const char* host, int port, const char* username, const char* oldPwd, const char* newPwd,
               SZString& reply) {
    return Action(host, port, "edit_pwd",
                  {{"username", S(username)}, {"oldpwd", S(oldPwd)}, {"newpwd", S(newPwd)}, {"confpwd", S(newPwd)}},
                  nullptr, 8000, 210300, REPLY_DATA, &reply);
}

int AS_SendFindPwdCode(const char* host, int port, const char* phone, const char* source, SZString& reply) {
    return Action(host, port, "send_find_pwd_code", {{"phone", S(phone)}, {"source", S(source)}}, nullptr, 12000,
                  210400, REPLY_DATA, &reply);
}

int AS_ResetPwd(const char* host, int port, const char* phone, const char* newPwd, const char* verCode,
                SZString& reply) {
    return Action(host, port, "reset_pwd",
                  {{"phone", S(phone)}, {"newpwd", S(newPwd)}, {"confpwd", S(newPwd)}, {"ver_code", S(verCode)}},
                  nullptr, 8000, 210500, REPLY_DATA, &reply);
}

int AS_CheckFindPwdCode(const char* host, int port, const char* phone, const char* verCode, SZString& reply) {
    return Action(host, port, "check_find_pwd_code", {{"phone", S(phone)}, {"ver_code", S(verCode)}}, nullptr, 8000,
                  210600, REPLY_DATA, &reply);
}

// The password comes before the user name here, unlike in AS_SysLogin; both are plain char
// pointers, so swapped arguments compile without a warning. The whole body is returned, and the
// caller has to parse it.
int AS_CheckPwd(const char* host, int port, const char* password, const char* username, SZString& reply) {
    return Action(host, port, "check_pwd", {{"password", S(password)}, {"username", S(username)}}, nullptr, 8000,
                  212900, REPLY_WHOLE, &reply);
}

int AS_SendEmailCode(const char* host, int port, const char* email, const char* source, const char* lang,
                     SZString& reply) {
    return Action(host, port, "send_email_code", {{"email", S(email)}, {"source", S(source)}, {"lang", S(lang)}},
                  nullptr, 8000, 213100, REPLY_WHOLE, &reply);
}

int AS_EmailRegister(const char* host, int port, const char* email, const char* verCode, const char* username,
                     const char* pwd, SZString& reply) {
    return Action(host, port, "email_register",
                  {{"email", S(email)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  nullptr, 8000, 213200, REPLY_WHOLE, &reply);
}

// Has the same fields and reply as AS_SendEmailCode; the action name and the base differ.
int AS_SendCodeForEmail(const char* host, int port, const char* email, const char* source, const char* lang,
                        SZString& reply) {
    return Action(host, port, "send_code_for_email", {{"email", S(email)}, {"source", S(source)}, {"lang", S(lang)}},
                  nullptr, 8000, 213300, REPLY_WHOLE, &reply);
}

int AS_CheckCodeForEmail(const char* host, int port, const char* email, const char* verCode, SZString& reply) {
    return Action(host, port, "check_code_for_email", {{"email", S(email)}, {"ver_code", S(verCode)}}, nullptr, 8000,
                  213400, REPLY_DATA, &reply);
}

// Uses the same "reset_pwd" action as AS_ResetPwd. The account is named by "email" instead of
// "phone", and base 213500 instead of 210500 keeps the failures apart.
int AS_ResetPwdByEmail(const char* host, int port, const char* email, const char* newPwd, const char* verCode,
                       SZString& reply) {
    return Action(host, port, "reset_pwd",
                  {{"email", S(email)}, {"newpwd", S(newPwd)}, {"confpwd", S(newPwd)}, {"ver_code", S(verCode)}},
                  nullptr, 8000, 213500, REPLY_DATA, &reply);
}

int AS_HasUsername(const char* host, int port, const char* username, SZString& reply) {
    return Action(host, port, "has_username", {{"username", S(username)}}, nullptr, 8000, 213700, REPLY_MSG, &reply);
}

// Passes no fields, so the body holds only the time and token that Action adds.
int AS_SysLogout(const char* host, int port, SZString& reply) {
    return Action(host, port, "sys_logout", {}, nullptr, 8000, 214100, REPLY_DATA, &reply);
}

int AS_NoValidatedRegister(const char* host, int port, const char* username, const char* pwd, SZString& reply) {
    return Action(host, port, "no_validated_register", {{"username", S(username)}, {"pwd", S(pwd)}}, nullptr, 8000,
                  214200, REPLY_MSG, &reply);
}

int AS_GetUserInfo(const char* host, int port, const char* username, const char* pwd, SZString& reply) {
    return Action(host, port, "get_user_info", {{"username", S(username)}, {"pwd", S(pwd)}}, nullptr, 8000, 214300,
                  REPLY_WHOLE, &reply);
}

int AS_SendBindingPhoneCode(const char* host, int port, const char* phone, const char* username, const char* pwd,
                            const char* source, SZString& reply) {
    return Action(host, port, "send_binding_phone_code",
                  {{"phone", S(phone)}, {"username", S(username)}, {"pwd", S(pwd)}, {"source", S(source)}}, nullptr,
                  12000, 214400, REPLY_MSG, &reply);
}

int AS_BindingPhone(const char* host, int port, const char* phone, const char* verCode, const char* username,
                    const char* pwd, SZString& reply) {
    return Action(host, port, "binding_phone",
                  {{"phone", S(phone)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  nullptr, 8000, 214500, REPLY_MSG, &reply);
}

int AS_SendBindingEmailCode(const char* host, int port, const char* email, const char* username, const char* pwd,
                            const char* source, const char* lang, SZString& reply) {
    return Action(host, port, "send_binding_email_code",
                  {{"email", S(email)}, {"username", S(username)}, {"pwd", S(pwd)}, {"source", S(source)},
                   {"lang", S(lang)}},
                  nullptr, 8000, 214600, REPLY_MSG, &reply);
}

int AS_BindingEmail(const char* host, int port, const char* email, const char* verCode, const char* username,
                    const char* pwd, SZString& reply) {
    return Action(host, port, "binding_email",
                  {{"email", S(email)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  nullptr, 8000, 214700, REPLY_MSG, &reply);
}

// Sends the action of AS_PhoneRegister plus the "extend" object. As extend is a reference, that
// object is always written, with empty strings for null members.
int AS_PhoneRegisterExtend(const char* host, int port, const char* phone, const char* verCode, const char* username,
                           const char* pwd, const SRegisterExtend& extend) {
    return Action(host, port, "phone_register",
                  {{"phone", S(phone)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  &extend, 8000, 214800, REPLY_NONE, nullptr);
}

int AS_EmailRegisterExtend(const char* host, int port, const char* email, const char* verCode, const char* username,
                           const char* pwd, const SRegisterExtend& extend, SZString& reply) {
    return Action(host, port, "email_register",
                  {{"email", S(email)}, {"ver_code", S(verCode)}, {"username", S(username)}, {"pwd", S(pwd)}},
                  &extend, 8000, 214900, REPLY_WHOLE, &reply);
}

int AS_NoValidatedRegisterExtend(const char* host, int port, const char* username, const char* pwd,
                                 const SRegisterExtend& extend, SZString& reply) {
    return Action(host, port, "no_validated_register", {{"username", S(username)}, {"pwd", S(pwd)}}, &extend, 8000,
                  215000, REPLY_MSG, &reply);
}

}  // namespace ZQAccountAPI
