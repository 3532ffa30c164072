#pragma once
#include <string>
#include <cstdint>
#include "base/XValues.h"
#include "netsdk/NetDefs.h"

struct cJSON;

// The device command protocol: a 20-byte little-endian header and a JSON (NUL-terminated)
// or raw body. Every function takes the protocol variant first; only variant 0 exists.
namespace MNetSDK {

constexpr int NET_HEAD_LEN = 20;
constexpr int NET_HEAD_FLAG = 0xFF;
// Largest body a link accepts; anything announcing more is a framing error.
constexpr int64_t NET_MAX_BODY = 1024000;
// Largest body a resynchronised packet start may announce.
constexpr uint32_t NET_RESYNC_MAX_BODY = 100000;

#pragma pack(push, 1)
struct NetIPProtocolHeader {
    uint8_t headFlag;
    uint8_t version;
    uint8_t reserved1;
    uint8_t reserved2;
    uint32_t sessionId;
    uint32_t sequence;
    uint8_t channel;
    uint8_t endFlag;
    uint16_t messageId;
    uint32_t bodyLength;
};
#pragma pack(pop)
static_assert(sizeof(NetIPProtocolHeader) == 20, "header layout");

// Protocol message ids this layer builds or classifies by name.
enum {
    EMSG_LOGIN_REQ = 1000,
    EMSG_LOGIN_RSP = 1001,
    EMSG_KEEPALIVE_REQ = 1006,
    EMSG_KEEPALIVE_RSP = 1007,
    EMSG_ENCRYPT_INFO_REQ = 1010,
    EMSG_ENCRYPT_INFO_RSP = 1011,
    EMSG_PTZ_REQ = 1400,
    EMSG_MONITOR_REQ = 1410,
    EMSG_MONITOR_RSP = 1411,
    EMSG_MONITOR_DATA = 1412,
    EMSG_MONITOR_CLAIM = 1413,
    EMSG_MONITOR_CLAIM_RSP = 1414,
    EMSG_PLAY_REQ = 1420,
    EMSG_PLAY_RSP = 1421,
    EMSG_PLAY_DATA = 1422,
    EMSG_PLAY_END = 1423,
    EMSG_PLAY_CLAIM = 1424,
    EMSG_PLAY_CLAIM_RSP = 1425,
    EMSG_DOWNLOAD_DATA = 1426,
    EMSG_TALK_REQ = 1430,
    EMSG_TALK_RSP = 1431,
    EMSG_TALK_CU_PU_DATA = 1432,
    EMSG_TALK_PU_CU_DATA = 1433,
    EMSG_TALK_CLAIM = 1434,
    EMSG_TALK_CLAIM_RSP = 1435,
    EMSG_GUARD_REQ = 1500,
    EMSG_GUARD_RSP = 1501,
    EMSG_UNGUARD_REQ = 1502,
    EMSG_UNGUARD_RSP = 1503,
    EMSG_ALARM_REPORT = 1504,
    EMSG_UPGRADE_REQ = 1520,
    EMSG_UPGRADE_RSP = 1521,
    EMSG_UPGRADE_DATA = 1522,
    EMSG_UPGRADE_DATA_RSP = 1523,
    EMSG_UPGRADE_PROGRESS = 1524,
    EMSG_SNAP_REQ = 1560,
    EMSG_TRANS_DATA_232 = 1572,
    EMSG_TRANS_DATA_485 = 1576,
    EMSG_TRANS_REQ = 1578,
    EMSG_TRANS_RSP_485 = 1580,
    EMSG_TRANS_RSP_232 = 1582,
    EMSG_UPDATA_START = 1610,
    EMSG_UPDATA_STOP = 1612,
    EMSG_REQ_VERSION = 2002,
    EMSG_REQ_VERSION_RSP = 2003,
    EMSG_VERSION_RSP2 = 2005,
    EMSG_VERSION_PROGRESS = 2006,
    EMSG_START_UPGRADE_REQ = 2018,
    EMSG_START_UPGRADE_RSP = 2019,
    EMSG_UPGRADE_STATE_2031 = 2031,
};

int GetPacketHeadLen(int variant);

// Builds a packet; nullptr for an unknown variant. With isJson set, a body that parses as
// JSON is re-printed with "SessionID" last (except for the login request); bodyLen is
// updated to the length sent (the NUL included for JSON).
XData* BuildPacket(int variant, int msgId, uint32_t sessionId, const void* body, int* bodyLen,
                   int isJson, uint32_t seq, int channel, int endFlag, int reserved2 = 0,
                   int reserved3 = 0);

// Total packet length when complete, 0 when more bytes are needed, -1 for a bad first byte.
int64_t ParsePacketHead(int variant, const void* data, int64_t len, int* normSeq, int* headLen,
                        uint32_t* bodyLen);

// Classifies one complete packet; any output may be null. Returns the body length, 0 for too
// little data, -1 for a bad first byte.
int ParsePacket(int variant, const void* data, int64_t len, int* normSeq, int* sessionId,
                void* bodyDst, int* bodyLen, int* eventId, int* code, int* kind);

// Resynchronisation after a framing error: 1 and the offset of the next plausible packet
// start, or 0 and the offset that keeps only the last 20 bytes.
int FindPacketStart(int variant, const unsigned char* begin, const unsigned char* end,
                    uint32_t sessionId, int64_t* offset);

int RetToResult(int ret);
// Result code of a reply whose "Ret" cannot be read (missing, not an integer); the device
// session maps it to its bad-reply error.
constexpr int NET_RESULT_MALFORMED = 19;
// A reply body meant as JSON (its first character other than white space opens an object or
// an array) that no reader can take as sent: it does not parse (nesting beyond the parser's
// limit among the causes), its bytes are neither UTF-8 nor GB 18030, or a string holds an
// escaped NUL (every C reader would cut the text there). Such a reply is MALFORMED, never a
// success.
bool UnreadableJsonBody(const char* text, size_t len);
// A body meant as JSON whose bytes are not UTF-8 but GB 18030, as older devices write: true,
// and *utf8 receives its text (up to its NUL) in UTF-8.
bool Gb18030JsonBody(const void* body, size_t len, std::string* utf8);
// A body meant as JSON, in UTF-8 with text beyond ASCII, in GB 18030 for a device that writes
// so: true, and *gb receives it (up to its NUL); false when nothing needs converting.
bool JsonBodyToGb18030(const void* body, size_t len, std::string* gb);
// A reply body that answers as a command reply must: a readable JSON object with a readable
// "Ret". A success result whose body fails this (junk, a plain text, nothing) is no success.
bool ReplyWithRet(const void* body, int len);
// "Ret" of a reply as the JSON field model reads integers: member name without case, a
// number or a numeric text. false when missing or not an integer.
bool ReadRet(const ::cJSON* root, int* ret);
int NormalizeSeq(uint32_t seq);
// Process-wide request sequence: 1016, 1024, ..., 10000, 1008, ...
int NewRequestSeq();

// Protocol bodies are logged (with secrets masked) only when this is switched on.
void SetLogBodies(bool on);
bool LogBodies();
// Copy of a JSON text with secret members ("PassWord" and the like) replaced by "***";
// a text that is not JSON is not printed at all.
std::string MaskSecrets(const char* text);

// Request builders. Each returns a new packet (no reference taken) or nullptr.
XData* BuildKeepAlivePacket(int variant, uint32_t sessionId);
XData* BuildEncryptInfoPacket(int variant, uint32_t seq);
XData* BuildPTZPacket(int variant, uint32_t seq, uint32_t sessionId, const SPTZControlBlock& ptz);
const char* PTZCommandText(int command);
XData* BuildMediaControlPacket(int variant, uint32_t seq, uint32_t sessionId,
                               const SNetMediaControlParam& p);
const char* MediaActionText(int mediaType, int control);
XData* BuildTalkDataPacket(int variant, uint32_t seq, uint32_t sessionId, int channel,
                           int mediaType, const void* data, int len);
XData* BuildAlarmGuardPacket(int variant, uint32_t seq, uint32_t sessionId);
XData* BuildAlarmUnguardPacket(int variant, uint32_t seq, uint32_t sessionId);
XData* BuildSystemUpgradePacket(int variant, uint32_t sessionId, bool start, const char* subSN);
XData* BuildUpgradeDataPacket(int variant, uint32_t sessionId, uint32_t chunkIndex,
                              const void* data, int len, int endFlag);
XData* BuildSnapPacket(int variant, uint32_t seq, uint32_t sessionId, int channel);
XData* BuildTransDataPacket(int variant, uint32_t seq, uint32_t sessionId, int port,
                            const void* data, int len);
XData* BuildTransPacket(int variant, uint32_t seq, uint32_t sessionId, int port, bool stop);
XData* BuildUpDataPacket(int variant, uint32_t seq, uint32_t sessionId, int dataType, bool stop);
XData* BuildReqVersionPacket(int variant, uint32_t sessionId, int64_t versionDate,
                             const char* fileName, int64_t fileLength, const char* subSN);
XData* BuildStartUpgradePacket(int variant, uint32_t sessionId, const char* uuid,
                               const char* devId, const char* fileName, int64_t verDate,
                               int manual, const char* subSN);
// A device command: JSON when isJson is set, else the bytes as given.
XData* BuildCommandPacket(int variant, int msgId, uint32_t seq, uint32_t sessionId,
                          const void* body, int len, int isJson);

} // namespace MNetSDK
