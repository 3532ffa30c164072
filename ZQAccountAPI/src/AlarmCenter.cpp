/*
 * Builds the alarm centre's JSON requests, posts them and maps the replies to int results. Each
 * AS_ function follows the same path: BuildAlarmRequest makes the envelope, Post exchanges it, and
 * AlarmResult reads the error number from the reply's header. A query goes on through
 * ConvertAlarmQueryReply, which rewrites each alarm as a JSON text of its own. No state is kept
 * between calls.
 */
#include "ZQAccountAPI/AlarmCenter.h"

#include <cjson/cJSON.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "ZQAccountAPI/ZQUtil.h"
#include "base/CXJson.h"
#include "base/OSUtil.h"
#include "base/XLog.h"
#include "cloud/CHttpProtocol.h"
#include "cloud/CloudRequest.h"

namespace ZQAccountAPI {

namespace {

// Returns -99999 without a server name. A body that could not be set is not sent, and reply is
// written only on success, so the callers may take an empty string with result 0 as an empty
// answer.
int Post(const char* server, int port, const std::string& body, int timeoutMs, std::string& reply) {
    if (!server || !*server) return -99999;
    SZString t, token;
    XAutoRef<CHttpProtocol> p(NewAlarmCenterRequest(server, port, t, token));
    int r = p->SetContent(body.c_str());
    if (r == 0) r = Exchange(p.Get(), false, timeoutMs);
    if (r == 0) reply = p->GetContent();
    return r;
}

std::string S(const char* v) { return v ? v : ""; }

}  // namespace

// The shape is AlarmCenter holding Header and Body, with the pairs of body written as strings in
// their given order. A null or empty alarmIds leaves out the "AlarmId" array altogether; otherwise
// each id is wrapped in an object of its own.
std::string BuildAlarmRequest(const char* messageType, const std::vector<std::pair<std::string, std::string>>& body,
                              const std::vector<std::string>* alarmIds) {
    cJSON* doc = cJSON_CreateObject();
    cJSON* ac = cJSON_AddObjectToObject(doc, "AlarmCenter");
    cJSON* h = cJSON_AddObjectToObject(ac, "Header");
    cJSON_AddStringToObject(h, "Version", "1.0");
    cJSON_AddStringToObject(h, "TerminalType", "Camera");
    cJSON_AddStringToObject(h, "CSeq", "1");
    cJSON_AddStringToObject(h, "MessageType", messageType);
    cJSON* b = cJSON_AddObjectToObject(ac, "Body");
    for (auto& kv : body) cJSON_AddStringToObject(b, kv.first.c_str(), kv.second.c_str());
    if (alarmIds && !alarmIds->empty()) {
        cJSON* arr = cJSON_AddArrayToObject(b, "AlarmId");
        for (auto& id : *alarmIds) {
            cJSON* o = cJSON_CreateObject();
            cJSON_AddStringToObject(o, "id", id.c_str());
            cJSON_AddItemToArray(arr, o);
        }
    }
    char* text = cJSON_Print(doc);
    std::string s = text ? text : "";
    // The printed text is a separate allocation, so it is copied and freed on its own; deleting
    // doc then frees all the nodes attached to it.
    cJSON_free(text);
    cJSON_Delete(doc);
    return s;
}

// The error string is handed out on success as well. The order of the tests matters: 200 wins over
// any text, and the refused-authcode text wins over the special case for 400. Other numbers are
// subtracted from a base: 404 gives -221404 for a delete and -222404 for the other kinds, and a
// query answered with 400 gives -222400.
int AlarmResult(EAlarmRequest kind, const char* body, SZString* errorString) {
    cJSON* doc = cJSON_Parse(body ? body : "");
    cJSON* head = XBASIC::CXJson::GetNodeByPath(doc, "AlarmCenter/Header");
    int err = XBASIC::CXJson::GetInt(head, "ErrorNum", -100000);
    SZString es = XBASIC::CXJson::GetStr(head, "ErrorString", "");
    cJSON_Delete(doc);
    if (errorString) *errorString = es;
    if (err == 200) return 0;
    if (std::strcmp(es.c_str(), "check authcode failed") == 0) return EMC_AUTHCODE_REFUSED;
    if ((kind == ALARM_SUBSCRIBE || kind == ALARM_UNSUBSCRIBE) && err == 400) return EMC_SUBSCRIBE_400;
    // A missing "ErrorNum" counts as -100000 and is mapped like any other number; one so far
    // below zero that the result would read as success, or beyond an int, is a broken reply.
    const long long r = (kind == ALARM_DELETE ? -221000LL : -222000LL) - err;
    // For a query, an ErrorNum of -222000 would come out as exactly 0, the success value; the long
    // long arithmetic lets this test see such results before they are cut to an int.
    if (r >= 0 || r < INT_MIN) return -100000;
    return (int)r;
}

int AS_AlarmSubscribe(const char* server, int port, const char* serial, const char* authCode, const char* token,
                      const char* appType, const char* appLanguage, const char* devName, const char* voiceList,
                      SZString& reply) {
    std::vector<std::pair<std::string, std::string>> body = {
        {"SerialNumber", S(serial)}, {"AuthCode", S(authCode)}, {"AppToken", S(token)},
        {"AppType", S(appType)},     {"AppLanguage", S(appLanguage)}};
    // The optional fields are left out when empty rather than sent blank. Only the device name is
    // URL-encoded; the voice list goes as given.
    if (devName && *devName) body.emplace_back("Device_name", UrlEncode(devName));
    if (voiceList && *voiceList) body.emplace_back("Voice_list", voiceList);
    std::string out;
    int r = Post(server, port, BuildAlarmRequest("MSG_ALARM_SUBSCRIBE_REQ", body, nullptr), 8000, out);
    if (r != 0) return r;
    if (out.empty()) return -99993;
    r = AlarmResult(ALARM_SUBSCRIBE, out.c_str(), nullptr);
    // The caller gets the full reply text only on success; after a refusal its string is unchanged
    // and the number alone tells why.
    if (r == 0) reply = out.c_str();
    return r;
}

int AS_AlarmUnSubscribe(const char* server, int port, const char* serial, const char* authCode, const char* token,
                        SZString& reply) {
    std::string out;
    int r = Post(server, port,
                 BuildAlarmRequest("MSG_ALARM_UNSUBSCRIBE_REQ",
                                   {{"SerialNumber", S(serial)}, {"AuthCode", S(authCode)}, {"AppToken", S(token)}},
                                   nullptr),
                 8000, out);
    if (r != 0) return r;
    if (out.empty()) return -99993;
    r = AlarmResult(ALARM_UNSUBSCRIBE, out.c_str(), nullptr);
    if (r == 0) reply = out.c_str();
    return r;
}

// On failure total and texts are left alone; on success texts is replaced, with one entry for each
// element of "AlarmArray". The total is the server's own count and need not equal the number of
// texts. A reply without the array is a success with no entries.
int ConvertAlarmQueryReply(const char* body, const char* pmsCode, const char* serial, const char* picHost,
                           int picPort, int& total, std::vector<std::string>& texts) {
    int r = AlarmResult(ALARM_QUERY, body, nullptr);
    if (r != 0) return r;
    cJSON* doc = cJSON_Parse(body);
    cJSON* b = XBASIC::CXJson::GetNodeByPath(doc, "AlarmCenter/Body");
    total = XBASIC::CXJson::GetInt(b, "AlarmTotal", 0);
    texts.clear();
    cJSON* arr = cJSON_GetObjectItemCaseSensitive(b, "AlarmArray");
    for (cJSON* it = cJSON_IsArray(arr) ? arr->child : nullptr; it; it = it->next) {
        // A numeric ID keeps all its digits (the lenient reader would cut it to an int, and
        // every large ID would become the same one); one that is no whole number is no ID.
        std::string id;
        const cJSON* idItem = cJSON_IsObject(it) ? cJSON_GetObjectItem(it, "AlarmID") : nullptr;
        long long idNumber = 0;
        // cJSON holds numbers as doubles, which are exact for whole numbers up to 2^53, hence the
        // upper limit. A number that NumberToInt turns down becomes "0", the same as a missing ID.
        if (cJSON_IsNumber(idItem))
            id = XBASIC::CXJson::NumberToInt(idItem, 0, 1LL << 53, &idNumber) ? std::to_string(idNumber) : "0";
        else
            id = XBASIC::CXJson::GetStr(it, "AlarmID", "0").c_str();
        std::string msg = XBASIC::CXJson::GetStr(it, "AlarmMsg", "").c_str();
        std::string time = XBASIC::CXJson::GetStr(it, "AlarmTime", "0000-00-00 00:00:00").c_str();
        std::string channel = XBASIC::CXJson::GetStr(it, "Channel", "00").c_str();
        std::string status = XBASIC::CXJson::GetStr(it, "Status", "Start").c_str();
        std::string eventText = XBASIC::CXJson::GetStr(it, "AlarmEvent", "invalid event").c_str();
        // "%29[^:]:%s": at most 29 characters before the first colon, the rest is the size.
        std::string event, picSize = "0";
        size_t colon = eventText.find(':');
        size_t nameLen = colon == std::string::npos ? eventText.size() : colon;
        event = eventText.substr(0, nameLen < 29 ? nameLen : 29);
        // "Motion:2048 x" gives event "Motion" and size "2048". Without a colon the size stays
        // "0". A name of 35 characters is cut to 29, and its size is ignored even though a colon
        // follows. A blank straight after the colon also leaves "0".
        if (nameLen <= 29 && colon != std::string::npos) {
            std::string rest = eventText.substr(colon + 1);
            size_t ws = rest.find_first_of(" \t\r\n");
            rest = rest.substr(0, ws);
            if (!rest.empty()) picSize = rest;
        }
        std::string url = std::string("http://") + S(picHost) + ":" + std::to_string(picPort) + "/download/" +
                          S(pmsCode) + "/" + S(serial) + "/" + id + ".jpeg";
        cJSON* o = cJSON_CreateObject();
        cJSON_AddStringToObject(o, "ID", id.c_str());
        cJSON* info = cJSON_AddObjectToObject(o, "AlarmInfo");
        cJSON_AddStringToObject(info, "Channel", channel.c_str());
        cJSON_AddStringToObject(info, "Event", event.c_str());
        cJSON_AddStringToObject(info, "StartTime", time.c_str());
        cJSON_AddStringToObject(info, "Status", status.c_str());
        cJSON_AddStringToObject(info, "Pic", url.c_str());
        if (!msg.empty()) {
            cJSON* ext = cJSON_Parse(msg.c_str());
            SZString type = XBASIC::CXJson::GetStr(ext, "MsgType", "");
            // A message that parses to an object with a "MsgType" is embedded as JSON, and info
            // then owns ext, so it must not be deleted here. Anything else is freed and the
            // original text is stored as a string. An empty message adds no "ExtInfo".
            if (cJSON_IsObject(ext) && !type.Empty()) {
                cJSON_AddItemToObject(info, "ExtInfo", ext);
            } else {
                cJSON_Delete(ext);
                cJSON_AddStringToObject(info, "ExtInfo", msg.c_str());
            }
        }
        cJSON_AddStringToObject(o, "picSize", picSize.c_str());
        char* t = cJSON_Print(o);
        texts.push_back(t ? t : "{}");
        cJSON_free(t);
        cJSON_Delete(o);
    }
    cJSON_Delete(doc);
    return 0;
}

// The authCode is also passed on as pmsCode, so it becomes part of each picture's path. Offset and
// number travel as strings, like the other body fields.
int AS_AlarmSearchInfo_Cloud(const char* server, int port, const char* serial, const char* authCode, int offset,
                             int number, const char* picHost, int picPort, int& total,
                             std::vector<std::string>& texts) {
    std::string out;
    int r = Post(server, port,
                 BuildAlarmRequest("MSG_ALARM_QUERY_REQ",
                                   {{"SerialNumber", S(serial)}, {"AuthCode", S(authCode)},
                                    {"AlarmOffset", std::to_string(offset)}, {"AlarmNumber", std::to_string(number)}},
                                   nullptr),
                 10000, out);
    if (r != 0) return r;
    if (out.empty()) return -99993;
    return ConvertAlarmQueryReply(out.c_str(), authCode, serial, picHost, picPort, total, texts);
}

int AS_AlarmDelete(const char* server, int port, const char* serial, const char* authCode, const char* idList,
                   SZString& errorString) {
    std::vector<std::string> ids;
    // Empty parts are dropped, so "12;;15;" gives the two ids 12 and 15. If none remain, the
    // request is still posted, without an "AlarmId" array.
    OS::StrArray parts(idList ? idList : "", ";");
    for (int i = 0; i < parts.GetCount(); i++)
        if (parts.GetAt(i) && *parts.GetAt(i)) ids.push_back(parts.GetAt(i));
    XLOG_TRACE("DELETE [%s], NUM [%d]\n", S(serial).c_str(), (int)ids.size());
    std::string out;
    int r = Post(server, port,
                 BuildAlarmRequest("MSG_ALARM_DELETE_REQ", {{"SerialNumber", S(serial)}, {"AuthCode", S(authCode)}},
                                   &ids),
                 8000, out);
    if (r != 0) return r;
    cJSON* doc = cJSON_Parse(out.c_str());
    bool json = doc != nullptr;
    cJSON_Delete(doc);
    // An empty or unparsable answer gives -100000 here, where subscribe and query return -99993
    // for an empty one. Without this test it would reach AlarmResult and be mapped as a missing
    // ErrorNum.
    if (out.empty() || !json) return -100000;
    return AlarmResult(ALARM_DELETE, out.c_str(), &errorString);
}

}  // namespace ZQAccountAPI
