/*
 * Reaches the vv_nat library through a table of function pointers, so that another table can take
 * its place. Nat gives the table in force; SetNatApi swaps it atomically, and null brings back the
 * default.
 */
#include "netsdk/NatApi.h"
#include <atomic>

namespace MNetSDK {

NatApi DefaultNatApi() {
    NatApi a;
    a.init = &vv_nat_init;
    a.uninit = &vv_nat_uninit;
    a.connect = &vv_nat_connect;
    a.close = &vv_nat_close;
    a.safeSend = &vv_nat_safe_send;
    a.getConnectType = &vv_nat_get_connect_type;
    a.getServerStatus = &vv_nat_get_server_status;
    a.getUuidsInfo = &vv_nat_get_uuids_info;
    a.setCacheEnable = &vv_nat_set_cache_enable;
    a.setSliceSize = &vv_nat_set_slice_size;
    a.setOption = &vv_nat_set_option;
    a.setFlag = &vv_nat_set_flag;
    a.getLastError = &vv_nat_get_last_error;
    a.abortInit = &vv_nat_abort_init;
    return a;
}

namespace {
const NatApi g_default = DefaultNatApi();
std::atomic<const NatApi*> g_api{&g_default};
} // namespace

const NatApi& Nat() { return *g_api.load(); }
// Just the pointer is stored, so the caller's table must stay alive while it is in force.
void SetNatApi(const NatApi* api) { g_api = api ? api : &g_default; }

} // namespace MNetSDK
