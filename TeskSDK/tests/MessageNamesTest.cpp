// The public names of the message ids (TeskMessages.h) are the SDK's own: each name the SDK's
// tables also define must carry the same number, so an answer named in the application is
// the answer the SDK sends. Checked when this file compiles.
#include <gtest/gtest.h>

#include <set>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/CMpsClientV2.h"
#include "ZQAccountAPI/CNetDirectory.h"
#include "device/DeviceDefs.h"
#include "media/CDecoder.h"
#include "player/PlayerDefs.h"
#include "wificonfig/CConfigAPDev.h"

// The SDK's tables sit in the global namespace and in the layers' own.
using namespace TESKSDK_LIB;
using namespace ZQAccountAPI;
// Compared as numbers: the two names belong to different enumerations by design.
#define PIN(name) \
    static_assert(static_cast<long long>(TeskMsg::name) == static_cast<long long>(name), #name " differs from the SDK's")
// These two stay outside PIN because PIN pastes one name on both sides, while here the public
// names carry an ETESK_ prefix and the SDK's do not. Both pairs share one assertion, so its
// message does not tell which of them moved. The casts to int keep the comparison between plain
// numbers and not between two enumeration types.
static_assert((int)TeskMsg::ETESK_STREAM_LINK_CLOSED == (int)ESTREAM_LINK_CLOSED &&
                  (int)TeskMsg::ETESK_STREAM_SILENT == (int)ESTREAM_SILENT,
              "a player's stream-stop words differ from the SDK's");
// Each pin looks the name up twice: once inside TeskMsg, and once unqualified, through the global
// namespace and the two using directives above. A name the SDK's tables drop or rename therefore
// stops the build as an undeclared identifier, before any numbers are compared.
PIN(EMSG_SYS_GET_DEV_INFO_BY_USER);
PIN(EMSG_SYS_USER_REGISTER);
PIN(EMSG_SYS_PSW_CHANGE);
PIN(EMSG_SYS_ADD_DEVICE);
PIN(EMSG_SYS_CHANGEDEVINFO);
PIN(EMSG_SYS_DELETE_DEV);
PIN(EMSG_SYS_GET_DEV_STATE);
PIN(EMSG_SYS_LOCAL_IMPORT);
PIN(EMSG_ON_SYS_GET_DEV_STATE);
PIN(EMSG_APCONFIG_RESULT);
PIN(EMSG_DEV_START_TALK);
PIN(EMSG_DEV_STOP_TALK);
PIN(EMSG_DEV_START_UPGRADE);
PIN(EMSG_DEV_ON_UPGRADE_PROGRESS);
PIN(EMSG_DEV_VERSION_CHECK);
PIN(EMSG_DEV_SEARCH_DEVICES);
PIN(EMSG_DEV_SET_WIFI_CFG);
// An id without a pin, such as EMSG_DEV_GET_CONFIG_JSON, is covered only by the distinctness test
// below, which compares public ids with each other and not with the SDK's.
PIN(EMSG_DEV_SET_CONFIG_JSON);
PIN(EMSG_SET_PLAY_SPEED);
PIN(EMSG_START_PLAY);
PIN(EMSG_CLOSE_SOURCE);
PIN(EMSG_PAUSE_PLAY);
PIN(EMSG_START_RECORD);
PIN(EMSG_STOP_RECORD);
PIN(EMSG_SNAP_IMAGE);
PIN(EMSG_ON_PLAY_INFO);
PIN(EMSG_ON_PLAY_END);
PIN(EMSG_SEEK_TIME_ANSWER);
PIN(EMSG_ON_MEDIA_NOTICE);
PIN(EMSG_BUFFER_BEGIN);
PIN(EMSG_BUFFER_END);
PIN(EMSG_REFRESH_PLAY);
PIN(EMSG_ON_YUV_PICTURE);
PIN(EMSG_ON_INFO_FRAME);
PIN(EMSG_GET_THUMBNAIL);
PIN(EMSG_INTEL_PLAY);
PIN(EMSG_MC_LinkDev);
PIN(EMSG_MC_UnlinkDev);
PIN(EMSG_MC_SearchAlarmInfo);
PIN(EMSG_MC_SearchAlarmPic);
PIN(EMSG_MC_INIT_INFO);
PIN(EMSG_CD_Media_TimeSect);
// New pins belong above this point, since the macro is undefined right after.
PIN(EMSG_CD_Media_Dates);
#undef PIN

// The pins let two different names share a number as long as both tables agree on it; this test
// rules that out. A receiver that picks answers by id alone, as Receiver::Of does, could not tell
// two such messages apart.
TEST(MessageNames, EveryPublicIdIsDistinct) {
    // The list is kept by hand: an id added to TeskMsg is not checked until it is also entered
    // here, and entering one name twice fails the test as well.
    const int ids[] = {
        TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER,
        TeskMsg::EMSG_SYS_USER_REGISTER,
        TeskMsg::EMSG_SYS_PSW_CHANGE,
        TeskMsg::EMSG_SYS_ADD_DEVICE,
        TeskMsg::EMSG_SYS_CHANGEDEVINFO,
        TeskMsg::EMSG_SYS_DELETE_DEV,
        TeskMsg::EMSG_SYS_GET_DEV_STATE,
        TeskMsg::EMSG_SYS_SEND_PHONE_CODE,
        TeskMsg::EMSG_SYS_USER_REGISTER_BY_PHONE,
        TeskMsg::EMSG_SYS_EDIT_PWD_ZQ,
        TeskMsg::EMSG_SYS_FORGET_PWD_ZQ,
        TeskMsg::EMSG_SYS_REST_PWD_CHECK_ZQ,
        TeskMsg::EMSG_SYS_RESET_PWD_ZQ,
        TeskMsg::EMSG_SYS_SEND_EMAIL_CODE,
        TeskMsg::EMSG_SYS_REGISTE_BY_EMAIL,
        TeskMsg::EMSG_SYS_SEND_EMAIL_FOR_CODE,
        TeskMsg::EMSG_SYS_CHECK_CODE_FOR_EMAIL,
        TeskMsg::EMSG_SYS_PSW_CHANGE_BY_EMAIL,
        TeskMsg::EMSG_SYS_CHECK_USER_NAME,
        TeskMsg::EMSG_SYS_GET_USER_INFO,
        TeskMsg::EMSG_SYS_SEND_BINDING_PHONE_CODE,
        TeskMsg::EMSG_SYS_BINDING_PHONE,
        TeskMsg::EMSG_SYS_SEND_BINDING_EMAIL_CODE,
        TeskMsg::EMSG_SYS_BINDING_EMAIL,
        TeskMsg::EMSG_SYS_REGISTER_USER_EXTEND,
        TeskMsg::EMSG_SYS_LOCAL_IMPORT,
        TeskMsg::EMSG_SYS_WX_LOGIN,
        TeskMsg::EMSG_ON_SYS_GET_DEV_STATE,
        TeskMsg::EMSG_DEV_GET_CHN_NAME,
        TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME,
        TeskMsg::EMSG_DEV_FIND_FILE,
        TeskMsg::EMSG_DEV_DISCONNECT,
        TeskMsg::EMSG_DEV_PTZ_CONTROL,
        TeskMsg::EMSG_APCONFIG_RESULT,
        TeskMsg::EMSG_DEV_GET_ATTR,
        TeskMsg::EMSG_DEV_START_TALK,
        TeskMsg::EMSG_DEV_SEND_MEDIA_DATA,
        TeskMsg::EMSG_DEV_STOP_TALK,
        TeskMsg::EMSG_DEV_START_UPGRADE,
        TeskMsg::EMSG_DEV_ON_UPGRADE_PROGRESS,
        TeskMsg::EMSG_DEV_VERSION_CHECK,
        TeskMsg::EMSG_DEV_SEARCH_DEVICES,
        TeskMsg::EMSG_DEV_SET_WIFI_CFG,
        TeskMsg::EMSG_DEV_GET_CONFIG_JSON,
        TeskMsg::EMSG_DEV_SET_CONFIG_JSON,
        TeskMsg::EMSG_DEV_CMD_EN,
        TeskMsg::EMSG_ON_FILE_DOWNLOAD,
        TeskMsg::EMSG_ON_FILE_DLD_COMPLETE,
        TeskMsg::EMSG_ON_FILE_DLD_POS,
        TeskMsg::EMSG_STOP,
        TeskMsg::EMSG_SET_PLAY_SPEED,
        TeskMsg::EMSG_START_PLAY,
        TeskMsg::EMSG_CLOSE_SOURCE,
        TeskMsg::EMSG_PAUSE_PLAY,
        TeskMsg::EMSG_START_RECORD,
        TeskMsg::EMSG_STOP_RECORD,
        TeskMsg::EMSG_SNAP_IMAGE,
        TeskMsg::EMSG_ON_PLAY_INFO,
        TeskMsg::EMSG_ON_PLAY_END,
        TeskMsg::EMSG_SEEK_TIME_ANSWER,
        TeskMsg::EMSG_ON_MEDIA_NOTICE,
        TeskMsg::EMSG_BUFFER_BEGIN,
        TeskMsg::EMSG_BUFFER_END,
        TeskMsg::EMSG_REFRESH_PLAY,
        TeskMsg::EMSG_ON_YUV_PICTURE,
        TeskMsg::EMSG_ON_INFO_FRAME,
        TeskMsg::EMSG_GET_THUMBNAIL,
        TeskMsg::EMSG_INTEL_PLAY,
        TeskMsg::EMSG_MC_LinkDev,
        TeskMsg::EMSG_MC_UnlinkDev,
        TeskMsg::EMSG_MC_SearchAlarmInfo,
        TeskMsg::EMSG_MC_SearchAlarmPic,
        TeskMsg::EMSG_MC_INIT_INFO,
        TeskMsg::EMSG_CD_Media_TimeSect,
        TeskMsg::EMSG_CD_Media_Dates,
    };
    std::set<int> seen;
    // insert() returns false in second when the number is already in the set. With the numbers 7,
    // 9, 7 the third insert fails and prints "7 has two names"; the names themselves must be
    // looked up by that number. EXPECT rather than ASSERT lets the loop go on and report later
    // clashes too.
    for (int id : ids) EXPECT_TRUE(seen.insert(id).second) << id << " has two names";
}

// The checks are made by the compiler, so a changed size breaks the build and the test merely
// passes at run time.
TEST(MessageNames, PublicRecordsKeepTheSdkLayouts) {
    // Only the total size is held: swapping two members of equal size, or a new one that fits into
    // padding, goes unnoticed. As 300 and 244 are not multiples of 8, an unpacked record with an
    // 8-byte aligned member could not have these sizes.
    static_assert(sizeof(SDBDeviceInfo) == 300 && sizeof(SDevSearchInfo) == 244);
    static_assert(sizeof(H264_DVR_FINDINFO) == 104 && sizeof(H264_DVR_FILE_DATA) == 200);
    // The caller allocates and fills this record and passes its address to TESK_Init, so both
    // sides must agree on its size.
    static_assert(sizeof(SInitParam) == 100);
    SUCCEED();
}
