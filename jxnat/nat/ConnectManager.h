// The process-wide manager behind the vv_nat_ functions: server list, own uuid,
// connection table, address cache and, in device mode, registration with the server.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jxnat/vv_nat.h"
#include "jxsocket/UdpSender.h"
#include "nat/PeerConnect.h"
#include "support/CMutex.h"
#include "support/CThread.h"

namespace jxnat {

class CConnectManager : public CThread {
 public:
  static CConnectManager& Instance();

  int Init(const char* serverIp, uint16_t port, const char* uuid, uint16_t localPort,
           const NatCallbacks* cbs, int clientKind);
  int UnInit();
  // On: a running Init ends at once (-9, as without an answer) and new ones fail; off again
  // before the next start.
  void AbortInit(bool on) { m_abortInit.store(on); }
  int Connect(const char* destUuid);
  int Close(int id);
  int SafeSend(int id, const void* data, int len, int start, int end);
  int GetConnectType(int id, int* limits7);
  int GetServerStatus();
  int GetUuidsInfo(int timeoutSec, NatUuidQuery* q, void (*cb)(const char*, int, int), int user);
  int SetUuidsRegisterInfo(const NatUuidRegister* info);
  void SetSliceSize(int size) { m_sliceSize.store(size < 50 ? 50 : size > 1440 ? 1440 : size); }
  void SetOption(int v) { m_option.store(v); }
  void SetFlag(int v) { m_flag.store(v); }

  std::shared_ptr<CPeerConnect> Find(int id);
  int NatType() const { return m_natType.load(); }
  const std::string& OwnUuid() const { return m_ownUuid; }
  int ConnectionCount();
  bool GetCachedAddr(const std::string& uuid, NatServerAddr* out);
  // Enters a connection in the table (also used by tests that drive one by hand).
  void AddConnection(const std::shared_ptr<CPeerConnect>& c);

  void ThreadProc() override;

  static int GetRanduuid(char* buf, int size, int kind);
  // -1 no answer; otherwise the number of servers kept.
  static int FetchServerList(const char* serverIp, std::vector<std::string>* list);
  static int NatTypeTest(const char* serverIp, const std::vector<std::string>& list);

 private:
  CConnectManager();
  int GetUUIDSvrAddr(const std::string& uuid, NatServerAddr* out);
  void RemoveCachedAddr(const std::string& uuid);
  void PutCachedAddr(const std::string& uuid, const NatServerAddr& a);
  void Maintenance();
  void RegistrationTurn();
  void HandleConnectReq(const uint8_t* p, int n);
  std::shared_ptr<CPeerConnect> MakeConnection(int type, const char* serverIp, int serverPort);

  std::string m_serverIp;
  sockaddr_in m_serverAddr{};
  uint16_t m_serverPort = 8765;
  std::string m_ownUuid;
  uint16_t m_localPort = 0;
  NatCallbacks m_cbs{};
  std::atomic<int> m_option{0};
  std::unique_ptr<UdpSender> m_sock;
  int m_regState = 4;
  int m_regCounter = 0;
  CMutex m_tableLock{true};
  std::map<int, std::shared_ptr<CPeerConnect>> m_table;
  std::atomic<int> m_initFlag{0};
  // Set while the owner shuts down: a start in progress gives up at its next step.
  std::atomic<bool> m_abortInit{false};
  std::atomic<int> m_serverStatus{0};
  uint64_t m_regTime = 0;
  int m_regFailures = 0;
  std::atomic<int> m_sliceSize{1400};
  std::atomic<int> m_natType{-1};
  std::atomic<int> m_flag{0};
  std::atomic<int> m_nextId{100};
  std::mutex m_connectLock;
  CMutex m_cacheLock{true};
  std::vector<std::string> m_serverList;
  std::map<std::string, NatServerAddr> m_cache;
  std::atomic<int> m_rekeyTurns{0};
  uint64_t m_turn = 0;
};

extern std::atomic<int> g_lastResult;

}  // namespace jxnat
