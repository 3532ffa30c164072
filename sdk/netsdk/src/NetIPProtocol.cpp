/*
 * Builds and reads the packets of a binary protocol: a fixed header with little-endian fields,
 * then a body that is often JSON. BuildPacket puts the session id into outgoing JSON and writes
 * the header in front. For incoming data ParsePacketHead tells whether a whole packet is there,
 * ParsePacket turns message id and "Ret" into an event, a result code and a kind, and
 * FindPacketStart finds the next plausible header. Other functions here convert JSON bodies
 * between GB 18030 and UTF-8 and mask secrets for the log.
 */
#include "netsdk/NetIPProtocol.h"
#include "base/CXJson.h"
#include "base/DeviceText.h"
#include "devvalue/Readers.h"
#include <cjson/cJSON.h>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include "base/CXJson.h"
#include "base/XClock.h"
#include "base/XLock.h"
#include "base/XLog.h"

namespace MNetSDK {

namespace {

std::atomic<bool> g_logBodies{false};

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: the bytes
// 01 02 00 00 give 513. The casts come before the shifts because a byte of 128 or more shifted by
// 24 would overflow an int.
uint32_t ReadLE32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t ReadLE16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
void WriteLE32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

std::string LocalTimeText() {
    uint64_t ms = XBASIC::NowMs();
    time_t t = (time_t)(ms / 1000);
    struct tm tmv;
    localtime_r(&t, &tmv);
    char buf[64];
    snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d-%03d", tmv.tm_year + 1900,
             tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, (int)(ms % 1000));
    return buf;
}

// The listed parts match anywhere in the name and in any letter case, so "UserPassword" is secret.
// "key" and "keys" must be the whole name, so "KeyFrame" is not.
bool IsSecretKey(const char* key) {
    if (!key) return false;
    std::string k;
    for (const char* c = key; *c; c++) k += (char)std::tolower((unsigned char)*c);
    static const char* const parts[] = {"password", "passwd", "pwd", "psw", "token", "authcode"};
    for (const char* p : parts)
        if (k.find(p) != std::string::npos) return true;
    return k == "key" || k == "keys";
}

// One pass over the tree: a secret member keeps its name and position, only its value
// becomes "***" (objects and arrays under a secret name are walked, not replaced).
void MaskTree(cJSON* node) {
    for (cJSON* c = node ? node->child : nullptr; c; c = c->next) {
        if (node->type == cJSON_Object && IsSecretKey(c->string) && !cJSON_IsObject(c) && !cJSON_IsArray(c)) {
            cJSON* masked = cJSON_CreateString("***");
            if (!masked) continue;
            // The name is moved to the new node and not copied. It must be cleared in c, because
            // the replacement deletes c and would free the name with it; the flag for constant
            // names moves along for the same reason.
            masked->string = c->string;
            masked->type |= (c->type & cJSON_StringIsConst);
            c->string = nullptr;
            c->type &= ~cJSON_StringIsConst;
            cJSON_ReplaceItemViaPointer(node, c, masked);
            // The old node no longer exists, so the loop has to go on from the new one.
            c = masked;
            continue;
        }
        MaskTree(c);
    }
}

} // namespace

// "Ret" in any letter case, as the field model finds members.
bool ReadRet(const cJSON* root, int* ret) {
    const cJSON* item = cJSON_IsObject(root) ? cJSON_GetObjectItem(root, "Ret") : nullptr;
    return devvalue::RetValue(XBASIC::CXJson::View(item), ret);
}

namespace {

// The first character other than white space opens an object or an array.
bool MeantAsJson(const char* text, size_t len) {
    size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) i++;
    return i < len && (text[i] == '{' || text[i] == '[');
}

