// The MI server of the simulated cloud: device lists and authorisation codes (signed,
// Base64 replies) and the video-square login over HTTPS.
#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {

const char* const kListServices[] = {"c925", "c926", "c927", "c932", "c9311", "c933", "c934", "c9312"};
const char* const kCodeNames[] = {"dss", "pms", "alc", "css", "tps", "p2p", "rps"};

// Empty fields are kept, so positions stay fixed: "a,,b" gives three fields, and an empty string
// gives one empty field.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> v;
    size_t pos = 0;
    for (;;) {
        size_t e = s.find(sep, pos);
        v.push_back(s.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos) break;
        pos = e + 1;
    }
    return v;
}

// Builds 32 hex digits from a counter, so each run of the program hands out the same sequence,
// starting with "c5e6902c". The multiplier is odd, so the first eight digits do not repeat until
// the 32-bit counter wraps.
std::string NewCode() {
    static std::atomic<unsigned> n{0};
    unsigned x = 0x9e3779b9u * (++n) ^ 0x5bd1e995u;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", x, x * 7u + 1, x * 13u + 3, x * 31u + 5);
    return buf;
}

// Every name is written, with an empty string for a code the device lacks, so the reply has the
// same fields for each device.
void AddCodes(cJSON* obj, const Device& d) {
    for (const char* n : kCodeNames) {
        auto it = d.codes.find(n);
        cJSON_AddStringToObject(obj, n, it == d.codes.end() ? "" : it->second.c_str());
    }
}

// Takes ownership of doc: neither it nor any array or object inside it may be used afterwards.
std::string Print(cJSON* doc) {
    char* t = cJSON_PrintUnformatted(doc);
    std::string s = t ? t : "{}";
    cJSON_free(t);
    cJSON_Delete(doc);
    return s;
}

std::string CodeOnly(int code) { return "{\"code\":" + std::to_string(code) + "}"; }

}  // namespace

// The returned id selects the branch in Handle and is also used there to find where the path
// fields begin. An empty result means that the path is not served here.
std::string MiService::Match(const Request& req) {
    const std::string& p = req.path;
    if (p.rfind("/gzip/webservice/c928/", 0) == 0) return "c928";
    if (p == "/webservice/app/user/logInByAccount") return "logInByAccount";
    if (p == "/webservice/app/user/logOut") return "logOut";
    for (const char* id : kListServices) {
        std::string pre = std::string("/webservice/") + id + "/";
        if (p.rfind(pre, 0) == 0) return id;
    }
    return "";
}

