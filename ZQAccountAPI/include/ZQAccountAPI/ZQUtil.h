#pragma once
#include <string>
#include "base/SZString.h"

class CHttpProtocol;

namespace ZQAccountAPI {

// Error codes of this library beyond those of the HTTP exchange and the servers' tables.
enum {
    EZQ_NULL_ARG = -1,
    EZQ_CODE_MISSING = -2,            // a grant ended without the wanted code
    EZQ_NO_COOKIE = -66001,           // the video-square login reply lacks its two cookies
    EZQ_FILE_NOT_ALLOWED = -66002,    // a file to upload lies outside the media folders
    EZQ_ITEM_FIELD_TOO_LONG = -213690,  // a list item's user or password exceeds its field
};

// Percent-encodes every byte but letters, digits, "@", ".", "-" and "_" (upper-case hex).
std::string UrlEncode(const char* text);
// Decodes %XX sequences; other bytes (and broken escapes) stay as they are.
std::string UrlDecode(const char* text);
// A path field: like UrlEncode, but an existing %XX escape is kept, so a text the caller
// already encoded comes out unchanged.
std::string EncodePathField(const char* text);
// Exactly 16 characters of 0-9 and a-f.
bool IsSerialNumber(const char* id);

// Where a named service of the address table is reached.
struct SServiceAddr {
    std::string host;
    int port = 0;
    bool tls = false;
    std::string scheme;  // "http" or "https"
};
// Host and port from the address table (default host from the settings key, default port
// 443 for https and defaultHttpPort otherwise) and the service's scheme.
SServiceAddr ResolveService(const char* name, const char* hostSettingKey, int defaultHttpPort);
// The scheme of a service alone (as the address table gives it).
bool ServiceUsesTls(const char* name);

// One blocking exchange on a 4096000-byte talker, over TLS when tls is set.
int Exchange(CHttpProtocol* request, bool tls, int timeoutMs);
// The reply body decoded from Base64 into out; false when it decodes to nothing.
bool DecodeBase64Reply(const char* body, std::string& out);

}  // namespace ZQAccountAPI
