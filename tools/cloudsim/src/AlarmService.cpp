// Alarm push service and alarm-picture server of the simulated cloud.
#include <cjson/cJSON.h>

#include <cstring>

#include "cloudsim/CloudSim.h"

namespace cloudsim {

namespace {
// Serves alarm pictures on the "pic" listener and the JSON alarm messages on "push". Match names
// the service, for "push" from the message type inside the body, and Handle parses the body again
// to act on it. Both kinds of request must carry the device's "pms" code, checked under the
// simulator's state lock, where devices, subscriptions and alarms are kept. Push results travel in
// the reply's ErrorNum, not in the HTTP status.
std::string Str(cJSON* o, const char* name) {
    cJSON* v = cJSON_GetObjectItemCaseSensitive(o, name);
    return cJSON_IsString(v) && v->valuestring ? v->valuestring : "";
}
}  // namespace

// A body that does not parse, or lacks the nested header, yields plain "push:", because the cJSON
// lookups pass null along.
std::string AlarmService::Match(const Request& req) {
    if (req.listener == "pic") return "pic";
    if (req.listener != "push") return "";
    cJSON* doc = cJSON_Parse(req.body.c_str());
    std::string type = Str(cJSON_GetObjectItem(cJSON_GetObjectItem(doc, "AlarmCenter"), "Header"), "MessageType");
    cJSON_Delete(doc);
    return "push:" + type;
}

void AlarmService::Handle(const Request& req, Reply& reply) {
    Faults f = m_sim.FaultsFor(req.service);
    if (req.service == "pic") {
        // /download/<pms>/<serial>/<file>
        std::string rest = req.path.rfind("/download/", 0) == 0 ? req.path.substr(10) : "";
        // For "77/ABC/x.jpg" a is 2 and b is 6, giving code "77", serial "ABC" and file "x.jpg".
        // Fewer than two slashes leave b at npos and end in a 404.
        size_t a = rest.find('/'), b = a == std::string::npos ? a : rest.find('/', a + 1);
        bool ok = b != std::string::npos;
        std::string picture;
        if (ok) {
            // Path segments arrive percent-encoded (a serial that is an address carries a colon).
            std::string pms = wire::PercentDecode(rest.substr(0, a)), serial = wire::PercentDecode(rest.substr(a + 1, b - a - 1));
            std::lock_guard<std::mutex> g(m_sim.StateLock());
            Device* d = m_sim.FindDeviceLocked(serial);
            // An empty code is refused outright, so it cannot match a device whose own code is
            // empty.
            ok = d && !pms.empty() && d->codes["pms"] == pms;
            picture = m_sim.AlarmPictureLocked();
        }
        reply.status = ok ? 200 : 404;
        reply.headers.emplace_back("Content-Type", ok ? "image/jpeg" : "text/html");
        if (ok && picture.empty()) picture = "\xff\xd8JPEG:" + rest.substr(b + 1) + "\xff\xd9";
        reply.body = ok ? picture : "<html>not found</html>";
        reply.chunked = f.chunked;
        return;
    }
    reply.headers.emplace_back("Content-Type", "application/json");
    // Returns before the message is read, so a raw-body fault leaves subscriptions and alarms
    // untouched.
    if (!f.rawBody.empty()) {
        reply.body = f.rawBody;
        return;
    }
    cJSON* in = cJSON_Parse(req.body.c_str());
    cJSON* body = cJSON_GetObjectItem(cJSON_GetObjectItem(in, "AlarmCenter"), "Body");
    std::string serial = Str(body, "SerialNumber"), code = Str(body, "AuthCode");
    std::string type = req.service.substr(5);
    int err = 200;
    std::string errText = "OK";
    cJSON* out = cJSON_CreateObject();
    cJSON* ac = cJSON_AddObjectToObject(out, "AlarmCenter");
    cJSON* head = cJSON_AddObjectToObject(ac, "Header");
    cJSON* outBody = cJSON_AddObjectToObject(ac, "Body");
    {
        std::lock_guard<std::mutex> g(m_sim.StateLock());
        Device* d = m_sim.FindDeviceLocked(serial);
        // Checked before the type, so an unknown message with a bad code gets 401, not 400.
        if (!d || code.empty() || d->codes["pms"] != code) {
            err = 401;
            errText = "check authcode failed";
        } else if (type == "MSG_ALARM_SUBSCRIBE_REQ" || type == "MSG_ALARM_UNSUBSCRIBE_REQ") {
            m_sim.SetSubscriptionLocked(serial, Str(body, "AppToken"), type == "MSG_ALARM_SUBSCRIBE_REQ");
        } else if (type == "MSG_ALARM_QUERY_REQ") {
            std::vector<std::string> all = m_sim.AlarmsLocked(serial);
            // Both numbers are expected as JSON strings; a missing one reads as 0.
            size_t off = (size_t)std::atoi(Str(body, "AlarmOffset").c_str());
            size_t num = (size_t)std::atoi(Str(body, "AlarmNumber").c_str());
            // A count of 0 (what the alarm list asks for) answers every alarm from the offset.
            if (num == 0) num = all.size();
            // The total counts all the device's alarms, not just those returned. With 5 alarms,
            // offset 3 and number 0, the loop sends indexes 3 and 4 and the total stays 5.
            cJSON_AddNumberToObject(outBody, "AlarmTotal", (double)all.size());
            cJSON* arr = cJSON_AddArrayToObject(outBody, "AlarmArray");
            for (size_t i = off; i < all.size() && i < off + num; i++) {
                // Alarms are stored as bare members without braces; one that does not parse is
                // skipped.
                cJSON* o = cJSON_Parse(("{" + all[i] + "}").c_str());
                if (o) cJSON_AddItemToArray(arr, o);
            }
        } else if (type == "MSG_ALARM_DELETE_REQ") {
            cJSON* ids = cJSON_GetObjectItem(body, "AlarmId");
            for (cJSON* it = cJSON_IsArray(ids) ? ids->child : nullptr; it; it = it->next)
                m_sim.DeleteAlarmLocked(serial, Str(it, "id"));
        } else {
            err = 400;
            errText = "bad request";
        }
    }
    // Overrides only the reported result: a subscription or deletion done above remains.
    if (f.hasCode) {
        err = f.code;
        errText = "fault";
    }
    if (!f.dropCode) cJSON_AddNumberToObject(head, "ErrorNum", err);
    cJSON_AddStringToObject(head, "ErrorString", errText.c_str());
    char* t = cJSON_Print(out);
    // The text is copied before it is freed. Deleting out frees the header, body and array
    // attached to it.
    reply.body = t ? t : "";
    cJSON_free(t);
    cJSON_Delete(out);
    cJSON_Delete(in);
}

}  // namespace cloudsim