// An escape \u0000 inside a string (an escaped backslash before "u0000" is text, not one).
bool HasEscapedNul(const char* p, size_t n) {
    bool inString = false;
    for (size_t i = 0; i < n; i++) {
        if (!inString) {
            if (p[i] == '"') inString = true;
            continue;
        }
        if (p[i] == '"') {
            inString = false;
        } else if (p[i] == '\\' && i + 1 < n) {
            if (p[i + 1] == 'u' && i + 5 < n && p[i + 2] == '0' && p[i + 3] == '0' && p[i + 4] == '0' && p[i + 5] == '0')
                return true;
            // Skips the escaped character. An escaped quote thus does not end the string, and the
            // second of two backslashes does not start an escape.
            i++;
        }
    }
    return false;
}

// The header fields without logging; 0 too short, -1 bad flag, else 1.
int ReadHead(const void* data, int64_t len, NetIPProtocolHeader* h) {
    if (!data || len < NET_HEAD_LEN) return 0;
    const unsigned char* p = (const unsigned char*)data;
    if (p[0] != NET_HEAD_FLAG) return -1;
    h->headFlag = p[0];
    h->version = p[1];
    h->reserved1 = p[2];
    h->reserved2 = p[3];
    h->sessionId = ReadLE32(p + 4);
    h->sequence = ReadLE32(p + 8);
    h->channel = p[12];
    h->endFlag = p[13];
    h->messageId = ReadLE16(p + 14);
    h->bodyLength = ReadLE32(p + 16);
    return 1;
}

// Events whose outcome is told by "Ret". ParsePacket reports such a reply as malformed when "Ret"
// cannot be read.
bool DecidesByRet(int ev) {
    switch (ev) {
    case E_NET_LOGIN_RSP: case E_NET_KEEP_ALIVE_RSP: case E_NET_LOGIN_INFO_ENCRYPT_RSP: case E_NET_MEDIA_RSP:
    case E_NET_ALARM_GUARD_RSP: case E_NET_ALARM_UNGUARD_RSP: case E_NET_UPGRADE_RSP: case E_NET_UPGRADE_PROGRESS:
        return true;
    default:
        return false;
    }
}

// Replies that are JSON by the protocol whatever the device sends: PTZ and configuration reads
// and writes. Any other generic reply may carry raw bytes (a snapshot, a picture).
bool AnswersInJson(int msgId) { return msgId == EMSG_PTZ_REQ + 1 || msgId == 1041 || msgId == 1043; }

// Packets that ParsePacketHead leaves out of the log, since they carry stream data or recur
// constantly.
bool IsMediaOrKeepAlive(int msgId) {
    switch (msgId) {
    case EMSG_KEEPALIVE_RSP: case EMSG_MONITOR_DATA: case EMSG_PLAY_DATA:
    case EMSG_DOWNLOAD_DATA: case EMSG_TALK_CU_PU_DATA: case EMSG_TALK_PU_CU_DATA:
        return true;
    default:
        return false;
    }
}

XBASIC::CLock& SeqLock() {
    // A static inside the function is created on first use, so the lock is ready even if a call
    // comes during static initialisation.
    static XBASIC::CLock lock;
    return lock;
}
int g_requestSeq = 1008;

} // namespace

void SetLogBodies(bool on) { g_logBodies.store(on); }
bool LogBodies() { return g_logBodies.load(); }

// Text that does not parse is not passed on at all, because a secret inside it could not be
// located.
std::string MaskSecrets(const char* text) {
    if (!text) return "";
    cJSON* root = cJSON_Parse(text);
    if (!root) return "(not JSON)";
    MaskTree(root);
    char* out = cJSON_Print(root);
    std::string r = out ? out : "";
    cJSON_free(out);
    cJSON_Delete(root);
    return r;
}

// True when the body is readable JSON with a readable "Ret". The text ends at the first zero byte
// or at len, so a body without a terminating zero is fine.
bool ReplyWithRet(const void* body, int len) {
    if (!body || len <= 0) return false;
    const char* text = (const char*)body;
    const size_t n = strnlen(text, (size_t)len);
    std::string utf8;
    if (n == 0 || UnreadableJsonBody(text, n) || !OS::DeviceTextToUtf8(text, n, &utf8)) return false;
    cJSON* root = cJSON_ParseWithLength(utf8.data(), utf8.size());
    int ret = 0;
    const bool ok = ReadRet(root, &ret);
    // cJSON_Delete accepts null, so this also holds when the parse failed.
    cJSON_Delete(root);
    return ok;
}

