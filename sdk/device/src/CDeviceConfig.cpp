// Configuration reads and writes as JSON by name, device commands by id, and their answers.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <cjson/cJSON.h>
#include "base/CXJson.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "device/CDeviceConfig.h"
#include "device/CDeviceV2.h"
#include "device/DevIdUtil.h"
#include "device/DeviceUtil.h"
#include "device/ReplyRule.h"
#include "netsdk/NetIPProtocol.h"
#include "netsdk/NetSDK.h"

namespace {

// One configuration name with the command ids that read it and write it. A 0 stands where the
// table gives no id for that direction, and GetConfigCmdId returns it as it stands.
struct SCfgRow {
    const char* name;
    int get;
    int set;
};
const SCfgRow kCfgTable[] = {
    {"SystemInfo", 1020, 0},        {"StorageInfo", 1020, 0},    {"EncodeCapability", 1360, 0},
    {"SupportExtRecord", 1360, 0},  {"SystemFunction", 1360, 0}, {"Users", 1472, 0},
    {"ChannelTitle", 1048, 1440},   {"ModifyPassword", 0, 1488}, {"OPTimeSettingNoRTC", 0, 1590},
    {"OPStorageManager", 0, 1460},  {"AuthorityList", 1470, 0},  {"OPTimeSetting", 0, 1450},
    {"OPDefaultConfig", 0, 1450},   {"OPBackupQuery", 0, 2030},
};

// Copies the four bytes out instead of casting, because a field in a packed record need not be
// aligned for an int32_t. The caller must have checked that off + 4 bytes exist.
int32_t I32(const void* p, int off) {
    int32_t v;
    std::memcpy(&v, (const char*)p + off, 4);
    return v;
}

// Bytes of the caller's record behind the message (pData within its XData, when it has one).
int RecordBytes(XMSG* msg) {
    // With an XData of 100 bytes and pData 20 bytes into it, 80 are left. Callers test for a
    // negative result before comparing, since -1 means that no bound can be checked, not that the
    // record is too short.
    if (auto* d = dynamic_cast<XData*>(msg->pObject))
        if (msg->pData >= (void*)d->data && msg->pData < (void*)(d->data + d->len))
            return (int)(d->data + d->len - (unsigned char*)msg->pData);
    return msg->pData ? -1 : 0; // -1: length unknown, trusted as the entry points pack it
}

// Channel 0 of "Encode" becomes "Encode.[0]"; a negative channel leaves the bare name. The request
// body, the length check and the wrapping of a write all use this one form, so they agree on the
// name.
std::string FullName(const char* name, int channel) {
    if (channel < 0) return name;
    return std::string(name) + ".[" + std::to_string(channel) + "]";
}

} // namespace

// The channel suffix counts towards the limit: ".[0]" takes 4 characters, so with a limit of 63 a
// name for channel 0 may have 59. A null name is measured as an empty one.
bool ConfigNameFits(const char* name, int channel) {
    return FullName(name ? name : "", channel).size() <= kMaxConfigName;
}

// The match is exact, case included, and on the bare name without a channel suffix. "ChannelTitle"
// gives 1048 to read and 1440 to write; a name outside the table, or null, gets the general pair
// 1042 and 1040.
int GetConfigCmdId(const char* name, int write) {
    if (name)
        for (auto& r : kCfgTable)
            if (std::strcmp(r.name, name) == 0) return write ? r.set : r.get;
    return write ? 1040 : 1042;
}

// Packs the record that OnSetConfig unpacks: channel at 0, command at 4, JSON length at 8, timeout
// at 12, then the text and its NUL from 16. The text "{}" makes 16 + 2 + 1 = 19 bytes, and a null
// json leaves just the head and the NUL. Any change of layout has to be made on both sides.
int PostDevSetConfigJson(int hTarget, int hSender, const char* name, const char* json, int channel, int cmdId,
                         int seq, int timeoutMs) {
    const int jlen = json ? (int)std::strlen(json) : 0;
    std::string rec(16 + (size_t)jlen + 1, '\0');
    int32_t head[4] = {channel, cmdId, jlen, timeoutMs};
    std::memcpy(&rec[0], head, 16);
    if (jlen) std::memcpy(&rec[16], json, (size_t)jlen);
    auto* d = new XData(rec.data(), (int)rec.size(), 1);
    return XBASIC::PostNew(hTarget, 5129, 0, channel, 0, name, d, seq, -1, hSender, d->data) == 0 ? 0 : -1;
}

