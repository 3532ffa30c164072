#pragma once
// The alarm push service's "AlarmCenter" protocol: subscribe, unsubscribe, query and delete,
// one blocking exchange each. The records the alarm-push entry points carry are public
// (MCRecords.h).
#include <cstdint>
#include <string>
#include <vector>
#include "base/SZString.h"

#include "ZQAccountAPI/MCRecords.h"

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
