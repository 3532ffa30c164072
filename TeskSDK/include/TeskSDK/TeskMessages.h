#pragma once
// The message ids of the SDK's answers and notices that reach a receiver's OnTeskSDKResult
// (MsgContent::id), by name. Requests are answered with the id they were posted with and the
// caller's seq; in every answer param1 below 0 is an error code (TeskErrorText.h words it), 0
// or above success or a count. The fields each answer carries are listed beside its id; texts
// and blocks (str, pData) are valid only during the call.
//
// The names live in namespace TeskMsg so that they never collide with the SDK's own message
// tables; a test pins each to the SDK's value.
#include <stdint.h>

namespace TeskMsg {

enum Id : int {
    // ---- account and device list (TESK_Sys*) ----
    // param1: the number of devices (0 none) or an error; pData: that many SDBDeviceInfo.
    EMSG_SYS_GET_DEV_INFO_BY_USER = 5000,
    EMSG_SYS_USER_REGISTER = 5001,           // param1: result
    EMSG_SYS_PSW_CHANGE = 5003,              // param1: result
    EMSG_SYS_ADD_DEVICE = 5004,              // param1: result; pData: the SDBDeviceInfo added
    EMSG_SYS_CHANGEDEVINFO = 5005,           // param1: result; pData: the SDBDeviceInfo changed
    EMSG_SYS_DELETE_DEV = 5006,              // param1: result; seq: the row the list passed
    // param1: result; str: "id:state;..." per device (state 1 online); sender: the manager.
    EMSG_SYS_GET_DEV_STATE = 5009,
    EMSG_SYS_SEND_PHONE_CODE = 5010,         // param1: result
    EMSG_SYS_USER_REGISTER_BY_PHONE = 5011,  // param1: result
    EMSG_SYS_EDIT_PWD_ZQ = 5013,             // param1: result
    EMSG_SYS_FORGET_PWD_ZQ = 5014,           // param1: result
    EMSG_SYS_REST_PWD_CHECK_ZQ = 5015,       // param1: result
    EMSG_SYS_RESET_PWD_ZQ = 5016,            // param1: result
    EMSG_SYS_SEND_EMAIL_CODE = 5041,         // param1: result
    EMSG_SYS_REGISTE_BY_EMAIL = 5042,        // param1: result
    EMSG_SYS_SEND_EMAIL_FOR_CODE = 5043,     // param1: result
    EMSG_SYS_CHECK_CODE_FOR_EMAIL = 5044,    // param1: result
    EMSG_SYS_PSW_CHANGE_BY_EMAIL = 5045,     // param1: result
    EMSG_SYS_CHECK_USER_NAME = 5046,         // param1: result (taken names are an error)
    EMSG_SYS_GET_USER_INFO = 5049,           // param1: result; str: the account's JSON (mail, phone)
    EMSG_SYS_SEND_BINDING_PHONE_CODE = 5050, // param1: result
    EMSG_SYS_BINDING_PHONE = 5051,           // param1: result
    EMSG_SYS_SEND_BINDING_EMAIL_CODE = 5054, // param1: result
    EMSG_SYS_BINDING_EMAIL = 5055,           // param1: result
    EMSG_SYS_REGISTER_USER_EXTEND = 5058,    // param1: result
    EMSG_SYS_LOCAL_IMPORT = 5060,            // local login; fields as 5000
    EMSG_SYS_WX_LOGIN = 8504,                // not answered (see TESK_SysWXLogin)
    // A device's online state changed; str: the device id; param1: the state.
    EMSG_ON_SYS_GET_DEV_STATE = 11016,

    // ---- one device (TESK_Dev*) ----
    EMSG_DEV_GET_CHN_NAME = 5100,            // param1: channel count or error; str: names
    EMSG_DEV_FIND_FILE_BY_TIME = 5101,       // param1: file count or error; param2: entries left out (unreadable); pData: H264_DVR_FILE_DATA[]
    EMSG_DEV_FIND_FILE = 5102,               // param1: result; pData: the day's minute map block
    EMSG_DEV_DISCONNECT = 5103,              // notice: the device link went down; str: device id
    EMSG_DEV_PTZ_CONTROL = 5105,             // param1: result
    EMSG_APCONFIG_RESULT = 5106,             // quick configuration: pData: the SDevSearchInfo found
    // param1: size or error; pData: the attribute's bytes (attribute 4: SDeviceInfoBlock).
    EMSG_DEV_GET_ATTR = 5109,
    EMSG_DEV_START_TALK = 5111,              // param1: result of opening the talk channel
    EMSG_DEV_SEND_MEDIA_DATA = 5112,
    EMSG_DEV_STOP_TALK = 5113,
    EMSG_DEV_START_UPGRADE = 5119,           // param1: result
    EMSG_DEV_ON_UPGRADE_PROGRESS = 5120,     // param1: stage; param2: percent or error
    EMSG_DEV_VERSION_CHECK = 5125,           // param1: result (above 0: a newer firmware)
    EMSG_DEV_SEARCH_DEVICES = 5126,          // param1: count or error; pData: SDevSearchInfo[]
    EMSG_DEV_SET_WIFI_CFG = 5127,            // param1: result; pData: the SDevSearchInfo of the device
    EMSG_DEV_GET_CONFIG_JSON = 5128,         // param1: result; str: the name; pData: the JSON text
    EMSG_DEV_SET_CONFIG_JSON = 5129,         // param1: result; str: the name
    EMSG_DEV_CMD_EN = 5131,                  // param1: result; pData: the answer's JSON text

