#pragma once

// Message ids a player exchanges with its receiver, source, decode scheduler and draw object.
namespace TESKSDK_LIB {

enum EPlayerMsg {
    EMSG_PLAYER_CHECK = 2,
    EMSG_PLAYER_END_OF_LIFE = 2002,
    EMSG_REAL_PLAY = 4002,
    EMSG_STOP_REAL_PLAY = 4003,
    EMSG_PAUSE_REAL_PLAY = 4004,
    EMSG_NET_FILE_PLAY = 4006,
    EMSG_STOP_NET_FILE_PLAY = 4008,
    EMSG_DEC_START = 4011,
    EMSG_DEC_STOP = 4012,
    EMSG_DRAW_START = 4013,
    EMSG_DRAW_STOP = 4014,
    EMSG_DRAW_STATE = 4016,
    EMSG_SOURCE_OPEN = 4017,
    EMSG_SOURCE_CLOSED = 4018,
    EMSG_TRANSFER_STATE = 4020,
    EMSG_START_RESULT = 4022,
    EMSG_SOURCE_STOPPED = 4023,
    EMSG_SET_SEQUENCE = 4037,
    EMSG_PAUSE_TRANSFER = 4045,
    EMSG_SET_PLAY_POS = 4048,
    EMSG_SEEK_POS_RESULT = 4049,
    EMSG_SET_PLAY_TIME = 4050,
    EMSG_SEEK_TIME_RESULT = 4051,
    EMSG_DEC_INTEL_MODE = 4105,
    EMSG_DEC_BUF_PROFILE = 4093,
    EMSG_DEV_START_TALK = 5111,
    EMSG_DEV_STOP_TALK = 5113,
    EMSG_DEV_SET_CONFIG_JSON = 5129,
    EMSG_PLAY_SPEED = 5500,
    EMSG_START_PLAY = 5501,
    EMSG_CLOSE_SOURCE = 5502,
    EMSG_PLAYER_PAUSE = 5503,
    EMSG_DATA_SOURCE_GONE = 5504,
    EMSG_RECORD_START = 5505,
    EMSG_RECORD_STOP = 5506,
    EMSG_SNAPSHOT = 5507,
    EMSG_PLAY_INFO = 5508,
    EMSG_PLAY_END = 5509,
    EMSG_SEEK_POS_ANSWER = 5510,
    EMSG_SEEK_TIME_ANSWER = 5511,
    EMSG_SOUND = 5512,
    EMSG_MEDIA_NOTICE = 5513,
    EMSG_STREAM_RECONNECTED = 5514,
    EMSG_BUFFER_BEGIN = 5516,
    EMSG_BUFFER_END = 5517,
    EMSG_REFRESH = 5520,
    EMSG_BUFFER_QUERY = 5521,
    EMSG_SOURCE_REQUEST = 5522,
    EMSG_NO_DATA = 5523,
    EMSG_YUV_PICTURE = 5524,
    EMSG_THUMBNAIL = 5527,
    EMSG_INTEL_PLAY = 5532,
};

enum EPlayerAttr {
    EPA_DECODER = 1000,
    EPA_RECEIVER = 1001,
    EPA_CHANNEL = 10001,
    EPA_STREAM_TYPE = 10005,
    EPA_START_OPTION1 = 10006,
    EPA_START_OPTION2 = 10007,
    EPA_VIDEO_SIZE = 10008,
    EPA_PLAY_TIMES = 10011,
    EPA_PCM_SOUND = 10012,
    EPA_PICTURE_TIME = 10013,
    EPA_YUV_RECEIVER = 10014,
    EPA_DRAW_OUTPUT = 10015,
    // A record player's resume plan: five 32-bit words {second, paused, speed, seek pending,
    // waiting} (CNetFilePlayer::SResumePlan).
    EPA_RESUME_PLAN = 10016,
    EPA_DEC_PAUSED = 101,
};

enum EPlayState { EPLAY_STOPPED = 0, EPLAY_PLAYING = 1, EPLAY_PAUSED = 2 };

// What a player's 5523 to its receiver says: no media came for a while though it played, or the
// stream's media link closed while the device link stayed; either way it asks for the stream
// again until it comes (5514 then).
enum EStreamStop { ESTREAM_SILENT = 0, ESTREAM_LINK_CLOSED = 1 };

// A seek whose target lies beyond the end of what can be played.
constexpr int EPLAYER_SEEK_BEYOND_END = -99999;
// The player's source handle is gone: the start counts as refused.
constexpr int EPLAYER_NO_SOURCE = -99999;

} // namespace TESKSDK_LIB
