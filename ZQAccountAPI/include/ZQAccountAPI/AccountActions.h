#pragma once
// The account web service "/api/app.php": one function per action. Each builds one form
// request "data={...}" (compact JSON of text members: time, token, then the action's
// fields), performs one blocking exchange and maps the reply's "code": 10001 gives 0, any
// other code -(code rem 100) - base. The HTTP status is not examined. Members with a reply
// text overwrite it with the named reply member (left alone when the member is missing) or
// the whole reply body. Values are JSON-escaped and the body form-encoded, so any text
// arrives as the value it is.
#include <string>
#include <utility>
#include <vector>
#include "base/SZString.h"

namespace ZQAccountAPI {

// Members of the nested "extend" object of the three extended registrations.
struct SRegisterExtend {
    const char* source;
    const char* country;
    const char* city;
};

// The reply's "code" as the number its text starts with (0 without digits or member),
// mapped: 0 for 10001, else -(code rem 100) - base.
int AppActionResult(const char* replyBody, int base);
// "data=" and the compact JSON object of the fields, escaped and form-encoded.
std::string BuildAppActionBody(const std::vector<std::pair<std::string, std::string>>& fields,
                               const SRegisterExtend* extend);

int AS_SendMsg(const char* host, int port, const char* phone, const char* source);
int AS_PhoneRegister(const char* host, int port, const char* phone, const char* verCode, const char* username,
                     const char* pwd);
int AS_SysLogin(const char* host, int port, const char* username, const char* pwd, SZString& reply);
int AS_EditPwd(const char* host, int port, const char* username, const char* oldPwd, const char* newPwd,
               SZString& reply);
int AS_SendFindPwdCode(const char* host, int port, const char* phone, const char* source, SZString& reply);
// The verified code goes along ("ver_code") so the service can bind the reset to its check.
int AS_ResetPwd(const char* host, int port, const char* phone, const char* newPwd, const char* verCode,
                SZString& reply);
int AS_CheckFindPwdCode(const char* host, int port, const char* phone, const char* verCode, SZString& reply);
int AS_CheckPwd(const char* host, int port, const char* password, const char* username, SZString& reply);
int AS_SendEmailCode(const char* host, int port, const char* email, const char* source, const char* lang,
                     SZString& reply);
int AS_EmailRegister(const char* host, int port, const char* email, const char* verCode, const char* username,
                     const char* pwd, SZString& reply);
int AS_SendCodeForEmail(const char* host, int port, const char* email, const char* source, const char* lang,
                        SZString& reply);
int AS_CheckCodeForEmail(const char* host, int port, const char* email, const char* verCode, SZString& reply);
int AS_ResetPwdByEmail(const char* host, int port, const char* email, const char* newPwd, const char* verCode,
                       SZString& reply);
int AS_HasUsername(const char* host, int port, const char* username, SZString& reply);
int AS_SysLogout(const char* host, int port, SZString& reply);
int AS_NoValidatedRegister(const char* host, int port, const char* username, const char* pwd, SZString& reply);
int AS_GetUserInfo(const char* host, int port, const char* username, const char* pwd, SZString& reply);
int AS_SendBindingPhoneCode(const char* host, int port, const char* phone, const char* username, const char* pwd,
                            const char* source, SZString& reply);
int AS_BindingPhone(const char* host, int port, const char* phone, const char* verCode, const char* username,
                    const char* pwd, SZString& reply);
int AS_SendBindingEmailCode(const char* host, int port, const char* email, const char* username, const char* pwd,
                            const char* source, const char* lang, SZString& reply);
int AS_BindingEmail(const char* host, int port, const char* email, const char* verCode, const char* username,
                    const char* pwd, SZString& reply);
int AS_PhoneRegisterExtend(const char* host, int port, const char* phone, const char* verCode, const char* username,
                           const char* pwd, const SRegisterExtend& extend);
int AS_EmailRegisterExtend(const char* host, int port, const char* email, const char* verCode, const char* username,
                           const char* pwd, const SRegisterExtend& extend, SZString& reply);
int AS_NoValidatedRegisterExtend(const char* host, int port, const char* username, const char* pwd,
                                 const SRegisterExtend& extend, SZString& reply);

}  // namespace ZQAccountAPI
