#pragma once
// The records and constants of the public C API (TeskSDK.h): what the application fills in
// and reads. Plain C layouts that the SDK copies whole; their sizes are pinned below.
#include <stddef.h>
#include <stdint.h>

#pragma pack(push, 1)
// The device record of the device list and the local device file (300 bytes).
struct SDBDeviceInfo {
    char Devmac[64];     // device id: serial number, or address[:port]
    char Devname[128];
    char devIP[64];
    char loginName[16];
    char loginPsw[16];
    int32_t nPort;
    int32_t nType;
    int32_t nID;         // running index given by the local account server's login answer
};
static_assert(sizeof(SDBDeviceInfo) == 300, "device record layout");

// One device that answered the LAN search (244 bytes).
struct SDevSearchInfo {
    char HostName[64];
    uint32_t HostIP;     // first number of the dotted text in the lowest byte
    uint32_t Submask;
    uint32_t GateWay;
    int32_t HttpPort;
    int32_t TCPPort;
    int32_t SSLPort;
    int32_t UDPPort;
    int32_t TCPMaxConn;
    int32_t MonMode;     // 0 TCP, 1 UDP, 2 MCAST
    int32_t MaxBps;
    int32_t reserved1;
    uint8_t UseHSDownLoad;
    char MAC[32];
    char SN[32];
    char pad[3];
    int32_t DeviceType;
    int32_t ChannelNum;
    char reserved2[60];
};
static_assert(sizeof(SDevSearchInfo) == 244, "search record layout");
#pragma pack(pop)

// Records of record search, playback and download requests (little-endian, natural
// alignment, pointer fields 8 bytes).
struct SDK_SYSTEM_TIME {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t wday;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t isdst;
};
static_assert(sizeof(SDK_SYSTEM_TIME) == 32, "time record layout");

struct SDVRTime6 {
    int32_t dwYear;
    int32_t dwMonth;
    int32_t dwDay;
    int32_t dwHour;
    int32_t dwMinute;
    int32_t dwSecond;
};

struct H264_DVR_FINDINFO {
    int32_t nChannelN0;
    int32_t nFileType;
    SDVRTime6 startTime;
    SDVRTime6 endTime;
    char szFileName[32];
    void* hWnd;
    int32_t StreamType;
    int32_t pad;
};
static_assert(sizeof(H264_DVR_FINDINFO) == 104, "search record layout");

struct H264_DVR_FILE_DATA {
    int32_t ch;
    int32_t size;
    char sFileName[108];
    SDK_SYSTEM_TIME stBeginTime;
    SDK_SYSTEM_TIME stEndTime;
    void* hWnd;
    int32_t StreamType;
    int32_t pad;
};
static_assert(sizeof(H264_DVR_FILE_DATA) == 200, "file record layout");

// The device information block of the 5109 answer for attribute 4 (816 bytes, zero-filled;
// texts cut to their field).
struct SDeviceInfoBlock {
    char SoftWareVersion[64];
    char HardWareVersion[64];
    char reserved0[64];
    int32_t BuildTime[7];   // local time: year, month 1-12, day, weekday 0, hour, minute, second
    int32_t reserved1;
    char SerialNo[64];
    int32_t VideoInChannel;  // 1 at least
    int32_t VideoOutChannel;
    int32_t AlarmInChannel;
    int32_t AlarmOutChannel;
    int32_t TalkInChannel;
    int32_t TalkOutChannel;
    int32_t ExtraChannel;
    int32_t AudioInChannel;
    int32_t CombineSwitch;
    int32_t DigChannel;
    int32_t DeviceRunTime;
    int32_t DeviceTypeIndex;
    char HardWare[64];
    char UpdataTime[20];
    char reserved2[396];
};
static_assert(sizeof(SDeviceInfoBlock) == 816, "device information block layout");
static_assert(offsetof(SDeviceInfoBlock, VideoInChannel) == 288 && offsetof(SDeviceInfoBlock, DigChannel) == 324 &&
                  offsetof(SDeviceInfoBlock, HardWare) == 336,
              "device information block offsets");

// Integer and string attributes of the device manager.
enum {
    ETESK_ATTR_AUTO_DOWNLOAD = 5,
    ETESK_ATTR_EVENT_LISTENER = 6,
    ETESK_ATTR_SET_NET_TYPE = 7,
    ETESK_ATTR_LOGIN_ENC_TYPE = 11,
};
enum {
    ETESK_ATTR_TEXT1 = 1,
    ETESK_ATTR_CONFIG_PATH = 2,
    ETESK_ATTR_UPDATE_FILE_PATH = 3,
    ETESK_ATTR_RECORD_FILE_TEXT = 4,
    ETESK_ATTR_SEARCH_HOST = 8,
    ETESK_ATTR_FOLDER9 = 9,
    ETESK_ATTR_USER_PWD_DB = 10,
};

// Result codes.
enum {
    EE_OK = 0,
    EE_DEAD = -1,
    EE_PARAM = -99999,
    EE_FILE_OPEN = -99996,
    EE_OBJ_EXIST = -99992,
    EE_NOT_FOUND = -99991,
    EE_NOT_EXIST = -11406,         // the device has no such thing ("Ret" 607): no recording at the time a playback asks
    EE_SEARCH_PORT_BUSY = -99970,  // the LAN search's UDP port is held by another program
    EE_NO_RELAY_AGENT = -99971,    // no relay agent of this process could run (its port taken)
    EE_NO_SPACE = -99972,          // the disk is full: a recording or download was not stored
    EE_STORE_DAMAGED = -99973,     // a stored file was damaged: kept as ".damaged", its readable part kept
    EE_NO_VALUES = -99965,         // an answer of success without the values asked: none, null, empty, a list short of the channels
    EE_BAD_VALUES = -99964,        // an answer of success with values no device sends: of the wrong kind, negative, out of range
    EE_NAME_TOO_LONG = -99963,     // a configuration or command name longer than the 63 characters a request carries: not sent, never cut
    EE_USER_TOO_LONG = -99962,     // a device user name longer than the 16 bytes of a login: no login is sent, never cut
    EE_PASSWORD_TOO_LONG = -99961, // a device password longer than the 16 bytes of a login: no login is sent, never cut
    EE_BAD_REPLY = -99974,         // the device's reply could not be read (not JSON as sent, not UTF-8, an escaped NUL)
    EE_CLOUD_REFUSED = -99966,     // the cloud media server refused the stream (the device's key changed there)
    EE_NO_FRAME = -90001,          // a recording stopped before its first picture (key frame): no file was kept
    EE_FAILED = -100000,
};

// Login modes of the device manager.
enum { ELOGIN_MODE_LOCAL = 0, ELOGIN_MODE_AP = 1, ELOGIN_MODE_CLOUD = 2 };

// The SDK initialisation record (100 bytes).
#pragma pack(push, 1)
struct SInitParam {
    int32_t appType;
    char source[64];
    char language[32];
};
static_assert(sizeof(SInitParam) == 100, "init record layout");
#pragma pack(pop)
