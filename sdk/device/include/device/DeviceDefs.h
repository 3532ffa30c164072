#pragma once
#include <cstdint>

// Records and message ids shared by the device manager, the device sessions and the UI.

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

// Message ids the device manager and sessions handle or send.
enum {
    EMSG_APP_STATE = 4,
    EMSG_SAVE_RECORD_FILE = 4027,
    EMSG_LAN_SEARCH_PERIODIC = 4028,
    EMSG_LAN_SEARCH_ONCE = 4029,
    EMSG_LAN_SEARCH_RESULT = 4030,
    EMSG_LAN_FOUND_JSON = 4031,
    EMSG_DEVICE_RECORD = 4032,
    EMSG_UPGRADE_AUTO_DOWNLOAD = 4039,
    EMSG_ECHO = 4040,
    EMSG_DEV_UPGRADE_FILE_STATE = 4041,
    EMSG_DEV_STATUS_RESULT = 4044,
    EMSG_LAN_SEARCH_ENABLE = 4052,
    EMSG_LAN_SEARCH_DISABLE = 4053,
    EMSG_DEV_STATUS_LINKS = 4055,
    EMSG_GET_SEARCH = 4057,
    EMSG_RECONNECT = 4058,
    EMSG_DEL_SEARCH_ENTRY = 4064,
    EMSG_LAN_CHECK = 4065,
    EMSG_RELEASE_DEC_DRIVER = 4081,
    EMSG_RELEASE_DOWNLOAD_DEVICE = 4095,
    EMSG_ADD_PRE_READY = 4096,
    EMSG_SAVE_KEY_VALUES = 4098,
    EMSG_DEV_SLEEP_RESULT = 4104,

    EMSG_SYS_GET_DEV_INFO_BY_USER = 5000,
    EMSG_SYS_USER_REGISTER = 5001,
    EMSG_SYS_PSW_CHANGE = 5003,
    EMSG_SYS_ADD_DEVICE = 5004,
    EMSG_SYS_CHANGEDEVINFO = 5005,
    EMSG_SYS_DELETE_DEV = 5006,
    EMSG_SYS_GET_DEV_STATE = 5009,
    EMSG_SYS_CLEAR_STATUS = 5047,
    EMSG_SYS_LOCAL_IMPORT = 5060,
    EMSG_DEV_REC_IMAGE_PROGRESS = 5115,
    EMSG_DEV_START_UPGRADE = 5119,
    EMSG_DEV_ON_UPGRADE_PROGRESS = 5120,
    EMSG_DEV_STOP_UPGRADE = 5121,
    EMSG_DEV_OPTION = 5122,
    EMSG_DEV_START_SYN_IMAGE = 5123,
    EMSG_DEV_STOP_SYN_IMAGE = 5124,
    EMSG_DEV_VERSION_CHECK = 5125,
    EMSG_DEV_SEARCH_DEVICES = 5126,
    EMSG_DEV_SET_WIFI_CFG = 5127,
    EMSG_DEV_ALARM_RECEIVER = 5132,
    EMSG_DEV_SEARCH_PIC = 5133,
    EMSG_DEV_SEARCH_PIC_STOP = 5134,
    EMSG_DEV_START_UPLOAD_DATA = 5135,
    EMSG_DEV_STOP_UPLOAD_DATA = 5136,
    EMSG_DEV_OPTION_CMD = 5140,
    EMSG_DEV_SLEEP = 5141,

    EMSG_ON_SYS_GET_DEV_STATE = 11016,
};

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
    EE_SEARCH_PORT_BUSY = -99970,  // the LAN search's UDP port is held by another program
    EE_NO_RELAY_AGENT = -99971,    // no relay agent of this process could run (its port taken)
    EE_NO_SPACE = -99972,          // the disk is full: a recording or download was not stored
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