// Concerns just bodies that open with a brace or bracket; plain text and binary data give false. A
// body counts as unreadable if its text cannot be converted, it holds an escaped zero character,
// or it does not parse.
bool UnreadableJsonBody(const char* text, size_t len) {
    if (!text || !MeantAsJson(text, len)) return false;
    std::string utf8;
    if (!OS::DeviceTextToUtf8(text, len, &utf8) || HasEscapedNul(utf8.data(), utf8.size())) return true;
    cJSON* root = cJSON_ParseWithLength(utf8.data(), utf8.size());
    if (!root) return true;
    cJSON_Delete(root);
    return false;
}

// True only if a conversion took place. A body that is already valid UTF-8, which includes pure
// ASCII, gives false and can be used as it is.
bool Gb18030JsonBody(const void* body, size_t len, std::string* utf8) {
    const char* text = static_cast<const char*>(body);
    const size_t n = text ? strnlen(text, len) : 0;
    if (n == 0 || !MeantAsJson(text, n) || OS::ValidUtf8(text, n)) return false;
    return OS::Gb18030ToUtf8(text, n, utf8);
}

// The reverse direction. Pure ASCII is the same in both encodings, so it gives false and the
// caller sends the original.
bool JsonBodyToGb18030(const void* body, size_t len, std::string* gb) {
    const char* text = static_cast<const char*>(body);
    const size_t n = text ? strnlen(text, len) : 0;
    if (n == 0 || !MeantAsJson(text, n) || !OS::HasNonAscii(text, n) || !OS::ValidUtf8(text, n)) return false;
    return OS::Utf8ToGb18030(text, n, gb);
}

int GetPacketHeadLen(int variant) { return variant == 0 ? NET_HEAD_LEN : 0; }

// Rounds to the nearest multiple of 8: 1012 to 1019 give 1016, and 1020 gives 1024. Request
// numbers from NewRequestSeq are multiples of 8, so a reply whose number is up to 4 lower or 3
// higher still finds its request.
int NormalizeSeq(uint32_t seq) { return (int)((seq + 4) & ~7u); }

