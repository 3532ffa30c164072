/*
 * Turns each kind of device request into a packet, either as a JSON body or as raw bytes. JSON
 * builders create a cJSON tree, fill it and hand it to FinishJson, which adds the session ID,
 * prints the text and passes it to BuildPacket; raw data builders call BuildPacket directly. Most
 * builders accept variant 0 alone and return null otherwise, while the encrypt-info and generic
 * command builders pass the variant through. The small text helpers translate numeric codes and
 * times into the strings the bodies carry. The file also defines the constructors of the media
 * control parameters.
 */
#include <cjson/cJSON.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include "netsdk/NetIPProtocol.h"

namespace MNetSDK {

namespace {

// Prints the request (the builder's own "SessionID" last, replaced by BuildPacket) and
// frees the tree.
XData* FinishJson(int variant, int msgId, uint32_t sessionId, cJSON* root, uint32_t seq,
                  int channel, int endFlag) {
    // Takes ownership of root, so callers must not touch it afterwards. The cJSON add calls
    // tolerate a null object, which lets builders skip their own checks and leave a failed
    // creation to be caught here.
    if (!root) return nullptr;
    if (msgId != EMSG_LOGIN_REQ) {
        char sid[32];
        // The ID is padded to ten hex digits: 0x1A becomes "0x000000001A".
        snprintf(sid, sizeof(sid), "0x%010X", sessionId);
        cJSON_AddStringToObject(root, "SessionID", sid);
    }
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    if (!text) return nullptr;
    // The terminating zero is counted as part of the JSON payload.
    int len = (int)strlen(text) + 1;
    XData* d = BuildPacket(variant, msgId, sessionId, text, &len, 1, seq, channel, endFlag, 0, 0);
    cJSON_free(text);
    return d;
}

// Converts epoch seconds using the time zone of this process, so the same value prints differently
// on hosts in other zones. tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as
// "2024-01".
std::string LocalDateTime(int64_t secs) {
    time_t t = (time_t)secs;
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[64];
    snprintf(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900, tmv.tm_mon + 1,
             tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

std::string LocalDate(int64_t secs) {
    time_t t = (time_t)secs;
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[32];
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    return buf;
}

// The default branch covers 1, the one remaining value once ClampStreamType has run.
const char* StreamTypeText(int st) {
    switch (st) {
    case 0: return "Main";
    case 2: return "Third";
    default: return "Extra1";
    }
}

// Out-of-range values fall back to 1, not to the nearest limit: both -1 and 3 become 1.
int ClampStreamType(int st) { return st < 0 || st > 2 ? 1 : st; }

// Reads at most cap bytes, so a fixed array that is completely full needs no terminator.
std::string Bounded(const char* s, size_t cap) { return std::string(s, strnlen(s, cap)); }

} // namespace

XData* BuildKeepAlivePacket(int variant, uint32_t sessionId) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "KeepAlive");
    return FinishJson(variant, EMSG_KEEPALIVE_REQ, sessionId, root, 0, 0, 0);
}

// Sends no body and session ID 0, since this request does not depend on a session. There is no
// variant check here; BuildPacket receives the value as given.
XData* BuildEncryptInfoPacket(int variant, uint32_t seq) {
    int len = 0;
    return BuildPacket(variant, EMSG_ENCRYPT_INFO_REQ, 0, nullptr, &len, 0, seq, 0, 0, 0, 0);
}

// Codes 1 to 9 follow a three-by-three grid, read row by row from left-up to right-down. The
// centre, 5, has no direction and gives an empty string, as does any code outside the table. The
// strings go into the request exactly as spelled here.
const char* PTZCommandText(int command) {
    switch (command) {
    case 1: return "DirectionLeftUp";
    case 2: return "DirectionUp";
    case 3: return "DirectionRightUp";
    case 4: return "DirectionLeft";
    case 6: return "DirectionRight";
    case 7: return "DirectionLeftDown";
    case 8: return "DirectionDown";
    case 9: return "DirectionRightDown";
    case 10: return "IrisSmall";
    case 11: return "IrisLarge";
    case 12: return "FocusNear";
    case 13: return "FocusFar";
    case 14: return "ZoomWide";
    case 15: return "ZoomTile";
    default: return "";
    }
}

XData* BuildPTZPacket(int variant, uint32_t seq, uint32_t sessionId, const SPTZControlBlock& ptz) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPPTZControl");
    cJSON* op = cJSON_AddObjectToObject(root, "OPPTZControl");
    // An unknown command does not stop the build: the packet is still made, with an empty Command.
    cJSON_AddStringToObject(op, "Command", PTZCommandText(ptz.command));
    cJSON* par = cJSON_AddObjectToObject(op, "Parameter");
    cJSON* aux = cJSON_AddObjectToObject(par, "AUX");
    cJSON_AddNumberToObject(aux, "Number", 0);
    cJSON_AddStringToObject(aux, "Status", "On");
    cJSON_AddNumberToObject(par, "Channel", ptz.channel);
    cJSON_AddStringToObject(par, "MenuOpts", "Enter");
    cJSON* pt = cJSON_AddObjectToObject(par, "POINT");
    cJSON_AddNumberToObject(pt, "bottom", 0);
    cJSON_AddNumberToObject(pt, "left", 0);
    cJSON_AddNumberToObject(pt, "right", 0);
    cJSON_AddNumberToObject(pt, "top", 0);
    cJSON_AddStringToObject(par, "Pattern", "SetBegin");
    // This is the one field that depends on ptz.start. A value of 1 gives 65535 and any other
    // value gives -1, while Command and Step are filled in the same way for both.
    cJSON_AddNumberToObject(par, "Preset", ptz.start == 1 ? 65535 : -1);
    cJSON_AddNumberToObject(par, "Step", ptz.speed);
    cJSON_AddNumberToObject(par, "Tour", 0);
    return FinishJson(variant, EMSG_PTZ_REQ, sessionId, root, seq, ptz.channel, 0);
}

