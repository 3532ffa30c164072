// Status servers and the configuration server's per-device DNS of the simulated cloud.
#include <cjson/cJSON.h>

#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {
// The service whose code a road's status server checks.
const char* CodeService(const std::string& road) {
    // A road without a code service gets nullptr, and Handle then skips the AuthCode check for it.
    // RPS and IDR share one code.
    if (road == "TPS") return "tps";
    if (road == "DSS") return "dss";
    if (road == "CSS") return "css";
    if (road == "RPS" || road == "IDR") return "rps";
    return nullptr;
}
}  // namespace

// The result is the key Handle works by: a status listener keeps its whole name, prefix included,
// because Handle cuts that prefix off again. An empty result means the request belongs elsewhere.
std::string StatusService::Match(const Request& req) {
    if (req.listener.rfind("status:", 0) == 0) return req.listener;
    if (req.listener == "cfg") return "dns";
    return "";
}

void StatusService::Handle(const Request& req, Reply& reply) {
    Faults f = m_sim.FaultsFor(req.service);
    reply.headers.emplace_back("Content-Type", "application/json");
    // A raw body fault replaces the whole answer before the request is parsed, so it works for
    // malformed requests too.
    if (!f.rawBody.empty()) {
        reply.body = f.rawBody;
        return;
    }
    // A fault code changes just ErrorNum; the body is still filled in as usual.
    int err = f.hasCode ? f.code : 200;
    cJSON* in = cJSON_Parse(req.body.c_str());
    cJSON* out = cJSON_CreateObject();
    bool dns = req.service == "dns";
    cJSON* proto = cJSON_AddObjectToObject(out, dns ? "CfgProtocol" : "StatusProtocol");
    cJSON* head = cJSON_AddObjectToObject(proto, "Header");
    cJSON_AddStringToObject(head, "Version", "1.0");
    cJSON_AddStringToObject(head, "CSeq", "1");
    cJSON_AddNumberToObject(head, "ErrorNum", err);
    cJSON* body = cJSON_AddArrayToObject(proto, "Body");
    // Seven is the length of "status:", so "status:DSS" leaves "DSS".
    std::string road = dns ? "" : req.service.substr(7);
    {
        std::lock_guard<std::mutex> g(m_sim.StateLock());
        // cJSON lookups on a null parent return null, so an unparsable request ends as an empty
        // Body array.
        cJSON* items = dns ? cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(in, "CfgProtocol"), "Body"),
                                                 "Deviceinfo")
                           : cJSON_GetObjectItem(cJSON_GetObjectItem(in, "StatusProtocol"), "Body");
        for (cJSON* it = cJSON_IsArray(items) ? items->child : nullptr; it; it = it->next) {
            cJSON* sn = cJSON_GetObjectItem(it, "SerialNumber");
            std::string serial = cJSON_IsString(sn) ? sn->valuestring : "";
            cJSON* o;
            if (dns) {
                std::string server = m_sim.DnsServerLocked(serial);
                o = cJSON_CreateObject();
                cJSON_AddStringToObject(o, "ServerIP", server.empty() ? "Not Found" : server.c_str());
            } else {
                std::string members = m_sim.StatusReplyLocked(road, serial);
                // The members come without their braces, so an empty string turns into
                // {"Status":"Offline"}.
                o = cJSON_Parse(("{" + (members.empty() ? std::string("\"Status\":\"Offline\"") : members) + "}").c_str());
                if (!o) o = cJSON_CreateObject();
                const char* svc = CodeService(road);
                cJSON* code = cJSON_GetObjectItem(it, "AuthCode");
                Device* d = svc ? m_sim.FindDeviceLocked(serial) : nullptr;
                // A device that is not found keeps the status from above; the code is compared
                // just for known devices.
                if (d && (!cJSON_IsString(code) || d->codes[svc] != code->valuestring)) {
                    // cJSON appends without looking for duplicates, so the old Status must go
                    // first or the object would hold two.
                    cJSON_DeleteItemFromObject(o, "Status");
                    cJSON_AddStringToObject(o, "Status", "NotAllowed");
                }
            }
            cJSON_AddStringToObject(o, "SerialNumber", serial.c_str());
            // The array takes ownership of o, and deleting out at the end frees it as well.
            cJSON_AddItemToArray(body, o);
        }
    }
    char* t = cJSON_PrintUnformatted(out);
    reply.body = t ? t : "{}";
    cJSON_free(t);
    cJSON_Delete(out);
    cJSON_Delete(in);
}

}  // namespace cloudsim