// Returns a new packet, or null for a variant other than 0. bodyLen works both ways: it gives the
// length of body going in and receives the length really sent, which differs when JSON is printed
// anew. For JSON a missing or zero length means that body ends at its terminating zero.
XData* BuildPacket(int variant, int msgId, uint32_t sessionId, const void* body, int* bodyLen,
                   int isJson, uint32_t seq, int channel, int endFlag, int reserved2,
                   int reserved3) {
    if (variant != 0) return nullptr;
    int len = bodyLen && *bodyLen > 0 ? *bodyLen : 0;
    const char* src = (const char*)body;
    char* printed = nullptr;
    if (isJson && body && ((const char*)body)[0]) {
        size_t textLen = len > 0 ? strnlen((const char*)body, (size_t)len) : strlen((const char*)body);
        cJSON* root = cJSON_ParseWithLength((const char*)body, textLen);
        // Text that does not parse is sent unchanged with the length the caller gave.
        if (root) {
            // A login request keeps its body free of an added session id. In other objects an
            // existing "SessionID" is deleted first so that the name does not occur twice. Session
            // 26 is written as "0x000000001a".
            if (msgId != EMSG_LOGIN_REQ && cJSON_IsObject(root)) {
                char sid[32];
                snprintf(sid, sizeof(sid), "0x%010x", sessionId);
                cJSON_DeleteItemFromObjectCaseSensitive(root, "SessionID");
                cJSON_AddStringToObject(root, "SessionID", sid);
            }
            printed = cJSON_Print(root);
            cJSON_Delete(root);
            if (printed) {
                src = printed;
                // The terminating zero is sent as part of the body and counted in its length.
                len = (int)strlen(printed) + 1;
            }
        }
    }
    // Without a source there is nothing to copy, whatever length was passed in.
    if (!src) len = 0;
    unsigned char* buf = new unsigned char[(size_t)len + NET_HEAD_LEN]();
    buf[0] = NET_HEAD_FLAG;
    buf[1] = 1;
    buf[2] = (unsigned char)reserved2;
    buf[3] = (unsigned char)reserved3;
    WriteLE32(buf + 4, sessionId);
    WriteLE32(buf + 8, seq);
    buf[12] = (unsigned char)channel;
    buf[13] = (unsigned char)endFlag;
    // The message id goes out low byte first: 1000 is sent as E8 03, which ReadHead puts together
    // again.
    buf[14] = (unsigned char)msgId;
    buf[15] = (unsigned char)(msgId >> 8);
    WriteLE32(buf + 16, (uint32_t)len);
    if (len > 0) memcpy(buf + NET_HEAD_LEN, src, (size_t)len);
    // Only JSON printed above is logged, and the masked copy is made just when logging of bodies
    // is on, so it costs nothing otherwise.
    if (printed && msgId != EMSG_KEEPALIVE_REQ && LogBodies()) {
        std::string masked = MaskSecrets(printed);
        XLog_Message(3, 0, "SDK_LOG",
                     "\r\n----[MsgId:%d][Session:%d][Chn:%d][Seq:%d][%s]----\r\n%s\r\n"
                     "----------------End-------------\r\n",
                     msgId, (int)sessionId, channel, (int)seq, LocalTimeText().c_str(),
                     masked.c_str());
    }
    cJSON_free(printed);
    if (bodyLen) *bodyLen = len;
    // The buffer is handed to the XData and not freed here.
    return new XData(buf, len + NET_HEAD_LEN, 0);
}

// Returns the full packet length once all of it is there, 0 if more data is needed and -1 if the
// first byte is not the header flag. The outputs are filled as soon as the header can be read,
// even when the result is 0, so a caller can already learn how much is to come.
int64_t ParsePacketHead(int variant, const void* data, int64_t len, int* normSeq, int* headLen,
                        uint32_t* bodyLen) {
    if (variant != 0) return 0;
    NetIPProtocolHeader h;
    int r = ReadHead(data, len, &h);
    if (r <= 0) return r;
    if (normSeq) *normSeq = NormalizeSeq(h.sequence);
    if (headLen) *headLen = NET_HEAD_LEN;
    if (bodyLen) *bodyLen = h.bodyLength;
    // The sum is made in 64 bits, because a body length near the 32-bit limit would wrap to a
    // small number.
    int64_t total = (int64_t)NET_HEAD_LEN + h.bodyLength;
    if (len < total) return 0;
    if (h.bodyLength >= 1 && !IsMediaOrKeepAlive(h.messageId) && LogBodies()) {
        // The copy adds the terminating zero that MaskSecrets relies on and the packet may lack.
        std::string body((const char*)data + NET_HEAD_LEN, h.bodyLength);
        std::string masked = MaskSecrets(body.c_str());
        XLog_Message(3, 0, "SDK_LOG",
                     "\r\n----Res[MsgId:%d][Session:%d][Chn:%d][Seq:%d][%s]----\r\n%s\r\n"
                     "----------------End-------------\r\n",
                     h.messageId, (int)h.sessionId, h.channel, (int)h.sequence,
                     LocalTimeText().c_str(), masked.c_str());
    }
    return total;
}