// Control indexes one of three parallel tables, so their order must stay aligned: 3 gives
// "DownloadPause" for downloads and "Pause" for the other media types. A new control needs an
// entry in each table and a wider range check, because the check is what keeps the index within
// the eight entries.
const char* MediaActionText(int mediaType, int control) {
    static const char* const download[] = {"DownloadStop", "DownloadStart", "Claim", "DownloadPause",
                                           "DownloadContinue", "Fast", "Slow", "Locate"};
    static const char* const pictures[] = {"DownloadStopCollection", "DownloadStartCollection",
                                           "Claim", "Pause", "Continue", "Fast", "Slow", "Locate"};
    static const char* const plain[] = {"Stop", "Start", "Claim", "Pause", "Continue", "Fast",
                                        "Slow", "Locate"};
    if (control < 0 || control > 7) return "";
    if (mediaType == EMEDIA_DOWNLOAD) return download[control];
    if (mediaType == EMEDIA_PICTURES) return pictures[control];
    return plain[control];
}

// The media type picks the operation name and a pair of message IDs; a claim uses the second ID of
// the pair but the same body layout. The operation name appears twice, as the value of "Name" and
// as the key of the object holding the details, and the two must match.
XData* BuildMediaControlPacket(int variant, uint32_t seq, uint32_t sessionId,
                               const SNetMediaControlParam& p) {
    if (variant != 0) return nullptr;
    const bool claim = p.Control == EMCTRL_CLAIM;
    const char* name;
    int msgId;
    switch (p.MediaType) {
    case EMEDIA_LIVE: name = "OPMonitor"; msgId = claim ? EMSG_MONITOR_CLAIM : EMSG_MONITOR_REQ; break;
    case EMEDIA_PLAYBACK: case EMEDIA_DOWNLOAD: case EMEDIA_PICTURES:
        name = "OPPlayBack"; msgId = claim ? EMSG_PLAY_CLAIM : EMSG_PLAY_REQ; break;
    case EMEDIA_TALK: name = "OPTalk"; msgId = claim ? EMSG_TALK_CLAIM : EMSG_TALK_REQ; break;
    // Unsupported types leave before the JSON tree exists, so there is nothing to free.
    default: return nullptr;
    }
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", name);
    cJSON* op = cJSON_AddObjectToObject(root, name);
    cJSON_AddStringToObject(op, "Action", MediaActionText(p.MediaType, p.Control));
    const int st = ClampStreamType(p.StreamType);
    const std::string fileName = Bounded(p.FileName, sizeof(p.FileName));
    if (p.MediaType == EMEDIA_LIVE) {
        cJSON* par = cJSON_AddObjectToObject(op, "Parameter");
        cJSON_AddNumberToObject(par, "Channel", p.Channel);
        cJSON_AddStringToObject(par, "CombinMode", "NONE");
        cJSON_AddStringToObject(par, "StreamType", StreamTypeText(st));
        cJSON_AddStringToObject(par, "TransMode", "TCP");
    } else if (p.MediaType == EMEDIA_TALK) {
        // The talk format is fixed and takes nothing from p.
        cJSON* af = cJSON_AddObjectToObject(op, "AudioFormat");
        cJSON_AddNumberToObject(af, "BitRate", 0);
        cJSON_AddStringToObject(af, "EncodeType", "G711_ALAW");
        cJSON_AddNumberToObject(af, "SampleBit", 8);
        cJSON_AddNumberToObject(af, "SampleRate", 8);
    } else {
        cJSON* par = cJSON_AddObjectToObject(op, "Parameter");
        cJSON_AddStringToObject(par, "FileName", fileName.c_str());
        if (p.MediaType == EMEDIA_PICTURES) {
            cJSON_AddNumberToObject(par, "OrderType", p.OrderType);
            cJSON_AddNumberToObject(par, "FileNum", p.FileNum);
            cJSON_AddStringToObject(par, "TransMode", "TCP");
            // A FileNum of -1 leaves FileListMsk out altogether; any other value adds the array,
            // even if it ends up empty.
            if (p.FileNum != -1) {
                cJSON* arr = cJSON_AddArrayToObject(par, "FileListMsk");
                size_t start = 0;
                // Splits the comma-separated list into at most 128 items and stops at the first
                // one that does not start with "0x". For "0x1,0xF,7,0x3" the array holds "0x1" and
                // "0xF"; the later "0x3" is not reached. An empty list or a trailing comma yields
                // an empty item, which also ends the loop.
                for (int parts = 0; parts < 128 && start <= p.FileList.size(); parts++) {
                    size_t comma = p.FileList.find(',', start);
                    std::string item = p.FileList.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    if (item.compare(0, 2, "0x") != 0) break;
                    cJSON_AddItemToArray(arr, cJSON_CreateString(item.c_str()));
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        } else {
            cJSON_AddStringToObject(par, "PlayMode", p.PlayBackMode != 0 ? "ByTime" : "ByName");
            // Here the stream type is sent as a number, whereas live requests send it as text from
            // StreamTypeText.
            cJSON_AddNumberToObject(par, "Stream_Type", st);
            cJSON_AddNumberToObject(par, "Value", p.FileKind);
            cJSON_AddStringToObject(par, "TransMode", "TCP");
        }
        // Both times are sent for every playback, download and picture request, also when PlayMode
        // is "ByName".
        cJSON_AddStringToObject(op, "EndTime", LocalDateTime(p.EndTime).c_str());
        cJSON_AddStringToObject(op, "StartTime", LocalDateTime(p.BeginTime).c_str());
    }
    return FinishJson(variant, msgId, sessionId, root, seq, p.Channel, 0);
}

// Sends the bytes as they are, marked as not JSON, and refuses other media types and empty data,
// so a null result can simply mean there was nothing to send.
XData* BuildTalkDataPacket(int variant, uint32_t seq, uint32_t sessionId, int channel,
                           int mediaType, const void* data, int len) {
    if (variant != 0 || mediaType != EMEDIA_TALK || !data || len < 1) return nullptr;
    return BuildPacket(variant, EMSG_TALK_CU_PU_DATA, sessionId, data, &len, 0, seq, channel, 0);
}

XData* BuildAlarmGuardPacket(int variant, uint32_t seq, uint32_t sessionId) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "");
    return FinishJson(variant, EMSG_GUARD_REQ, sessionId, root, seq, 0, 0);
}

