// Account web service ("/api/app.php") of the simulated cloud.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {

// Answers the account web service: Match turns the "action" query parameter into a service id, and
// Handle takes it back out to choose a branch. The arguments come from a JSON object sent as a
// percent-encoded "data=" form body, and each branch leaves its reply in one string. Accounts and
// verification codes live in the simulator, shared with its other services, so the branches run
// under its state lock. Flows that need a code take two requests: a sending action stores one for
// a phone or email, and a later action compares it.
std::string Str(cJSON* obj, const char* name) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(obj, name);
    return cJSON_IsString(v) && v->valuestring ? v->valuestring : "";
}

// Only the value is quoted for JSON; code and member go in as they are. Answer(10001, "msg",
// "sent") gives {"code":10001,"msg":"sent"}, and without a member just {"code":10001}.
std::string Answer(int code, const char* member = nullptr, const std::string& value = "") {
    std::string s = "{\"code\":" + std::to_string(code);
    if (member) s += std::string(",\"") + member + "\":" + wire::JsonQuote(value);
    return s + "}";
}

// Codes follow a fixed sequence, so runs are repeatable: the first call gives 135790 + 7919 =
// 143709, the second 151628. The modulo and the zero padding keep each at six digits, which fits
// the buffer with its terminator. The counter is atomic, so parallel calls draw different numbers.
std::string NewVerifyCode() {
    static std::atomic<unsigned> n{0};
    char b[8];
    std::snprintf(b, sizeof b, "%06u", (135790u + 7919u * ++n) % 1000000u);
    return b;
}


}  // namespace

// ---- /api/app.php ----

std::string AppService::Match(const Request& req) {
    // An empty id means the path is not this service's. A missing action still matches and ends in
    // the "unknown action" answer.
    if (req.path != "/api/app.php") return "";
    return "app:" + req.QueryParam("action");
}