// Returns the body length, 0 for an incomplete packet and -1 for a wrong flag; a complete packet
// with an empty body also gives 0. bodyDst must have room for the whole body, whose length
// ParsePacketHead reports beforehand. Each output pointer may be null.
int ParsePacket(int variant, const void* data, int64_t len, int* normSeq, int* sessionId,
                void* bodyDst, int* bodyLen, int* eventId, int* code, int* kind) {
    if (variant != 0) return 0;
    NetIPProtocolHeader h;
    int r = ReadHead(data, len, &h);
    if (r <= 0) return r;
    int64_t total = (int64_t)NET_HEAD_LEN + h.bodyLength;
    // An incomplete packet is never classified: its body would be read past the data.
    if (len < total || h.bodyLength > (uint32_t)INT32_MAX - NET_HEAD_LEN) return 0;
    const int blen = (int)h.bodyLength;
    const unsigned char* body = (const unsigned char*)data + NET_HEAD_LEN;
    if (normSeq) *normSeq = NormalizeSeq(h.sequence);
    if (sessionId) *sessionId = (int)h.sessionId;
    if (bodyLen) *bodyLen = blen;
    if (bodyDst && blen > 0) memcpy(bodyDst, body, (size_t)blen);
    // A caller that wants none of these three is spared the classification and the JSON parse.
    if (!eventId && !code && !kind) return blen;

    int ev = eventId ? *eventId : 0;
    // Gives k a target when the caller passes no kind, so the cases below can write without a
    // check.
    int dummyKind = 0;
    int* k = kind ? kind : &dummyKind;
    bool json = true;
    const int id = h.messageId;
    switch (id) {
    case EMSG_LOGIN_RSP: ev = E_NET_LOGIN_RSP; break;
    case EMSG_KEEPALIVE_RSP: ev = E_NET_KEEP_ALIVE_RSP; break;
    case EMSG_ENCRYPT_INFO_RSP: ev = E_NET_LOGIN_INFO_ENCRYPT_RSP; break;
    case EMSG_MONITOR_RSP: case EMSG_MONITOR_CLAIM_RSP: ev = E_NET_MEDIA_RSP; *k = 0; break;
    case EMSG_PLAY_RSP: case EMSG_PLAY_CLAIM_RSP: ev = E_NET_MEDIA_RSP; *k = 1; break;
    case EMSG_TALK_RSP: case EMSG_TALK_CLAIM_RSP: ev = E_NET_MEDIA_RSP; *k = 3; break;
    case EMSG_MONITOR_DATA: case EMSG_PLAY_DATA: case EMSG_PLAY_END:
    case EMSG_DOWNLOAD_DATA: case EMSG_TALK_PU_CU_DATA:
        json = false;
        ev = E_NET_MEDIA_DATA;
        *k = id == EMSG_MONITOR_DATA ? 0 : id == EMSG_DOWNLOAD_DATA ? 2 : id == EMSG_TALK_PU_CU_DATA ? 3 : 1;
        // For stream data code carries the channel and not a result.
        if (code) *code = h.channel;
        // A session id of -1 marks the end of a playback or download: either the end message
        // itself or a data packet with the end flag set to 1.
        if (sessionId && (id == EMSG_PLAY_END || ((id == EMSG_PLAY_DATA || id == EMSG_DOWNLOAD_DATA) && h.endFlag == 1)))
            *sessionId = -1;
        break;
    case EMSG_GUARD_RSP: ev = E_NET_ALARM_GUARD_RSP; break;
    case EMSG_UNGUARD_RSP: ev = E_NET_ALARM_UNGUARD_RSP; break;
    case EMSG_ALARM_REPORT: ev = E_NET_ALARM_REPORT; break;
    case EMSG_UPGRADE_RSP: case EMSG_REQ_VERSION_RSP: case EMSG_VERSION_RSP2: case EMSG_START_UPGRADE_RSP:
        ev = E_NET_UPGRADE_RSP;
        break;
    case EMSG_UPGRADE_DATA_RSP: ev = E_NET_UPGRADE_PROGRESS; *k = 0; break;
    // The kind of a progress event holds the phase in the upper 16 bits and the percentage below.
    // These messages are phase 1, while the replies to upgrade data are phase 0.
    case EMSG_UPGRADE_PROGRESS: case EMSG_VERSION_PROGRESS: ev = E_NET_UPGRADE_PROGRESS; *k = 1 << 16; break;
    case EMSG_TRANS_RSP_485: case EMSG_TRANS_RSP_232:
        json = false;
        ev = E_NET_TRANS_DATA;
        *k = id == EMSG_TRANS_RSP_485 ? 1 : 0;
        if (code) *code = 0;
        break;
    // The kind follows from the id. The first four count up in steps of two, so 1614 gives 0 and
    // 1618 gives 2; 2024 and 2050 share kind 5.
    case 1614: case 1616: case 1618: case 1620: case 2022: case 2024: case 2050: case 3014: case 3016:
        json = false;
        ev = E_NET_UPLOAD_DATA;
        *k = id == 2022 ? 4 : (id == 2024 || id == 2050) ? 5 : id == 3014 ? 7 : id == 3016 ? 8 : (id - 1614) / 2;
        if (code) *code = 0;
        break;
    // An id not listed is passed on as a generic reply, and its body decides below whether "Ret"
    // is required.
    default: ev = E_NET_ON_RECV_DATA; break;
    }

    // Stream, transparent and upload packets skip this part; their code and kind are already set.
    if (json) {
        // A body in GB 18030 is read as the text it is.
        const size_t textLen = blen > 0 ? strnlen((const char*)body, (size_t)blen) : 0;
        std::string utf8;
        const bool text = textLen > 0 && OS::DeviceTextToUtf8((const char*)body, textLen, &utf8);
        // A body that is empty or not text leaves root null, and the checks below accept that.
        cJSON* root = text ? cJSON_ParseWithLength(utf8.data(), utf8.size()) : nullptr;
        int ret = 0;
        // A reply that decides success must say so: without a readable "Ret" (or without a
        // JSON body at all) it is malformed, never a success.
        // Other replies may carry binary bodies (a snapshot); a JSON object among them needs
        // its "Ret" all the same.
        // So must a reply that is JSON by the protocol: binary junk, a plain text, nothing at all
        // or an array is no answer to it.
        const bool decides = DecidesByRet(ev) || (ev == E_NET_ON_RECV_DATA && (cJSON_IsObject(root) || AnswersInJson(id)));
        if (code && decides && !ReadRet(root, &ret))
            *code = NET_RESULT_MALFORMED;
        // A body meant as JSON that cannot be read as sent is no answer, whatever its "Ret".
        const bool unreadable = textLen > 0 && MeantAsJson((const char*)body, textLen) &&
                                (!root || !text || HasEscapedNul(utf8.data(), utf8.size()));
        if (root) {
            if (code && ReadRet(root, &ret)) {
                // For this message a "Ret" from 0 to 100 is a success. The test comes first
                // because RetToResult would turn a value such as 50 into -1.
                if (id == EMSG_UPGRADE_STATE_2031 && ret >= 0 && ret <= 100) {
                    *code = 0;
                } else if (ret == 100 || (ret == 515 && ev == E_NET_UPGRADE_RSP)) {
                    *code = 0;
                    // A progress message with "Ret" 100 brings a success but no percentage, so its
                    // event becomes -1 and not a progress event.
                    if (ev == E_NET_UPGRADE_PROGRESS && id != EMSG_UPGRADE_DATA_RSP) ev = -1;
                } else if (ev == E_NET_UPGRADE_PROGRESS && (ret < 201 || ret == 515)) {
                    *code = 0;
                    // Values 101 to 200 stand for 1 to 100 percent, 515 for 100, and others are
                    // taken as they are. A "Ret" of 150 in a phase 1 message gives 50, and the
                    // kind becomes 65536 + 50 = 65586.
                    int progress = (ret >= 101 && ret <= 200) ? ret - 100 : ret == 515 ? 100 : ret;
                    int phase = id == EMSG_UPGRADE_DATA_RSP ? 0 : 1;
                    *k = progress | (phase << 16);
                } else if (ret == 120 && id == EMSG_MONITOR_CLAIM_RSP) {
                    *code = 40;
                } else {
                    *code = RetToResult(ret);
                }
            }
            // A session id in the body takes precedence over the one from the header, which was
            // stored above.
            cJSON* sid = cJSON_GetObjectItemCaseSensitive(root, "SessionID");
            if (sessionId && cJSON_IsString(sid) && sid->valuestring && sid->valuestring[0]) {
                // Scanned with "0x%x"; a text from which it reads no number leaves the session's.
                const devvalue::Reading r = devvalue::IntHexText(sid->valuestring);
                if (r.number) *sessionId = r.value;
            }
            cJSON_Delete(root);
        }
        // Comes after the code derived from "Ret", because it has to overrule it.
        if (code && unreadable) *code = NET_RESULT_MALFORMED;
    }
    if (eventId) *eventId = ev;
    return blen;
}