// The body is the same as that of the guard request; the message ID alone tells the two apart.
XData* BuildAlarmUnguardPacket(int variant, uint32_t seq, uint32_t sessionId) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "");
    return FinishJson(variant, EMSG_UNGUARD_REQ, sessionId, root, seq, 0, 0);
}

XData* BuildSystemUpgradePacket(int variant, uint32_t sessionId, bool start, const char* subSN) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPSystemUpgrade");
    // SubSN sits beside the operation object, not inside it, and is left out when null or empty.
    if (subSN && subSN[0]) cJSON_AddStringToObject(root, "SubSN", subSN);
    cJSON* op = cJSON_AddObjectToObject(root, "OPSystemUpgrade");
    cJSON_AddStringToObject(op, "Action", start ? "Start" : "Abort");
    cJSON_AddStringToObject(op, "Type", "System");
    return FinishJson(variant, EMSG_UPGRADE_REQ, sessionId, root, 0, 0, 0);
}

// The chunk index travels in the argument that other builders use for the sequence number, so
// chunks must be numbered by the caller. Unlike the talk and serial data builders, this one
// accepts missing data: null forces the length to 0, which allows a packet that carries just
// endFlag.
XData* BuildUpgradeDataPacket(int variant, uint32_t sessionId, uint32_t chunkIndex,
                              const void* data, int len, int endFlag) {
    if (variant != 0) return nullptr;
    if (!data) len = 0;
    return BuildPacket(variant, EMSG_UPGRADE_DATA, sessionId, data, &len, 0, chunkIndex, 0, endFlag);
}