// Brings the caller's JSON into the form {"Name": full name, full name: value}. For "Encode" on
// channel 0, {"A":1} becomes {"Name":"Encode.[0]","Encode.[0]":{"A":1}}. Without a name, and for
// "ModifyPassword", the text goes out untouched.
std::string BuildSetConfigBody(const char* name, int channel, const char* json) {
    if (!name || !*name || std::strcmp(name, "ModifyPassword") == 0) return json ? json : "";
    const std::string e = FullName(name, channel);
    cJSON* parsed = json ? cJSON_Parse(json) : nullptr;
    if (parsed && (cJSON_IsObject(parsed) || cJSON_IsArray(parsed))) {
        // An object that already has a non-empty "Name" string, or a member of the full name,
        // counts as wrapped and is returned as the caller wrote it; wrapping it again would nest
        // it. cJSON_GetObjectItem ignores case, so "name" is found too.
        cJSON* n = cJSON_IsObject(parsed) ? cJSON_GetObjectItem(parsed, "Name") : nullptr;
        bool hasName = n && cJSON_IsString(n) && n->valuestring && *n->valuestring;
        bool hasMember = cJSON_IsObject(parsed) && cJSON_GetObjectItem(parsed, e.c_str());
        if (hasName || hasMember) {
            cJSON_Delete(parsed);
            return json;
        }
        cJSON* root = cJSON_CreateObject();
        cJSON_AddStringToObject(root, "Name", e.c_str());
        // From here root owns parsed, so deleting root frees both; a separate delete of parsed
        // would free it twice.
        cJSON_AddItemToObject(root, e.c_str(), parsed);
        char* t = cJSON_PrintUnformatted(root);
        std::string body = t ? t : "";
        free(t);
        cJSON_Delete(root);
        return body;
    }
    // What is left is text that does not parse, or a bare value such as 5. It is sent as a JSON
    // string, so 5 goes out as "5", and the parsed tree is no longer needed.
    if (parsed) cJSON_Delete(parsed);
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", e.c_str());
    cJSON_AddStringToObject(root, e.c_str(), json ? json : "");
    char* t = cJSON_PrintUnformatted(root);
    std::string body = t ? t : "";
    free(t);
    cJSON_Delete(root);
    return body;
}

std::string BuildGetConfigBody(const char* name, int channel) {
    // These two names are asked for with an empty object; the others carry their full name in
    // "Name". The name must not be null here, which OnGetConfig ensures by refusing an empty one
    // first.
    if (std::strcmp(name, "Users") == 0 || std::strcmp(name, "AuthorityList") == 0) return "{}";
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", FullName(name, channel).c_str());
    char* t = cJSON_PrintUnformatted(root);
    std::string body = t ? t : "";
    free(t);
    cJSON_Delete(root);
    return body;
}

// ---------------------------------------------------------------- requests

// A name whose full form passes the 63 characters a request carries is answered with
// EE_NAME_TOO_LONG: cut, it would read or write another configuration without an error.
void CDeviceV2::RefuseLongName(XMSG* msg, const std::string& name, int channel) {
    // The log shows up to 63 characters of the name but the length of the full form, so a name
    // that is too long just because of its channel suffix can be recognised.
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::config name too long[%.63s..., channel %d, %d characters]\n", name.c_str(),
                 channel, (int)FullName(name.c_str(), channel).size());
    AnswerInPlace(msg, EE_NAME_TOO_LONG);
}