// Returns 1 with the offset of a plausible header, or 0 with the number of leading bytes that were
// ruled out and can be dropped.
int FindPacketStart(int variant, const unsigned char* begin, const unsigned char* end,
                    uint32_t sessionId, int64_t* offset) {
    int64_t n = (begin && end && end > begin) ? end - begin : 0;
    // Other variants have no header to look for, so the whole range counts as passed.
    if (variant != 0) {
        if (offset) *offset = n;
        return 1;
    }
    if (n < NET_HEAD_LEN) {
        if (offset) *offset = 0;
        return 0;
    }
    for (const unsigned char* p = begin; p < end - NET_HEAD_LEN; p++) {
        // The flag byte alone may turn up by chance inside a body, so the session id must match as
        // well and the body length must stay below NET_RESYNC_MAX_BODY.
        if (p[0] == NET_HEAD_FLAG && ReadLE32(p + 4) == sessionId &&
            ReadLE32(p + 16) < NET_RESYNC_MAX_BODY) {
            if (offset) *offset = p - begin;
            return 1;
        }
    }
    // The last NET_HEAD_LEN bytes are kept, since a header may begin there whose end has not
    // arrived. The loop stops right before them, so no position is dropped untested.
    if (offset) *offset = n - NET_HEAD_LEN;
    return 0;
}