void AppService::Handle(const Request& req, Reply& reply) {
    Faults f = m_sim.FaultsFor(req.service);
    // Drops the four characters of "app:" that Match put in front.
    std::string action = req.service.substr(4);
    std::string json;
    cJSON* data = nullptr;
    // The parse result stays null without the "data=" prefix or with broken JSON; the object test
    // below turns both, and JSON that is not an object, into 10100.
    if (req.body.rfind("data=", 0) == 0) data = cJSON_Parse(wire::PercentDecode(req.body.substr(5)).c_str());
    if (!cJSON_IsObject(data)) {
        json = Answer(10100, "msg", "bad body");
    } else {
        std::string user = Str(data, "username"), pwd = Str(data, "pwd");
        std::string phone = Str(data, "phone"), email = Str(data, "email");
        // The phone wins when both are given. Codes are stored and looked up under this string, so
        // the checking request must resolve to the same target as the sending one.
        std::string target = phone.empty() ? email : phone;
        std::string verCode = Str(data, "ver_code");
        // Held until the reply text is built, because acct and owner point into the simulator's
        // shared state and the calls ending in Locked count on it.
        std::lock_guard<std::mutex> g(m_sim.StateLock());
        Account* acct = m_sim.FindAccountLocked(user);
        auto codeOk = [&] {
            // A target with no code stored fails even when the request leaves ver_code out, since
            // two empty strings would otherwise compare equal.
            std::string want = m_sim.VerificationCodeLocked(target);
            return !want.empty() && want == verCode;
        };
        Account* owner = nullptr;
        // All of these store a fresh code for the target, replacing the previous one. The two
        // binding actions also demand the account's password first.
        if (action == "send_msg" || action == "send_find_pwd_code" || action == "send_email_code" ||
            action == "send_code_for_email" || action == "send_binding_phone_code" ||
            action == "send_binding_email_code") {
            if (target.empty()) {
                json = Answer(10008, "msg", "no target");
            } else if ((action == "send_binding_phone_code" || action == "send_binding_email_code") &&
                       (!acct || acct->password != pwd)) {
                json = Answer(10003, "msg", "wrong password");
            } else {
                m_sim.SetVerificationCodeLocked(target, NewVerifyCode());
                json = Answer(10001, "msg", "sent");
            }
        } else if (action == "phone_register" || action == "email_register" || action == "no_validated_register") {
            // The name check comes before the code check, so a taken name answers 10002 whatever
            // the code. no_validated_register skips the code altogether.
            if (acct) {
                json = Answer(10002, "msg", "user exists");
            } else if (action != "no_validated_register" && !codeOk()) {
                json = Answer(10006, "msg", "wrong code");
            } else {
                Account a;
                a.user = user;
                a.password = pwd;
                a.userId = "u-" + user;
                a.phone = phone;
                a.email = email;
                m_sim.AddAccountLocked(a);
                json = Answer(10001, "msg", "registered");
            }
        } else if (action == "sys_login") {
            // loginData is spliced in unquoted, so it must itself be valid JSON; without it "data"
            // is the plain string "ok".
            json = !acct ? Answer(10004, "msg", "unknown user")
                   : acct->password != pwd ? Answer(10003, "msg", "wrong password")
                   : acct->loginData.empty() ? Answer(10001, "data", "ok")
                                             : "{\"code\":10001,\"data\":" + acct->loginData + "}";
        } else if (action == "edit_pwd") {
            // The current password arrives as "oldpwd" here, not "pwd", and the answer text goes
            // under "data" instead of "msg".
            if (!acct || acct->password != Str(data, "oldpwd"))
                json = Answer(10003, "data", "wrong password");
            else if (Str(data, "newpwd") != Str(data, "confpwd"))
                json = Answer(10007, "data", "passwords differ");
            else {
                acct->password = Str(data, "newpwd");
                json = Answer(10001, "data", "changed");
            }
        } else if (action == "check_find_pwd_code" || action == "check_code_for_email") {
            // Looks the account up by phone or email, as the user name may be what was forgotten;
            // success returns it. The code is left in place, so a following reset_pwd can present
            // the same one.
            owner = m_sim.FindAccountByTargetLocked(target);
            json = !owner ? Answer(10004, "data", "unknown") : !codeOk() ? Answer(10006, "data", "wrong code")
                                                                         : Answer(10001, "data", owner->user);
        } else if (action == "reset_pwd") {
            owner = m_sim.FindAccountByTargetLocked(target);
            if (!owner)
                json = Answer(10004, "data", "unknown");
            else if (!codeOk())
                json = Answer(10006, "data", "wrong code");
            else if (Str(data, "newpwd") != Str(data, "confpwd"))
                json = Answer(10007, "data", "passwords differ");
            else {
                owner->password = Str(data, "newpwd");
                m_sim.SetVerificationCodeLocked(target, "");
                json = Answer(10001, "data", "reset");
            }
        } else if (action == "check_pwd") {
            json = acct && acct->password == Str(data, "password") ? Answer(10001, "msg", "ok")
                                                                     : Answer(10003, "msg", "wrong password");
        } else if (action == "has_username") {
            json = acct ? Answer(10005, "msg", "username taken") : Answer(10001, "msg", "free");
        } else if (action == "sys_logout") {
            json = Answer(10001, "data", "");
        } else if (action == "get_user_info") {
            if (!acct || acct->password != pwd) {
                json = Answer(10003, "msg", "wrong password");
            } else {
                // Built with cJSON so the stored strings get escaped. The printed text is copied
                // into json before it is freed, and deleting doc frees the nested "data" object
                // too.
                cJSON* doc = cJSON_CreateObject();
                cJSON_AddNumberToObject(doc, "code", 10001);
                cJSON* d = cJSON_AddObjectToObject(doc, "data");
                cJSON_AddStringToObject(d, "email", acct->email.c_str());
                cJSON_AddStringToObject(d, "mobile_phone", acct->phone.c_str());
                char* t = cJSON_PrintUnformatted(doc);
                json = t;
                cJSON_free(t);
                cJSON_Delete(doc);
            }
        } else if (action == "binding_phone" || action == "binding_email") {
            // The password is tested before the code, so a request wrong in both gets 10003.
            if (!acct || acct->password != pwd)
                json = Answer(10003, "msg", "wrong password");
            else if (!codeOk())
                json = Answer(10006, "msg", "wrong code");
            else {
                (action == "binding_phone" ? acct->phone : acct->email) = target;
                json = Answer(10001, "msg", "bound");
            }
        } else {
            json = Answer(10100, "msg", "unknown action");
        }
    }
    // Reached from the bad-body path as well; cJSON_Delete accepts null.
    cJSON_Delete(data);
    // The fault body replaces the answer only after the action has run, so a registration or
    // password change stands even though the client sees the fault.
    if (!f.rawBody.empty()) json = f.rawBody;
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = wire::WithCode(json, f);
}

}  // namespace cloudsim
