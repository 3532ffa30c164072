/*
 * Plain C entry points that pass each call on to the single CConnectManager, apart from the cache
 * switch and the error text, which are handled here. Init and connect also keep their outcome in
 * g_lastResult, and vv_nat_get_last_error later turns that number into English or Chinese text.
 * One number serves both calls, so a later connect overwrites what init left.
 */
#include "jxnat/vv_nat.h"

#include <cstring>

#include "jxprint/jxprint.h"
#include "nat/ConnectManager.h"

using namespace jxnat;

namespace {
struct ErrText {
  int code;
  const char* en;
  const char* zh;
};
// Keyed by the stored number, not by what connect returned: connect results are stored 100 lower,
// so its -8 is found here as -108.
const ErrText kErrors[] = {
    {-1, "init flag failed!", "初始化标志失败"},
    {-2, "the serveraddr is null!", "服务器地址为空"},
    {-3, "the serveraddr is invalid!", "服务器地址非法"},
    {-4, "the udp port is not 8765!", "端口不是8765"},
    {-5, "get the macaddr failed!", "获取mac地址失败"},
    {-6, "open file failed!", "打开可读写文件失败"},
    {-9, "query the server list time out", "查询服务器列表超时"},
    {-10, "the client uuid is not null", "客户端的uuid不为空"},
    {-12, "the server has no this ID", "服务器上没部署该UUID"},
    {-100, "query wan IP time out!", "查询外网超时"},
    {-101, "the device is offline", "设备不在线"},
    {-102, "wait for the connection request time out!", "等待服务器的连接应答超时"},
    {-103, "wait for the connection response of device time out!", "等待设备反向连接超时"},
    {-104, "the proxy addr is null!", "代理服务器为空"},
    {-105, "the number of connection in the proxy is full !", "代理服务器连接数满了"},
    {-106, "register for the proxy time out!", "注册代理超时"},
    {-107, "handshake by the proxy time out!", "代理握手超时"},
    {-108, "query the server of uuid time out!", "查询uuid所在的服务器超时"},
};

// Needs len of at least 1. strncpy writes no terminator when the text fills the space, hence the
// explicit last byte.
void CopyOut(char* buf, int len, const char* text) {
  strncpy(buf, text, (size_t)len - 1);
  buf[len - 1] = 0;
}
}  // namespace

extern "C" {

int vv_nat_init(const char* serverIp, unsigned short port, const char* uuid, unsigned short localPort,
                const NatCallbacks* callbacks, int clientKind) {
  jxPrintf("libjxnat Version[$Build in:%s, %s]\n", __DATE__, __TIME__);
  int r = CConnectManager::Instance().Init(serverIp, port, uuid, localPort, callbacks, clientKind);
  g_lastResult.store(r);
  return r;
}

int vv_nat_uninit(void) { return CConnectManager::Instance().UnInit(); }

int vv_nat_abort_init(int abort) {
  CConnectManager::Instance().AbortInit(abort != 0);
  return 0;
}

int vv_nat_connect(const char* destUuid, int) {
  int r = CConnectManager::Instance().Connect(destUuid);
  // Any positive result is stored as 1; the rest move down by 100 to stay apart from init's codes,
  // so 0 becomes -100 and -1 becomes -101. The caller still gets the unshifted value.
  g_lastResult.store(r > 0 ? 1 : r - 100);
  return r;
}

int vv_nat_close(int id) { return CConnectManager::Instance().Close(id); }

int vv_nat_safe_send(int id, const void* data, int length, int start, int end) {
  return CConnectManager::Instance().SafeSend(id, data, length, start, end);
}

int vv_nat_get_connect_type(int id, int* limits7) { return CConnectManager::Instance().GetConnectType(id, limits7); }

int vv_nat_get_server_status(void) { return CConnectManager::Instance().GetServerStatus(); }

int vv_nat_get_uuids_info(int timeoutSec, NatUuidQuery* query, void (*callback)(const char*, int, int), int user) {
  return CConnectManager::Instance().GetUuidsInfo(timeoutSec, query, callback, user);
}

int vv_nat_set_uuids_register_info(const NatUuidRegister* info) {
  return CConnectManager::Instance().SetUuidsRegisterInfo(info);
}

int vv_nat_set_cache_enable(int enable) {
  // CPeerConnect::CacheFlags compares this with exactly 1, so a value such as 2 counts as off
  // there.
  g_is_cache_enable.store(enable);
  jxPrintf("=========g_is_cache_enable[%d]===========\n", enable);
  return 0;
}

int vv_nat_set_slice_size(int size) {
  CConnectManager::Instance().SetSliceSize(size);
  return 0;
}

int vv_nat_set_option(int option) {
  CConnectManager::Instance().SetOption(option);
  return 0;
}

int vv_nat_set_flag(int flag) {
  CConnectManager::Instance().SetFlag(flag);
  return 0;
}

int vv_nat_get_last_error(char* buffer, int length, int language) {
  int last = g_lastResult.load();
  // Without a usable buffer the bare code is still returned, which lets a caller ask for the
  // number alone.
  if (!buffer || length <= 0) return last;
  // Here 0 means the buffer was too short, not the last result. The hint itself is cut to fit: a
  // length of 10 gives "size must".
  if (length < 32) {
    CopyOut(buffer, length, "size must more than 32 BYTE!");
    return 0;
  }
  if (last > 0) {
    CopyOut(buffer, length, "everything is ok!");
    return 1;
  }
  // A code without an entry leaves the buffer as it was, so callers should go by the returned
  // number.
  for (const auto& e : kErrors) {
    if (e.code == last) {
      CopyOut(buffer, length, language == 0 ? e.en : e.zh);
      break;
    }
  }
  return last;
}

}  // extern "C"
