#pragma once
#include "jxnat/vv_nat.h"

namespace MNetSDK {

// The NAT library's entry points the P2P link and server use. Tests script them; the default
// table calls the library.
struct NatApi {
    int (*init)(const char* ip, unsigned short port, const char* uuid, unsigned short localPort,
                const NatCallbacks* cb, int clientKind);
    int (*uninit)();
    int (*connect)(const char* uuid, int unused);
    int (*close)(int id);
    int (*safeSend)(int id, const void* data, int len, int start, int end);
    int (*getConnectType)(int id, int* out);
    int (*getServerStatus)();
    int (*getUuidsInfo)(int timeoutSec, NatUuidQuery* q, void (*cb)(const char*, int, int), int user);
    int (*setCacheEnable)(int);
    int (*setSliceSize)(int);
    int (*setOption)(int);
    int (*setFlag)(int);
    int (*getLastError)(char* buf, int len, int language);
    // Non-zero ends a running init at once (shut-down); optional in scripted tables.
    int (*abortInit)(int abort) = nullptr;
};

const NatApi& Nat();
// Replaces the table (null: the library again).
void SetNatApi(const NatApi* api);
NatApi DefaultNatApi();

} // namespace MNetSDK