XData* BuildSnapPacket(int variant, uint32_t seq, uint32_t sessionId, int channel) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPSNAP");
    cJSON* op = cJSON_AddObjectToObject(root, "OPSNAP");
    cJSON_AddNumberToObject(op, "Channel", channel);
    // The channel is carried in the body; the packet's own channel argument stays 0.
    return FinishJson(variant, EMSG_SNAP_REQ, sessionId, root, seq, 0, 0);
}

// Port 0 selects the RS232 message and every other value RS485. BuildTransPacket applies the same
// rule to its CommName, so the two must be changed together or data would go to a different port
// than the one opened.
XData* BuildTransDataPacket(int variant, uint32_t seq, uint32_t sessionId, int port,
                            const void* data, int len) {
    if (variant != 0 || !data || len < 1) return nullptr;
    return BuildPacket(variant, port == 0 ? EMSG_TRANS_DATA_232 : EMSG_TRANS_DATA_485, sessionId,
                       data, &len, 0, seq, 0, 0);
}

XData* BuildTransPacket(int variant, uint32_t seq, uint32_t sessionId, int port, bool stop) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPTrans");
    cJSON* op = cJSON_AddObjectToObject(root, "OPTrans");
    cJSON_AddStringToObject(op, "CommName", port == 0 ? "RS232" : "RS485");
    cJSON_AddStringToObject(op, "Action", stop ? "Stop" : "Start");
    return FinishJson(variant, EMSG_TRANS_REQ, sessionId, root, seq, 0, 0);
}

// Start and stop share one body and differ by message ID, whereas BuildTransPacket uses one ID and
// puts the choice into Action.
XData* BuildUpDataPacket(int variant, uint32_t seq, uint32_t sessionId, int dataType, bool stop) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPTUpData");
    cJSON* op = cJSON_AddObjectToObject(root, "OPTUpData");
    cJSON_AddNumberToObject(op, "UpLoadDataType", dataType);
    return FinishJson(variant, stop ? EMSG_UPDATA_STOP : EMSG_UPDATA_START, sessionId, root, seq, 0, 0);
}