void CDeviceV2::OnGetConfig(XMSG* msg) {
    const int requester = msg->sender;
    const int bytes = RecordBytes(msg);
    // A record is optional for a read. With none, or with fewer than 16 known bytes, the channel
    // is -1, which asks for the bare name, and the timeout is 0, which is raised to m_timeout2
    // before sending.
    const int channel = (msg->pData && (bytes < 0 || bytes >= 16)) ? I32(msg->pData, 0) : -1;
    const int timeout = (msg->pData && (bytes < 0 || bytes >= 16)) ? I32(msg->pData, 12) : 0;
    if (!m_loginHandle) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::GET_CONFIG_JSON fail because of _lLoginId==0\n");
        AnswerLoginError(msg);
        return;
    }
    const std::string name = msg->str;
    if (name.empty()) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::GET_CONFIG_JSON fail because of EE_PARAM_ERROR\n");
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    if (!ConfigNameFits(name.c_str(), channel)) {
        RefuseLongName(msg, name, channel);
        return;
    }
    // The cache is asked by the bare name, so the channel plays no part in a hit. A hit is
    // answered at once, with no command sent and no pending entry made.
    const std::string cached = CachedJson(name.c_str());
    if (!cached.empty()) {
        auto* d = new XData(cached.c_str(), (int)cached.size() + 1, 1);
        SetMsgObject(msg, d);
        msg->pData = d->data;
        msg->param2 = m_netType;
        // A cached answer gives the length of the text as its result, without the NUL that the
        // data carries, while an answer from the device gives 1 in OnConfigReply. Callers must
        // take any positive result as success.
        AnswerInPlace(msg, (int)cached.size());
        return;
    }
    const int cmd = GetConfigCmdId(name.c_str(), 0);
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::GetConfigJson ConfigName=%s, nConfigID=%d\n", name.c_str(), cmd);
    const std::string body = BuildGetConfigBody(name.c_str(), channel);
    int seq = SendDevCmd(cmd, body.c_str(), std::max(timeout, m_timeout2), name.c_str(), msg->seq);
    // Holds what OnConfigReply needs once the device answers: 5128 marks a read, Extra is the
    // channel the answer is judged against, and Receiver and Requester say where it goes.
    SPendingRequest e;
    e.RequestId = 5128;
    e.Name = name;
    e.Extra = channel;
    e.Requester = requester;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

