#pragma once
// The alarm push service's "AlarmCenter" protocol: subscribe, unsubscribe, query and delete,
// one blocking exchange each, and the records the alarm-push entry points carry.
#include <cstdint>
#include <string>
#include <vector>
#include "base/SZString.h"

#pragma pack(push, 4)
// Push init record (328 bytes).
struct SMCInitInfo {
    char userName[64];
    char pwd[64];
    char token[128];
    int32_t lan;        // 1 English, other Chinese
    int32_t appTypeId;
    char szAppType[64];  // bundle identifier
};
struct SMCSystemTime {
    int32_t year, month, day, wday, hour, minute, second, isdst;
};
// Alarm query record (212 bytes).
struct SMCSearchAlarmInfo {
    char uuid[100];
    SMCSystemTime startTime;
    SMCSystemTime endTime;
    int32_t channel;
    int32_t reserved0;
    int32_t number;
    int32_t index;
    char reserved[32];
};
// Alarm picture record (104 bytes).
struct SMCAlarmPicInfo {
    char uuid[64];
    uint64_t uId;
    char picSize[32];
};
#pragma pack(pop)
static_assert(sizeof(SMCInitInfo) == 328, "init record");
static_assert(sizeof(SMCSearchAlarmInfo) == 212, "query record");
static_assert(sizeof(SMCAlarmPicInfo) == 104, "picture record");

namespace ZQAccountAPI {

enum {
    EMC_NO_PMS_CODE = -201121,
    EMC_AUTHCODE_REFUSED = -221201,
    EMC_SUBSCRIBE_400 = -221400,
};

enum EAlarmRequest { ALARM_SUBSCRIBE, ALARM_UNSUBSCRIBE, ALARM_QUERY, ALARM_DELETE };

// Result of a reply body for a request kind: 0 for ErrorNum 200, -221201 for "check authcode
// failed", the kind's error band otherwise; a missing, non-positive or unparsable ErrorNum
// gives -100000 (never a value that reads as success).
int AlarmResult(EAlarmRequest kind, const char* body, SZString* errorString);
// The AlarmCenter JSON document of a request (formatted).
std::string BuildAlarmRequest(const char* messageType, const std::vector<std::pair<std::string, std::string>>& body,
                              const std::vector<std::string>* alarmIds);
// A query reply into alarm texts (formatted JSON each, in "AlarmArray" order) and the total.
int ConvertAlarmQueryReply(const char* body, const char* pmsCode, const char* serial, const char* picHost,
                           int picPort, int& total, std::vector<std::string>& texts);

int AS_AlarmSubscribe(const char* server, int port, const char* serial, const char* authCode, const char* token,
                      const char* appType, const char* appLanguage, const char* devName, const char* voiceList,
                      SZString& reply);
int AS_AlarmUnSubscribe(const char* server, int port, const char* serial, const char* authCode, const char* token,
                        SZString& reply);
int AS_AlarmSearchInfo_Cloud(const char* server, int port, const char* serial, const char* authCode, int offset,
                             int number, const char* picHost, int picPort, int& total,
                             std::vector<std::string>& texts);
int AS_AlarmDelete(const char* server, int port, const char* serial, const char* authCode, const char* idList,
                   SZString& errorString);

}  // namespace ZQAccountAPI