// Translates the device's "Ret" into the result codes used here, where 0 is success. Several
// values may share one result, as 106 and 203 both give 17, so it cannot be reversed. A value that
// is not listed gives -1.
int RetToResult(int ret) {
    switch (ret) {
    case 100: return 0;
    case 102: return 16;
    case 103: return -10123;
    case 104: return 33;
    case 105: return 34;
    case 106: return 17;
    case 107: return 35;
    case 108: return 1;
    case 109: return 29;
    case 112: return 38;
    case 119: return 20;
    case 122: return -10122;
    case 124:
        XLog_Message(6, 0, "SDK_LOG", "注意-->登录加密方式不对LOGIN_ENC_PWD_NOT_SUP\r\n");
        return 49;
    case 152: return 47;
    case 160: return 36;
    case 161: return 37;
    case 203: return 17;
    case 205: return 18;
    case 206: return 48;
    case 503: return 30;
    case 504: return 39;
    case 602: return 23;
    case 603: return 24;
    case 604: return 25;
    case 605: return 26;
    case 606: return 27;
    case 607: return 28;
    case 608: return -1;
    case 609: return 29;
    default: return -1;
    }
}

// Gives multiples of 8 under a lock, so concurrent callers get different numbers. The first call
// returns 1016; after 10000 the count starts again at 1008. That range lies above the 8 to 992
// handed out by CWaitMsgObject::NextSeq, so numbers from the two sources do not collide.
int NewRequestSeq() {
    XBASIC::XAutoLock g(SeqLock());
    g_requestSeq += 8;
    if (g_requestSeq > 10000) g_requestSeq = 1008;
    return g_requestSeq;
}

} // namespace MNetSDK
