#pragma once
#include "base/SZString.h"
#include "cloud/CHttpProtocol.h"

// Request builders of the cloud web-service families. Each returns a new CHttpProtocol with
// no reference taken (the caller adds the first one) and, where it has them, fills time and
// token with MakeRequestToken.
CHttpProtocol* NewAppRequest(const char* host, int port);
CHttpProtocol* NewAppActionRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewWebGetRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewWebPostRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewCssSigRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewCssListRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewPlainGetRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewDevListRequest(const char* host, int port, SZString& time, SZString& token);
CHttpProtocol* NewAlarmCenterRequest(const char* host, int port, SZString& time, SZString& token);

// time: seconds since the epoch in decimal; token: MD5 hex of the client key followed by a
// 12-character slice of the MD5 hex of time.
void MakeRequestToken(SZString& time, SZString& token);

// Top-level member name of the JSON object in text: 0 with its value (a string as is,
// anything else as compact JSON; empty when longer than 41961 characters), -1 when the text
// is not a JSON object or has no such member (value untouched).
int GetJsonValue(const char* text, const char* name, SZString& value);