XData* BuildReqVersionPacket(int variant, uint32_t sessionId, int64_t versionDate,
                             const char* fileName, int64_t fileLength, const char* subSN) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON_AddStringToObject(root, "Name", "OPReqVersion");
    if (subSN && subSN[0]) cJSON_AddStringToObject(root, "SubSN", subSN);
    cJSON* op = cJSON_AddObjectToObject(root, "OPReqVersion");
    cJSON_AddStringToObject(op, "VersionDate", LocalDate(versionDate).c_str());
    cJSON_AddStringToObject(op, "VersionName", fileName ? fileName : "");
    // cJSON stores numbers as doubles, which hold whole lengths exactly up to 2 to the power 53.
    cJSON_AddNumberToObject(op, "Length", (double)fileLength);
    return FinishJson(variant, EMSG_REQ_VERSION, sessionId, root, 0, 0, 0);
}

// Null strings are sent as empty ones, so UUID, DevID and FileName are present in the body
// whatever the caller passes. Any nonzero manual value is reduced to 1.
XData* BuildStartUpgradePacket(int variant, uint32_t sessionId, const char* uuid,
                               const char* devId, const char* fileName, int64_t verDate,
                               int manual, const char* subSN) {
    if (variant != 0) return nullptr;
    cJSON* root = cJSON_CreateObject();
    cJSON* op = cJSON_AddObjectToObject(root, "OPStartUpgradeReq");
    cJSON_AddStringToObject(op, "UUID", uuid ? uuid : "");
    cJSON_AddStringToObject(op, "DevID", devId ? devId : "");
    cJSON_AddStringToObject(op, "FileName", fileName ? fileName : "");
    cJSON_AddStringToObject(op, "VerDate", LocalDate(verDate).c_str());
    cJSON_AddNumberToObject(op, "Manual", manual ? 1 : 0);
    if (subSN && subSN[0]) cJSON_AddStringToObject(root, "SubSN", subSN);
    cJSON_AddStringToObject(root, "Name", "OPStartUpgradeReq");
    return FinishJson(variant, EMSG_START_UPGRADE_REQ, sessionId, root, 0, 0, 0);
}

// General entry for bodies the caller has already prepared. Nothing is added or checked here, so
// the caller must supply a matching message ID, length and isJson flag. Because len is a by-value
// copy, passing its address to BuildPacket cannot alter the caller's variable.
XData* BuildCommandPacket(int variant, int msgId, uint32_t seq, uint32_t sessionId,
                          const void* body, int len, int isJson) {
    return BuildPacket(variant, msgId, sessionId, body, &len, isJson, seq, 0, 0, 0, 0);
}

SNetMediaControlParam::SNetMediaControlParam() = default;

// The IReferable base is freshly constructed, not copied, so the new object does not take over the
// base state of the source. Members are listed by hand: a field added to the class must be added
// here too, or copies will silently lose its value.
SNetMediaControlParam::SNetMediaControlParam(const SNetMediaControlParam& o)
    : IReferable(), MediaType(o.MediaType), Control(o.Control), Channel(o.Channel),
      StreamType(o.StreamType), PlayBackMode(o.PlayBackMode), FileKind(o.FileKind),
      BeginTime(o.BeginTime), EndTime(o.EndTime), Extra1(o.Extra1), Extra2(o.Extra2),
      OrderType(o.OrderType), FileNum(o.FileNum), FileList(o.FileList), Attached(o.Attached) {
    memcpy(FileName, o.FileName, sizeof(FileName));
    // Forces a terminator after the raw copy. If the source array was completely full, its last
    // character is given up; Text is treated the same way.
    FileName[sizeof(FileName) - 1] = 0;
    memcpy(Text, o.Text, sizeof(Text));
    Text[sizeof(Text) - 1] = 0;
}

} // namespace MNetSDK