void MiService::Handle(const Request& req, Reply& reply) {
    const std::string& id = req.service;
    Faults f = m_sim.FaultsFor(id);
    std::string json;

    if (id == "logInByAccount" || id == "logOut") {
        std::vector<std::string> cookies;
        if (id == "logOut") {
            // Logging out checks only that a Cookie header was sent, not what it holds.
            json = CodeOnly(req.Header("Cookie").empty() ? 4001 : 2000);
        } else {
            std::string timeText = req.QueryParam("time");
            std::string token = req.QueryParam("token");
            // The AES key is the second half of the time text followed by the token. For 13 digits
            // that is the last 7, so a 32-character token adds its first 9 characters to reach 16.
            std::string key = timeText.substr(timeText.size() / 2) + token;
            // A short key is filled with bytes whose value is the number missing: 10 characters
            // get six bytes of value 6.
            if (key.size() < 16) key.append(16 - key.size(), (char)(16 - key.size()));
            key.resize(16);
            std::string user = wire::AesDecryptHex(req.QueryParam("username"), key);
            std::string pass = wire::AesDecryptHex(req.QueryParam("password"), key);
            Account a;
            bool known = m_sim.GetAccount(user, a) && a.password == pass;
            // The token signs the password, so it can be checked only after the password has been
            // decrypted.
            if (known && m_sim.CheckSignatures())
                known = m_sim.Signature(1, std::strtoull(timeText.c_str(), nullptr, 10), pass) == token;
            json = CodeOnly(known ? 2000 : 4001);
            if (known) cookies = m_sim.LoginCookies();
        }
        if (!f.rawBody.empty()) json = f.rawBody;
        // The login replies are percent-encoded, unlike the Base64 of the services further down.
        json = wire::WithCode(json, f);
        for (auto& c : cookies) reply.headers.emplace_back("Set-Cookie", c);
        reply.headers.emplace_back("Content-Type", "text/plain");
        reply.body = wire::PercentEncode(json);
        return;
    }

    // Path fields after "/webservice/<id>/": user, milliseconds, signature, user id.
    std::string rest = req.path.substr(req.path.find("/" + id + "/") + id.size() + 2);
    // Splitting comes before decoding, so an encoded "&" in the user name stays inside its field.
    std::vector<std::string> fields = Split(rest, '&');
    // A short path is filled up with empty fields so that the four below exist. This must come
    // before the references are taken, since resizing can move the strings.
    fields.resize(std::max<size_t>(fields.size(), 4));
    const std::string& userField = fields[0];
    unsigned long long ms = std::strtoull(fields[1].c_str(), nullptr, 10);
    const std::string& sig = fields[2];
    const std::string& userIdField = fields[3];
    std::string user = wire::PercentDecode(userField);

    const bool gzipLists = m_sim.GzipLists();
    {
        // The account and device pointers below point into shared state and are used only while
        // this lock is held.
        std::lock_guard<std::mutex> g(m_sim.StateLock());
        Account* acct = m_sim.FindAccountLocked(user);
        if (id == "c932") {
            // This service signs the user name alone, without the password.
            bool sigOk = !m_sim.CheckSignatures() || m_sim.Signature(2, ms, userField) == sig;
            json = CodeOnly(!acct ? 41001 : !sigOk ? 10003 : 12);
        } else if (!acct) {
            json = CodeOnly(41001);
        } else {
            // The user name is signed as it was sent, still encoded. For user id 7, name "bob" and
            // password "pw", c928 signs "bobpw" and the others sign "7bobpw".
            std::string payload = id == "c928" ? userField + acct->password : userIdField + userField + acct->password;
            if (m_sim.CheckSignatures() && m_sim.Signature(2, ms, payload) != sig) {
                // A signature over another password: the device-list services answer "wrong
                // password" (50000), the authorisation-code services a refused signature.
                const bool devList = id == "c928" || id == "c925" || id == "c926" || id == "c927";
                json = CodeOnly(devList ? 50000 : 10003);
            } else if (id == "c928") {
                cJSON* doc = cJSON_CreateObject();
                cJSON_AddNumberToObject(doc, "code", 10001);
                cJSON_AddStringToObject(doc, "USERID", acct->userId.c_str());
                cJSON* arr = cJSON_AddArrayToObject(doc, "data");
                for (const Device& d : acct->devices) {
                    cJSON* o = cJSON_CreateObject();
                    cJSON_AddStringToObject(o, "mac", d.mac.c_str());
                    for (auto& t : d.text) cJSON_AddStringToObject(o, t.first.c_str(), t.second.c_str());
                    for (auto& r : d.raw) {
                        // Raw values are parsed so that numbers and objects keep their JSON type;
                        // text that does not parse is left out of the reply.
                        cJSON* v = cJSON_Parse(r.second.c_str());
                        if (v) cJSON_AddItemToObject(o, r.first.c_str(), v);
                    }
                    AddCodes(o, d);
                    cJSON_AddItemToArray(arr, o);
                }
                json = Print(doc);
                std::string enc = req.Header("Accept-Encoding");
                // Compression needs both the client's consent in the header and the simulator's
                // own switch.
                if (enc.find("gzip") != std::string::npos && gzipLists) {
                    reply.gzip = true;
                    reply.chunked = true;
                }
            } else if (id == "c925" || id == "c927" || id == "c926") {
                std::string mac = req.Form("dev.mac");
                Device* found = nullptr;
                for (Device& d : acct->devices)
                    if (d.mac == mac) found = &d;
                // Adding (c925) refuses a mac that is already listed, while changing (c927) and
                // removing (c926) refuse one that is not; both refusals are 10002.
                if (id == "c925" && found) {
                    json = CodeOnly(10002);
                } else if (id != "c925" && !found) {
                    json = CodeOnly(10002);
                } else if (id == "c926") {
                    for (size_t i = 0; i < acct->devices.size(); i++)
                        if (acct->devices[i].mac == mac) acct->devices.erase(acct->devices.begin() + (long)i);
                    json = CodeOnly(10001);
                } else {
                    if (!found) {
                        acct->devices.push_back(Device());
                        // The pointer is taken after push_back, because growing the list can move
                        // the devices.
                        found = &acct->devices.back();
                        found->mac = mac;
                    }
                    // Adding and changing share these writes, so a change replaces all four texts.
                    found->text["username"] = req.Form("dev.username");
                    found->text["name"] = req.Form("dev.name");
                    found->text["password"] = req.Form("dev.password");
                    found->text["type"] = req.Form("dev.type");
                    json = CodeOnly(10001);
                }
            } else if (id == "c9311" || id == "c933" || id == "c934") {
                Device* d = m_sim.FindDeviceLocked(req.Form("mac"));
                if (!d) {
                    json = CodeOnly(10005);
                } else {
                    // c9311 only reads the codes; c933 and c934 may first create them.
                    if (id != "c9311") {
                        // A code is created only for a grantable name whose code is still empty,
                        // so asking again returns the same one. For "dss,p2p," the empty third
                        // entry is skipped.
                        for (const std::string& s : Split(req.Form("openStyle"), ','))
                            if (!s.empty() && d->grantable.count(s) && d->codes[s].empty()) d->codes[s] = NewCode();
                    }
                    cJSON* doc = cJSON_CreateObject();
                    cJSON_AddNumberToObject(doc, "code", 10001);
                    AddCodes(cJSON_AddObjectToObject(doc, "data"), *d);
                    json = Print(doc);
                }
            } else if (id == "c9312") {
                cJSON* doc = cJSON_CreateObject();
                cJSON_AddNumberToObject(doc, "code", 10001);
                cJSON* arr = cJSON_AddArrayToObject(doc, "data");
                for (const std::string& mac : req.FormAll("macs")) {
                    Device* d = m_sim.FindDeviceLocked(mac);
                    // Unknown macs are left out, so the reply can have fewer entries than the
                    // request.
                    if (!d) continue;
                    cJSON* o = cJSON_CreateObject();
                    cJSON_AddStringToObject(o, "mac", d->mac.c_str());
                    AddCodes(o, *d);
                    cJSON_AddItemToArray(arr, o);
                }
                json = Print(doc);
            }
        }
    }
    // Faults are applied after the request has been carried out, so a device added or removed
    // above stays so even when the answer is replaced.
    if (!f.rawBody.empty()) json = f.rawBody;
    json = wire::WithCode(json, f);
    reply.headers.emplace_back("Content-Type", "text/plain");
    reply.body = wire::Base64Encode(json);
}

}  // namespace cloudsim
