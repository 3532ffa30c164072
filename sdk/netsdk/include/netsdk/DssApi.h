#pragma once
// The cloud-media playback calls the cloud-media channel needs. The playback lives in the
// cloud services, which build on this library, so they install this table at start-up
// (SetDssApi); until then a cloud-media start fails with ENET_CONNECT_FAILED.
#include <cstdint>

namespace MNetSDK {

// Start record of a cloud-media playback (240 bytes, the cloud services' own layout; they
// take it as it is).
struct SDssStartParam {
    char hlsDomain[64];
    int32_t hlsPort;
    char serial[64];
    char authCode[64];  // the control record's text (the device's cloud-media code)
    int32_t channel;
    int32_t stream;
    int32_t reserved;
    int32_t hParent;    // receiver of the connection result
    int32_t resultId;   // 20011
    int32_t hData;      // receiver of the pieces
    int32_t dataId1;    // 101
    int32_t dataId2;    // 102
    int32_t seq;
    int32_t level;       // the control record's Extra1 (-1: none)
    int32_t levelStream; // its Extra2: the stream that carries the level
};
static_assert(sizeof(SDssStartParam) == 240, "start record layout");

// A playing stream that the cloud refused (403: the device's key changed on the cloud) ends
// with one message of the first data id without a piece, param1 this code (the SDK's
// EE_CLOUD_REFUSED). Nothing more is fetched until the playback is started again.
constexpr int DSS_END_REFUSED = -99966;
// The cloud-media channel's answer to a start whose playlist the cloud refused (403); the
// device session reports it as DSS_END_REFUSED, the same refusal as one while playing.
constexpr int DSS_START_REFUSED = 35;

struct SDssApi {
    // The new playback's handle, or 0 / a negative value when none was made.
    int (*start)(int hParent, const SDssStartParam* rec);
    int (*stop)(int handle);
    int (*pause)(int handle, int pause);
    int (*control)(int handle, int flag);
    // Host name (NUL-terminated, at most size - 1 characters) and port of the HLS service.
    void (*hlsService)(char* host, int size, int* port);
};

// Installs the table (copied); null removes it.
void SetDssApi(const SDssApi* api);
// The installed table; false when none is installed.
bool GetDssApi(SDssApi& out);

} // namespace MNetSDK