    // ---- recording downloads (TESK_DevDownloadBy*) ----
    EMSG_ON_FILE_DOWNLOAD = 5116,            // start: param1 the device's result
    EMSG_ON_FILE_DLD_COMPLETE = 5117,        // finished: param1 0 or an error
    EMSG_ON_FILE_DLD_POS = 5118,             // progress: param1 total, param2 done; str: path
    EMSG_STOP = 5530,                        // a download was stopped

    // ---- players (TESK_Media*) ----
    EMSG_SET_PLAY_SPEED = 5500,              // param1: result; param2: the speed level
    // Start: param1 result; param3 the stream's kind; str: "length=..;beginTime=..;endTime=..".
    EMSG_START_PLAY = 5501,
    EMSG_CLOSE_SOURCE = 5502,                   // param1: result
    EMSG_PAUSE_PLAY = 5503,                  // param1: the state after it: 1 playing, 2 paused; or an error
    EMSG_START_RECORD = 5505,       // param1: result; str: the file path
    EMSG_STOP_RECORD = 5506,        // param1: result or size; str: the file path
    EMSG_SNAP_IMAGE = 5507,             // param1: result; str: the picture path
    EMSG_ON_PLAY_INFO = 5508,                // once a second: param1 0; param2 the play time; str: info
    EMSG_ON_PLAY_END = 5509,                 // the end of the recording or file
    EMSG_SEEK_TIME_ANSWER = 5511,            // param1: result
    EMSG_ON_MEDIA_NOTICE = 5513,     // the device link of a running player was lost
    EMSG_ON_STREAM_RECONNECTED = 5514,  // the link is back and the player's stream asked again
    EMSG_BUFFER_BEGIN = 5516,        // buffering; the picture stands still
    EMSG_BUFFER_END = 5517,          // playing (first picture, or after buffering)
    EMSG_REFRESH_PLAY = 5520,                // param1: result
    // The stream stopped while the device link stayed (a live or record player): param1
    // ETESK_STREAM_LINK_CLOSED, its media link closed (said at once); ETESK_STREAM_SILENT, no
    // media came for more than 4 s while it played. The player asks for the stream again until
    // it comes (5514 then).
    EMSG_ON_NO_DATA = 5523,
    EMSG_ON_YUV_PICTURE = 5524,                 // param1 size, param2 width, param3 height; pData: I420 picture
    EMSG_ON_INFO_FRAME = 5526,           // param1 length, param2 kind, param3 site; pData: the frame
    EMSG_GET_THUMBNAIL = 5527,               // param1: result; str: the picture path
    EMSG_INTEL_PLAY = 5532,                  // param1: result

    // ---- alarm push (MC_*) ----
    EMSG_MC_LinkDev = 6000,                  // param1: result
    EMSG_MC_UnlinkDev = 6001,                // param1: result
    EMSG_MC_SearchAlarmInfo = 6003,          // param1: count or error; pData: the records' texts
    EMSG_MC_SearchAlarmPic = 6004,           // param1: result; str: the stored picture's path
    EMSG_MC_INIT_INFO = 6011,                // param1: result

    // ---- cloud storage (TESK_CloudMedia*) ----
    // param1 result; param2 count; pData: that many 16-byte sections {begin, end (seconds since
    // 1970), kind, stream}, each a signed 32-bit integer.
    EMSG_CD_Media_TimeSect = 6200,
    EMSG_CD_Media_Dates = 6201,              // param1 size or error; param2 days; pData: the days record
};

// What a player's EMSG_ON_NO_DATA says in param1.
enum StreamStop : int { ETESK_STREAM_SILENT = 0, ETESK_STREAM_LINK_CLOSED = 1 };

}  // namespace TeskMsg

// Integer attributes of a player (TESK_GetIntAttr / TESK_SetIntAttr on the player's handle).
enum {
    ETESK_PLAYER_ATTR_DECODER = 1000,        // the player's decoder handle
    ETESK_PLAYER_ATTR_RECEIVER = 1001,       // the receiver id given at creation
    ETESK_DECODER_ATTR_YUV_RECEIVER = 10014, // decoder: send pictures to this receiver as 5524
    ETESK_DECODER_ATTR_DRAW_TO_VIEW = 10015, // decoder: draw into the view again
    ETESK_PLAYER_ATTR_RESUME_PLAN = 10016,   // a record player's resume plan (TESK_GetAttr, TeskResumePlan)
};

// Why a record player's plan waits for a stream.
enum { ETESK_PLAN_PLAYING = 0, ETESK_PLAN_LINK_LOST = 1, ETESK_PLAN_STREAM_STOPPED = 2, ETESK_PLAN_REFUSED = 3 };

// Where and how a record player's playback goes on (read with TESK_GetAttr and
// ETESK_PLAYER_ATTR_RESUME_PLAN): after a lost link or a stream that stopped, and in a player
// that replaces it (TESK_MediaPlayByFileFrom). The one state of the playback's second, pause
// and speed: the screens read it rather than keep their own.
struct TeskResumePlan {
    int32_t second;       // the second it goes on from (since 1970); 0: its span's begin
    int32_t paused;       // 1: it goes on paused
    int32_t speed;        // speed level -3..3
    int32_t seekPending;  // 1: a seek was asked and not answered yet (second is its target)
    int32_t waiting;      // ETESK_PLAN_*: why no stream comes, 0 while it plays
};