void CDeviceV2::OnSetConfig(XMSG* msg) {
    const int requester = msg->sender;
    const std::string name = msg->str;
    if (!m_loginHandle) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_SET_CONFIG_JSON Error login == 0(%s)", name.c_str());
        AnswerLoginError(msg);
        return;
    }
    const int bytes = RecordBytes(msg);
    // Unlike a read, a write cannot go on without its record, since the channel, the command and
    // the JSON are all in it. A negative byte count means an unknown length and passes.
    if (!msg->pData || (bytes >= 0 && bytes < 16)) {
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    const int channel = I32(msg->pData, 0);
    int cmd = I32(msg->pData, 4);
    const int timeout = I32(msg->pData, 12);
    std::string json;
    // With an unknown length the text must end in a NUL. With a known one the search for the NUL
    // stops at the record's end: a record of 19 bytes lets it look at 3.
    if (bytes < 0) json = (const char*)msg->pData + 16;
    else json.assign((const char*)msg->pData + 16, strnlen((const char*)msg->pData + 16, (size_t)(bytes - 16)));
    if (!name.empty() && !ConfigNameFits(name.c_str(), channel)) {
        RefuseLongName(msg, name, channel);
        return;
    }
    // A command given by the caller wins; 0 or below means that the name decides, so
    // "ChannelTitle" gives 1440 and an unlisted or empty name 1040.
    if (cmd <= 0) cmd = GetConfigCmdId(name.c_str(), 1);
    // Name and length only: configurations carry keys and password hashes ("Keys", "PassWord").
    XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::SET_CONFIG_JSON Recv[%s, %d bytes]", name.c_str(), (int)json.size());
    const std::string body = BuildSetConfigBody(name.c_str(), channel, json.c_str());
    // The body only where protocol bodies are logged, and never its secrets.
    if (MNetSDK::LogBodies())
        XLog_Message(3, 0, "SDK_LOG", "nConfigID: %d, SET_CONFIG_JSON: %s", cmd, MNetSDK::MaskSecrets(body.c_str()).c_str());
    int seq = SendDevCmd(cmd, body.c_str(), std::max(timeout, m_timeout2), name.c_str(), msg->seq);
    SPendingRequest e;
    e.RequestId = 5129;
    e.Name = name;
    e.Extra = channel;
    e.Requester = requester;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

void CDeviceV2::OnDevCmd(XMSG* msg) {
    const int requester = msg->sender;
    if (!m_loginHandle) {
        AnswerLoginError(msg);
        return;
    }
    const std::string name = msg->str;
    if (name.empty()) {
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::EMSG_DEV_CMD_EN fail because of EE_PARAM_ERROR");
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    // The head has 20 bytes here, not 16: command at 0, buffer size at 8, timeout at 12, body
    // length at 16, and the body from 20.
    const int bytes = RecordBytes(msg);
    if (!msg->pData || (bytes >= 0 && bytes < 20)) {
        AnswerInPlace(msg, EE_PARAM);
        return;
    }
    if (!ConfigNameFits(name.c_str(), -1)) {
        RefuseLongName(msg, name, -1);
        return;
    }
    int cmd = I32(msg->pData, 0);
    const int bufSize = I32(msg->pData, 8);
    int timeout = I32(msg->pData, 12);
    int bodyLen = I32(msg->pData, 16);
    // This name goes out as 1360 whatever command the caller gave, the same id the table holds for
    // reading it.
    if (name == "SystemFunction") cmd = 1360;
    const std::string cached = CachedJson(name.c_str());
    if (!cached.empty()) {
        auto* d = new XData(cached.c_str(), (int)cached.size() + 1, 1);
        SetMsgObject(msg, d);
        msg->pData = d->data;
        AnswerInPlace(msg, (int)cached.size());
        return;
    }
    // The stated length is cut to what the record holds: 500 stated in a record of 120 bytes
    // becomes 100. A negative length takes all the rest of a known record, and becomes 0 when the
    // length is unknown.
    if (bodyLen < 0 || (bytes >= 0 && bodyLen > bytes - 20)) bodyLen = bytes >= 0 ? bytes - 20 : 0;
    if (timeout < m_timeout2) timeout = m_timeout2;
    int seq;
    if (bodyLen != 0) {
        const char* body = (const char*)msg->pData + 20;
        // A buffer size of 1 or more sends the body by its length, so it may contain NUL bytes.
        // Otherwise it is text and ends at its first NUL; the temporary string lives until
        // SendDevCmd returns.
        if (bufSize >= 1) seq = MNetSDK::SendDevPTL(m_hNetDevice, GetHandle(), cmd, body, bodyLen, timeout, name.c_str(), msg->seq);
        else seq = SendDevCmd(cmd, std::string(body, strnlen(body, (size_t)bodyLen)).c_str(), timeout, name.c_str(), msg->seq);
    } else {
        // Without a body the command still has to name itself, so {"Name": name} is built for it.
        cJSON* root = cJSON_CreateObject();
        cJSON_AddStringToObject(root, "Name", name.c_str());
        char* t = cJSON_PrintUnformatted(root);
        seq = SendDevCmd(cmd, t ? t : "{}", timeout, name.c_str(), msg->seq);
        free(t);
        cJSON_Delete(root);
    }
    SPendingRequest e;
    e.RequestId = 5131;
    e.Name = name;
    e.Requester = requester;
    e.Receiver = msg->hUser;
    e.UserSeq = msg->seq;
    AddPending(seq, e);
}

// ---------------------------------------------------------------- replies

void CDeviceV2::AnswerRequester(XAutoRef<XMSG> a, int receiver, int requester) {
    // A receiver other than -1 takes the answer through PostToUI. Otherwise it goes to the object
    // that asked, unless that is 0 or this session itself; then the answer is dropped.
    if (receiver != -1) PostToUI(receiver, a.Get());
    else if (requester != 0 && requester != GetHandle()) XBASIC::PostMsg(requester, std::move(a));
}

ReplyRule::SAsked CDeviceV2::Asked(ReplyRule::ERequest request, const std::string& name, int channel) {
    ReplyRule::SAsked a;
    a.request = request;
    a.name = name;
    a.channel = channel;
    // Gives the number of channels an answer is checked against. With 4 video inputs and 8 digital
    // channels, "ChannelTitle" is expected to cover 12 and any other name 4.
    a.channels = m_sysInfo.VideoInChannel.Value();
    // Channel names name the digital channels too.
    if (name == "ChannelTitle") a.channels += m_sysInfo.DigChannel.Value();
    return a;
}

void CDeviceV2::OnConfigReply(XMSG* reply, SPendingRequest& e) {
    // Copied now because it is the key that removes the pending entry at the end.
    const int seqKey = reply->param3;
    auto* body = dynamic_cast<XData*>(reply->pObject);
    const int id = e.RequestId;
    // A success whose answer does not carry what was asked (junk, no "Ret", no record of the
    // name, an empty one, a list short of the channels, values no device sends) is no read and
    // no write: the rule's error, never 1.
    std::string why;
    const int verdict = ReplyRule::Verdict(Asked(id == 5128 ? ReplyRule::ERequest::ConfigRead : ReplyRule::ERequest::ConfigWrite,
                                                 e.Name, e.Extra),
                                           reply->param1, body ? body->data : nullptr, body ? (size_t)std::max(body->len, 0) : 0,
                                           &why);
    const bool ok = verdict == 0;
    const int code = ok ? 1 : verdict;
    int p2 = e.Extra;
    // A read of "SystemInfo" returns the network type in the second parameter; other reads, and
    // writes, return the channel they were asked for.
    if (id == 5128 && e.Name == "SystemInfo") p2 = m_netType;
    XAutoRef<XData> carried;
    if (!why.empty() && body) {
        // The rule's words name the member (no value is in them): they follow the reply's text
        // after its NUL, for TESK_ReplyProblem.
        XLog_Message(3, 0, "SDK_LOG", "CDeviceV2::answer to %s refused: %s\n", e.Name.c_str(), why.c_str());
        // A new body is built from the text up to its first NUL, a NUL, and the reason. Code that
        // reads the data as a C string still sees the device's text alone.
        std::string text((const char*)body->data, strnlen((const char*)body->data, (size_t)std::max(body->len, 0)));
        text.push_back('\0');
        text += why;
        carried.Reset(new XData(text.data(), (int)text.size(), 1));
        body = carried.Get();
    }
    void* data = nullptr;
    // A refused read still hands over the device's text, while a refused write gives no data
    // pointer. The body object goes along in both cases.
    if (body && (ok || id == 5128)) data = body->data;
    auto a = MakeRef<XMSG>(id, code, p2, reply->param2, data, reply->str,
                           body, reply->seq, e.Receiver);
    a->sender = GetHandle();
    // e refers to the entry that RemovePending takes away, so both handles are copied out first.
    // Reading them from e afterwards would touch a destroyed entry.
    const int receiver = e.Receiver, requester = e.Requester;
    // The request has its answer: its entry goes, so the session can become idle.
    RemovePending(seqKey);
    AnswerRequester(std::move(a), receiver, requester);
}

void CDeviceV2::OnCmdReply(XMSG* reply, SPendingRequest& e) {
    const int seqKey = reply->param3;
    auto* body = dynamic_cast<XData*>(reply->pObject);
    // A command's answer may be binary (a snapshot): its length is the body's, not a text's. A
    // JSON answer holds its "Ret" as every answer does, read by the one reader.
    const int verdict = ReplyRule::Verdict(Asked(ReplyRule::ERequest::Command, e.Name), reply->param1,
                                           body ? body->data : nullptr, body ? (size_t)std::max(body->len, 0) : 0);
    const bool ok = verdict == 0;
    // Success returns 1 with the body's length in the second parameter. On failure the length is 0
    // and the data pointer null, so no one reads an error body as a result.
    const int len = ok && body ? body->len : 0;
    auto a = MakeRef<XMSG>(5131, ok ? 1 : verdict, ok ? len : 0, reply->param2,
                           ok && body ? body->data : nullptr, reply->str, body, reply->seq, e.Receiver);
    a->sender = GetHandle();
    // As in OnConfigReply, taken out of e before its entry is removed.
    const int receiver = e.Receiver, requester = e.Requester;
    RemovePending(seqKey);
    AnswerRequester(std::move(a), receiver, requester);
}
