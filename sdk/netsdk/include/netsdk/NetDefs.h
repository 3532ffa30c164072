#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "base/IReferable.h"
#include "base/XMSG.h"
#include "base/XValues.h"

namespace MNetSDK {

// Requests from a device session to its network device, and what goes back.
enum {
    ECMD_LOGIN = 11001,
    ECMD_LOGOUT = 11002,
    ECMD_SET_OWNER = 11003,
    ECMD_MEDIA_CONTROL = 11004,
    ECMD_DEV_PTL = 11005,
    ECMD_MEDIA_DATA = 11006,
    ECMD_LINK_LOST = 11007,
    ECMD_ALARM_GUARD = 11008,
    ECMD_ALARM_UNGUARD = 11009,
    EDEV_CMD_ALARM = 11010,
    EDEV_CMD_UPGRADE_CONTROL = 11011,
    ECMD_UPGRADE_PROCESS = 11012,
    ECMD_SNAP = 11013,
    ECMD_START_STARTSERVER = 11015,
    ECMD_PTZ_CONTROL = 11017,
    ECMD_UPLOAD_SUBSCRIBE = 11018,
    ECMD_UPLOAD_DATA = 11019,
    ECMD_PACKET_OBJ = 11020,
    ECMD_PACKET_OBJ_RSP = 11021,
    ECMD_TRANS_SUBSCRIBE = 11022,
    ECMD_TRANS_DATA = 11023,
    EDEV_CMD_ON_TRANSCOM_DATA = 11024,
    ECMD_PROTOCOL_ERROR = 11025,
    ECMD_CHANNEL_CLOSED = 11026,
    // Playback channel to a data receiver, before the media of a stream it starts for it:
    // whatever the receiver got before belongs to an earlier stream.
    ECMD_STREAM_BEGIN = 11027,
};

// Link and protocol events.
enum {
    E_NET_KEEP_ALIVE_TICK = 20000,
    E_NET_KEEP_ALIVE_RSP = 20002,
    E_NET_WAIT_CHECK = 20003,
    E_NET_ALARM_GUARD_RSP = 20005,
    E_NET_ALARM_UNGUARD_RSP = 20007,
    E_NET_ALARM_REPORT = 20009,
    E_NET_CONNECT = 20010,
    E_NET_ON_CONNECT = 20011,
    E_NET_DISCONNECT = 20012,
    E_NET_ON_DISCONNCET = 20013,
    E_NET_LOGIN_RSP = 20015,
    E_NET_LOGOUT_TIMEOUT = 20017,
    E_NET_CHANNEL_CTRL = 20018,
    E_NET_MEDIA_RSP = 20019,
    E_NET_TALK_DATA = 20020,
    E_NET_MEDIA_DATA = 20021,
    E_NET_SEND_PACKET = 20022,
    E_NET_ON_RECV_DATA = 20023,
    E_NET_UPGRADE_RSP = 20025,
    E_NET_UPGRADE_NEXT = 20026,
    E_NET_UPGRADE_PROGRESS = 20027,
    E_NET_PTZ_TIMEOUT = 20028,
    E_NET_UPLOAD_DATA = 20030,
    E_NET_TRANS_DATA = 20033,
    E_NET_CLAIM_TIMEOUT = 20034,
    E_NET_ON_PTL_ERROR = 20035,
    E_NET_LOGIN_INFO_ENCRYPT_RSP = 20036,
    E_NET_BUSY_RETRY = 20037,  // a media start or stop that waited for a busy channel, tried again
};


// Result codes the network layer puts into param1.
enum {
    ENET_OK = 0,
    ENET_TIMEOUT = 1,
    ENET_SEND_FAILED = 2,
    ENET_READ_FAILED = 3,
    ENET_FILE_MISSING = 5,
    ENET_UPGRADE_BUSY = 6,
    ENET_P2P_TYPE = 8,
    ENET_CONNECT_FAILED = 9,
    ENET_NO_DATA = 13,
    ENET_NO_PACKET = 14,
    ENET_NOT_LOGIN = 15,
    ENET_CLOSE_FAILED = 22,
    ENET_ENCRYPT_FAILED = 45,
    ENET_PWD_ENCODING = 49,
    ENET_LOGIN_ENCODING = 203,
    ENET_MEDIA_LINK_LOST = -10123,
    ENET_NO_CONNECTION = -99993,
};

// Integer and string attributes of the network device and its links.
enum {
    EATTR_LOGIN_TIMEOUT = 0,
    EATTR_CMD_TIMEOUT = 1,
    EATTR_NET_TYPE = 2,
    EATTR_SESSION = 3,
    EATTR_ENCRYPT = 4,
    EATTR_LOGIN_STATE = 5,
    EATTR_CONNECT_KIND = 100000,
    EATTR_ADDRESS = 100001,
    EATTR_PORT = 100002,
    EATTR_SESSION_ID = 100003,
    EATTR_PTL_VARIANT = 100004,
    EATTR_UPGRADE_SIZE = 100005,
    EATTR_UPGRADE_SENT = 100006,
    EATTR_UPGRADE_INDEX = 100007,
    EATTR_UPGRADE_RUNNING = 100008,
    EATTR_TALK_OPEN = 100009,
    EATTR_STREAM_TYPE = 100010,
    EATTR_CLOUD_TEXT = 100011,
    EATTR_SECOND_ADDRESS = 100012,
    EATTR_RPS_CMD_PORT = 100013,
    EATTR_RPS_AV_PORT = 100014,
    EATTR_RPS_VOIP_PORT = 100015,
    EATTR_RETARGET = 100016,
    EATTR_CHANNEL_BUSY_TIME = 12345,
};

// Link kinds (attribute 100000 of a link).
enum { ENET_LINK_TCP = 0, ENET_LINK_P2P = 1, ENET_LINK_TRANSPORT = 2 };

// Login states of the network device.
enum { ELOGIN_NONE = 0, ELOGIN_RUNNING = 1, ELOGIN_DONE = 2, ELOGIN_LINK_LOST = 3 };

#pragma pack(push, 1)
// Connection block handed from a device session to its network device (340 bytes).
struct SDevConnectInfo {
    int32_t connectKind;   // 0 TCP, 1 P2P, 2 TCP with protocol variant 1, 3 relay, 4 relay agent
    char address[64];
    int32_t port;
    char address2[64];     // relay agent address
    int32_t rpsCmdPort;
    int32_t rpsAVPort;
    int32_t rpsVoIPPort;
    char user[64];
    char password[64];
    char reserved[64];
};
static_assert(sizeof(SDevConnectInfo) == 340, "connection block layout");

// Data of ECMD_LOGIN (192 bytes).
struct SDevLoginParam {
    char user[64];
    char password[64];
    char clientKind[64];
};
static_assert(sizeof(SDevLoginParam) == 192, "login data layout");

// Network-layer start parameters (40 bytes).
struct SNetSDKParam {
    int32_t loginMode;
    char prefix[32];
    int32_t extra;
};
static_assert(sizeof(SNetSDKParam) == 40, "network parameters layout");

// PTZ request record (16 bytes).
struct SPTZControlBlock {
    int32_t command;
    int32_t channel;
    int32_t speed;
    int32_t start;
};
static_assert(sizeof(SPTZControlBlock) == 16, "PTZ record layout");

// Firmware upgrade request record (440 bytes).
struct SDevUpgradeBlock {
    int32_t mode;          // 0 upload a local file, 1 version request, 2 start-upgrade request
    char fileName[256];
    int32_t reserved1;
    int64_t buildDate;     // seconds since the epoch
    int32_t fileLength;
    char serialNo[64];     // sent as "UUID"
    char devId[32];
    uint8_t manual;
    char subSN[64];
    char reserved2[3];
};
static_assert(sizeof(SDevUpgradeBlock) == 440, "upgrade record layout");

// Uploaded-data subscription (12 bytes).
struct SUpDataSubscribe {
    int32_t stop;
    int32_t dataType;
    int32_t userValue;
};
static_assert(sizeof(SUpDataSubscribe) == 12, "upload subscription layout");

// Serial-port subscription (12 bytes).
struct STransComSubscribe {
    int32_t stop;
    int32_t port;          // 0 RS232, other RS485
    int32_t receiver;
};
static_assert(sizeof(STransComSubscribe) == 12, "serial subscription layout");
#pragma pack(pop)

// Media types and controls of SNetMediaControlParam.
enum { EMEDIA_LIVE = 0, EMEDIA_PLAYBACK = 1, EMEDIA_DOWNLOAD = 2, EMEDIA_TALK = 3,
       EMEDIA_CLOUD = 4, EMEDIA_PICTURES = 5 };
enum { EMCTRL_STOP = 0, EMCTRL_START = 1, EMCTRL_CLAIM = 2, EMCTRL_PAUSE = 3,
       EMCTRL_CONTINUE = 4, EMCTRL_FAST = 5, EMCTRL_SLOW = 6, EMCTRL_LOCATE = 7 };

// The media-control record carried by ECMD_MEDIA_CONTROL.
class SNetMediaControlParam : public IReferable {
public:
    SNetMediaControlParam();
    SNetMediaControlParam(const SNetMediaControlParam& o);

    int32_t MediaType = 0;
    int32_t Control = 0;
    int32_t Channel = 0;
    int32_t StreamType = 0;
    int32_t PlayBackMode = 0;
    int32_t FileKind = 0;
    char FileName[128] = {};
    int64_t BeginTime = 0;
    int64_t EndTime = 0;
    char Text[64] = {};
    int32_t Extra1 = 0;
    int32_t Extra2 = 0;
    int32_t OrderType = 0;
    int32_t FileNum = 0;
    std::string FileList;
    std::vector<unsigned char> Attached;
};

// An object that makes its own packets, carried as pObject of ECMD_PACKET_OBJ.
class INetPacketObject : public IReferable {
public:
    // The sequence written into the packet, under which the reply is matched.
    virtual int PacketSeq() = 0;
    // The packet bytes (a new XData), or null.
    virtual XData* MakePacket() = 0;
};

// The answer object of a configuration sent as an ECMD_PACKET_OBJ: the request message the
// answer goes back in (to its hUser) and the data object that answer hands on.
class CCarriedRequest : public IReferable {
public:
    XAutoRef<XMSG> request;
    XAutoRef<IReferable> data;
};

// Server objects, the P2P link and the transport-relay link.
enum {
    ECMD_GET_DEV_STATE = 11016,
    EMSG_SERVER_RETRY_START = 20031,
    EMSG_P2P_RECV_DATA = 12345,
    EMSG_P2P_CONNECT_RESULT = 54321,
};
enum { ENET_NO_AUTH_CODE = 19, ENET_P2P_TYPE_UNKNOWN = 8 };

// Parameter block of ECMD_START_STARTSERVER (396 bytes).
struct SNetServerParam {
    int32_t flag;
    char user[64];
    char password[64];
    char unused[64];
    char userId[64];
    char host[64];
    int32_t port;
    char ownId[64];
    int32_t clientKind;
};
static_assert(sizeof(SNetServerParam) == 396, "server parameter block layout");

} // namespace MNetSDK
