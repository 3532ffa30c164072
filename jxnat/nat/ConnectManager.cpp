/*
 * Runs one process-wide NAT manager: Init checks the server address, fetches the server list,
 * classifies the local NAT and starts the manager thread. Without a uuid it acts as a client under
 * a generated one; with a uuid it is a device, which the thread keeps registered and for which it
 * turns forwarded requests into connections. Connect works the other way, from address lookup to a
 * connection it waits for. Both directions share m_table under m_tableLock, which the thread
 * sweeps and re-keys; looked-up addresses sit in m_cache under m_cacheLock.
 */
#include "nat/ConnectManager.h"

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "jxprint/jxprint.h"
#include "jxsocket/jxsocket.h"
#include "nat/NatMessages.h"
#include "support/JxRandom.h"
#include "support/JxTime.h"

namespace jxnat {

std::atomic<int> g_lastResult{1};

namespace {

std::string AddrIp(const sockaddr_in& a) {
  char t[INET_ADDRSTRLEN];
  JxAddrText(a, t, sizeof t);
  return t;
}
// Compares the sender as text plus host-order port; the request loops use it to skip datagrams
// from other senders.
bool From(const sockaddr_in& a, const std::string& ip, int port) {
  return AddrIp(a) == ip && ntohs(a.sin_port) == port;
}

// Four decimal numbers separated by dots, each 0..255, the first neither 0 nor 255.
bool ValidServerText(const char* s) {
  // val is -1 until a digit arrives, which tells an empty part from a zero. The terminating zero
  // closes the last part just as a dot does, so a trailing dot leaves an empty fifth part and
  // fails. The idx test comes before the store, so parts is not overrun.
  int parts[4];
  int idx = 0, val = -1;
  for (const char* p = s;; ++p) {
    if (*p >= '0' && *p <= '9') {
      val = (val < 0 ? 0 : val) * 10 + (*p - '0');
      if (val > 255) return false;
    } else if (*p == '.' || *p == 0) {
      if (val < 0 || idx >= 4) return false;
      parts[idx++] = val;
      val = -1;
      if (*p == 0) break;
    } else {
      return false;
    }
  }
  return idx == 4 && parts[0] != 0 && parts[0] != 255;
}

uint32_t Random32() { return JxRandom32(); }

}  // namespace

// The shared pointer keeps the connection alive for the caller even if the manager drops it from
// the table meanwhile; an unknown id gives null.
std::shared_ptr<CEventContext> JxFindEventTarget(int id) { return CConnectManager::Instance().Find(id); }

CConnectManager& CConnectManager::Instance() {
  static CConnectManager* inst = new CConnectManager;  // lives for the process
  return *inst;
}

CConnectManager::CConnectManager() : CThread("CNatManager", 10, 0, 0) {}

// The buffer must be exactly 100 bytes. The longest text, with PhoneClient, takes 35 characters,
// because %04u pads each group to four digits: 7 becomes 0007.
int CConnectManager::GetRanduuid(char* buf, int size, int kind) {
  if (!buf || size != 100) return -1;
  const char* name = kind == 1 ? "IEClient" : kind == 2 ? "PhoneClient" : "DevClient";
  // Three random groups: a uuid built from the clock could be guessed by a stranger.
  snprintf(buf, (size_t)size, "!zqnatuuid-%s-%04u%04u%04u", name, (unsigned)(Random32() % 10000),
           (unsigned)(Random32() % 10000), (unsigned)(Random32() % 10000));
  return 0;
}

// Asks for the list every 500 ms and polls for the answer every 100 ms, for at most 6 s or until
// AbortInit(true). The list is replaced only by a valid answer; returns 0 then and -1 otherwise.
int CConnectManager::FetchServerList(const char* serverIp, std::vector<std::string>* list) {
  UdpSender s(0);
  if (!s.IsOk()) {
    jxPrintf("create udpSender failed,exit ...\n");
    JX_WHERE();
    return -1;
  }
  uint8_t req[4];
  PutLe32(req, SEVLIST_REQ);
  uint64_t start = NowMs(), lastSend = 0;
  bool sent = false;
  int result = -1;
  while (NowMs() - start < 6000 && !Instance().m_abortInit.load()) {
    // The sent flag makes the first request go out at once, whatever the clock reads.
    if (!sent || NowMs() - lastSend >= 500) {
      s.SendTo(req, 4, serverIp, kPortServerList);
      lastSend = NowMs();
      sent = true;
    }
    uint8_t buf[2048];
    sockaddr_in from{};
    int n;
    while ((n = s.RecvFrom(buf, sizeof buf, &from)) >= 0) {
      // Length is tested first, since the code and the count take the first 8 bytes.
      if (n < 8 || CodeOf(buf, n) != SEVLIST_RSP || !From(from, serverIp, kPortServerList)) continue;
      int count = (int)GetLe32(buf + 4);
      if (count < 0) count = 0;
      count = std::min(count, 32);
      // Entries are 20 bytes after an 8-byte head: a 48-byte datagram that announces 5 servers
      // yields (48 - 8) / 20 = 2.
      count = std::min(count, (n - 8) / 20);  // never read past the datagram
      list->clear();
      for (int i = 0; i < count; ++i) list->push_back(FieldText(buf + 8 + 20 * i, 20));
      result = 0;
      break;
    }
    // The break above leaves only the receive loop; this one ends the waiting.
    if (result == 0) break;
    SleepMs(100);
  }
  jxPrintf("wait===SEVLIST_RSP result[%d]\n", result);
  return result;
}

// Returns 0 to 3, the index into Init's kNames, or 255 when the test could not be made. It narrows
// down in steps: different public addresses seen by two servers mean 0, an answer from a server
// that was not contacted means 1, an answer from another port of the contacted server means 2, and
// silence means 3. Each waiting phase lasts up to 1.5 s.
int CConnectManager::NatTypeTest(const char* serverIp, const std::vector<std::string>& list) {
  uint64_t t0 = NowMs();
  UdpSender a(0);
  if (!a.IsOk()) return 255;
  std::set<std::string> known(list.begin(), list.end());
  uint8_t req[4];
  PutLe32(req, WANIP_REQ);
  size_t nserv = std::min<size_t>(list.size(), 31);
  // Each request goes out twice because UDP may lose one.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < nserv; ++i) a.SendTo(req, 4, list[i].c_str(), kPortServer);
    SleepMs(10);
  }
  std::vector<std::string> heard;
  std::vector<std::pair<std::string, uint32_t>> answers;
  uint64_t start = NowMs();
  while (answers.size() < 2 && NowMs() - start < 1500 && !Instance().m_abortInit.load()) {
    uint8_t buf[256];
    sockaddr_in from{};
    int n;
    while (answers.size() < 2 && (n = a.RecvFrom(buf, sizeof buf, &from)) >= 0) {
      std::string src = AddrIp(from);
      if (n < 24 || CodeOf(buf, n) != WANIP_RSP || !known.count(src) || ntohs(from.sin_port) != kPortServer)
        continue;
      // One answer per server counts. Two rounds may bring two answers from the same server, and
      // comparing those would hide a NAT that maps each destination differently.
      if (std::find(heard.begin(), heard.end(), src) != heard.end()) continue;
      heard.push_back(src);
      answers.emplace_back(FieldText(buf + 4, 16), GetLe32(buf + 20));
    }
    if (answers.size() < 2) SleepMs(100);
  }
  jxPrintf("NatTypeTest wan phase %u ms\n", (unsigned)(NowMs() - t0));
  if (answers.size() < 2) return 255;
  // Each answer holds the public address and port the server saw for socket a. Port 5000 at one
  // server and 5001 at the other means a new mapping per destination, which is type 0.
  if (answers[0] != answers[1]) return 0;

  // A fresh socket is needed: a has already sent to the listed servers, so its NAT could let their
  // answers in anyway. Socket b sends to serverIp alone.
  UdpSender b(0);
  if (!b.IsOk()) return 255;
  // Code and count take 8 bytes and each server 20, so two servers make a 48-byte request.
  std::vector<uint8_t> cone(8 + 20 * list.size(), 0);
  PutLe32(cone.data(), NATTEST_CONE_REQ);
  PutLe32(cone.data() + 4, (uint32_t)list.size());
  for (size_t i = 0; i < list.size(); ++i) PutText(cone.data() + 8 + 20 * i, 20, list[i].c_str());
  for (int i = 0; i < 3; ++i) {
    b.SendTo(cone.data(), (int)cone.size(), serverIp, kPortNatTest);
    SleepMs(10);
  }
  start = NowMs();
  while (NowMs() - start < 1500 && !Instance().m_abortInit.load()) {
    uint8_t buf[256];
    sockaddr_in from{};
    int n;
    while ((n = b.RecvFrom(buf, sizeof buf, &from)) >= 0) {
      if (n < 4 || CodeOf(buf, n) != NATTEST_CONE_RSP) continue;
      std::string src = AddrIp(from);
      // An answer from serverIp proves nothing here, since b has itself sent to that address.
      if (src == serverIp) {
        jxPrintf("=========BUG1=========[%s][%s]\n", src.c_str(), serverIp);
        continue;
      }
      if (!known.count(src)) continue;
      jxPrintf("NatTypeTest cone phase %u ms\n", (unsigned)(NowMs() - t0));
      return 1;
    }
    SleepMs(100);
  }
  uint8_t port[4];
  PutLe32(port, NATTEST_PORT_REQ);
  for (int i = 0; i < 3; ++i) {
    a.SendTo(port, 4, serverIp, kPortNatTest);
    SleepMs(10);
  }
  start = NowMs();
  while (NowMs() - start < 1500 && !Instance().m_abortInit.load()) {
    uint8_t buf[256];
    sockaddr_in from{};
    int n;
    while ((n = a.RecvFrom(buf, sizeof buf, &from)) >= 0) {
      // The answer must come from kPortNatTest2, not from the port just written to; that is what
      // separates type 2 from type 3.
      if (n >= 4 && CodeOf(buf, n) == NATTEST_PORT_RSP && From(from, serverIp, kPortNatTest2)) {
        jxPrintf("NatTypeTest port phase %u ms\n", (unsigned)(NowMs() - t0));
        return 2;
      }
    }
    SleepMs(100);
  }
  jxPrintf("NatTypeTest done %u ms\n", (unsigned)(NowMs() - t0));
  return 3;
}

// Returns 1 on success. -1 means already running, or a failed socket or thread start; -2 to -4 are
// rejected arguments, -9 no server list or an abort, -10 a uuid given with client kind 1 or 2. It
// blocks through the list fetch and the NAT test, so it can take several seconds.
int CConnectManager::Init(const char* serverIp, uint16_t port, const char* uuid, uint16_t localPort,
                          const NatCallbacks* cbs, int clientKind) {
  jxPrintf("CConnectManager::Init()\n");
  if (m_initFlag.load() == 1) return -1;
  if (!serverIp) return -2;
  if (!ValidServerText(serverIp)) return -3;
  if (port != 8765 && port != 8000) return -4;
  // A previous run of the manager thread must have ended before a new start.
  Stop(true);
  m_serverIp = std::string(serverIp).substr(0, 31);
  // The port argument is only checked against the two accepted values; the address used from here
  // on is built with kPortServer.
  m_serverPort = kPortServer;
  JxMakeAddr(m_serverIp.c_str(), m_serverPort, &m_serverAddr);
  std::vector<std::string> list;
  if (FetchServerList(m_serverIp.c_str(), &list) != 0) {
    jxPrintf("CConnectManager failed =====GetServerList Timeout>>>\n");
    return -9;
  }
  if (list.size() > 32) list.resize(32);
  m_serverList = list;
  // NatTypeTest compares the answers of two servers, so a shorter list cannot give a type and -2
  // is stored.
  if (list.size() < 2) {
    m_natType.store(-2);
    jxPrintf("please check the nat_test server!\n");
  } else {
    int t = NatTypeTest(m_serverIp.c_str(), list);
    m_natType.store(t);
    static const char* kNames[] = {"Symmetric", "Full cone", "Address-Restricted cone",
                                   "Port-Restricted cone"};
    if (t >= 0 && t <= 3) {
      jxPrintf("libjxnat-NAT type:%s\n", kNames[t]);
    } else {
      jxPrintf("please check the nat_test server!\n");
    }
  }
  // An abort cuts the waits in NatTypeTest short, so the type stored above may not have been
  // measured; the start ends here before anything runs on it.
  if (m_abortInit.load()) return -9;
  if (cbs) {
    m_cbs = *cbs;
  } else {
    m_cbs = NatCallbacks{};
  }
  m_localPort = localPort;
  if (!uuid || !*uuid) {
    char buf[100];
    GetRanduuid(buf, sizeof buf, clientKind);
    m_ownUuid = buf;
    // A client does not register, so it counts as online at once; Connect requires this status to
    // be 1.
    m_serverStatus.store(1);
    m_initFlag.store(1);
    jxPrintf("m_initFlag[%d], m_serverStatus[%d]   CConnectManager success\n", 1, 1);
    // State 4 keeps ThreadProc away from RegistrationTurn. The counter must not be 0, or the
    // thread loop would skip its sleep and spin.
    m_regState = 4;
    m_regCounter = 1;
    if (Start() != 1) {
      m_initFlag.store(0);
      return -1;
    }
    return 1;
  }
  if (clientKind == 1 || clientKind == 2) return -10;
  // The limit of 95 characters keeps the registration request within its 128-byte buffer.
  m_ownUuid = std::string(uuid).substr(0, 95);
  m_regState = 1;
  // Counter 0 in state 1 makes the thread's first turn send the registration.
  m_regCounter = 0;
  m_regFailures = 0;
  m_serverStatus.store(0);
  // UnInit leaves m_sock in place, so a later device start reuses the socket and stays on the port
  // it was first bound to.
  if (!m_sock) {
    auto s = std::make_unique<UdpSender>(localPort);
    if (!s->IsOk()) {
      jxPrintf("create udpSender failed,exit ...\n");
      JX_WHERE();
      return -1;
    }
    m_sock = std::move(s);
  }
  if (Start() != 1) return -1;
  m_initFlag.store(1);
  return 1;
}

int CConnectManager::UnInit() {
  if (m_initFlag.load() != 1) return -1;
  // Waits for the manager thread so that a new start never overlaps the old one.
  Stop(true);
  // Cleared only after the thread has ended, since Init refuses to run while the flag is 1.
  m_initFlag.store(0);
  return 0;
}

// The key alone is not trusted, because a connection's id can change while it sits in the table; a
// stale key falls through to the scan. The lock is released on return, and the shared pointer
// keeps the result valid afterwards.
std::shared_ptr<CPeerConnect> CConnectManager::Find(int id) {
  CAutoMutex g(m_tableLock);
  auto it = m_table.find(id);
  if (it != m_table.end() && it->second->GetId() == id) return it->second;
  // A parked and woken connection may not have been re-keyed yet.
  for (auto& kv : m_table)
    if (kv.second->GetId() == id) return kv.second;
  return nullptr;
}

int CConnectManager::ConnectionCount() {
  CAutoMutex g(m_tableLock);
  return (int)m_table.size();
}

void CConnectManager::AddConnection(const std::shared_ptr<CPeerConnect>& c) {
  CAutoMutex g(m_tableLock);
  m_table[c->GetId()] = c;
}

// Entries have no expiry: they stay until removed or overwritten. A null out merely tests for
// presence.
bool CConnectManager::GetCachedAddr(const std::string& uuid, NatServerAddr* out) {
  CAutoMutex g(m_cacheLock);
  auto it = m_cache.find(uuid);
  if (it == m_cache.end()) return false;
  if (out) *out = it->second;
  return true;
}
void CConnectManager::RemoveCachedAddr(const std::string& uuid) {
  CAutoMutex g(m_cacheLock);
  m_cache.erase(uuid);
}
void CConnectManager::PutCachedAddr(const std::string& uuid, const NatServerAddr& a) {
  CAutoMutex g(m_cacheLock);
  m_cache[uuid] = a;
}

// Returns 0 once the server has answered, not only when it knows the uuid: a status other than 1
// is cached and returned as address 0, port 0, type -1. Without a cached entry it blocks for up to
// 5 s, repeating the request every 500 ms.
int CConnectManager::GetUUIDSvrAddr(const std::string& uuid, NatServerAddr* out) {
  if (GetCachedAddr(uuid, out)) return 0;
  UdpSender s(0);
  if (!s.IsOk()) {
    jxPrintf("create udpSender failed,exit ...\n");
    JX_WHERE();
    return -1;
  }
  std::vector<uint8_t> req(4 + uuid.size());
  PutLe32(req.data(), UUIDADDR_REQ);
  memcpy(req.data() + 4, uuid.data(), uuid.size());
  uint64_t start = NowMs(), lastSend = 0;
  bool sent = false;
  while (NowMs() - start < 5000) {
    if (!sent || NowMs() - lastSend >= 500) {
      s.SendTo(req.data(), (int)req.size(), m_serverIp.c_str(), kPortUuidAddr);
      lastSend = NowMs();
      sent = true;
    }
    uint8_t buf[512];
    sockaddr_in from{};
    int n;
    while ((n = s.RecvFrom(buf, sizeof buf, &from)) >= 0) {
      // Fields are read up to byte 140 below, so kUuidAddrRspLen has to cover that much.
      if (n < kUuidAddrRspLen || CodeOf(buf, n) != UUIDADDR_RSP || !From(from, m_serverIp, kPortUuidAddr))
        continue;
      // The server echoes the uuid; an answer about a different one must not be cached under this
      // key.
      if (FieldText(buf + 8, 100) != uuid) continue;
      int status = (int)GetLe32(buf + 4);
      NatServerAddr a{0, 0, -1, 0};
      if (status == 1) {
        sockaddr_in sa;
        JxMakeAddr(FieldText(buf + 108, 20).c_str(), 0, &sa);
        a.ip = sa.sin_addr.s_addr;
        a.port = (int)GetLe32(buf + 128);
        a.natType = (int)GetLe32(buf + 132);
        a.extra = (int)GetLe32(buf + 136);
      } else if (status == -1) {
        jxPrintf("unknown error of check UUID%s...\n", uuid.c_str());
      } else if (status < -3 || status > 1) {
        jxPrintf("please check out the format of uuid ...\n");
      }
      PutCachedAddr(uuid, a);
      if (out) *out = a;
      return 0;
    }
    SleepMs(100);
  }
  jxPrintf("超时===查询设备所在的服务器地址 端口8777\n");
  return -1;
}

std::shared_ptr<CPeerConnect> CConnectManager::MakeConnection(int type, const char* serverIp, int serverPort) {
  auto c = std::make_shared<CPeerConnect>(m_nextId.fetch_add(1), type, serverIp, serverPort, &m_cbs,
                                          m_sliceSize.load());
  // After a connection parks, Maintenance checks the keys on each of its next ten turns instead of
  // every twentieth, so a changed id is soon matched by its key.
  c->SetParkHook([this] { m_rekeyTurns.store(10); });
  return c;
}

// Returns the connection id, or a negative value: -1 not ready or refused, -8 no address answer,
// -100 no outcome within 20 s; a connection that closes early returns its own error. m_connectLock
// is held throughout, so a second caller waits until the first attempt has ended.
int CConnectManager::Connect(const char* destUuid) {
  std::lock_guard<std::mutex> g(m_connectLock);
  if (m_initFlag.load() != 1 || m_serverStatus.load() != 1 || !destUuid) return -1;
  std::string dest(destUuid);
  if (g_is_cache_enable.load() == 1) {
    std::shared_ptr<CPeerConnect> parked;
    {
      CAutoMutex t(m_tableLock);
      for (auto& kv : m_table)
        if (kv.second->GetState() == kStateParked && kv.second->GetDestUuid() == dest) {
          parked = kv.second;
          break;
        }
    }
    if (parked) {
      // Wake runs after the table lock is released, so other table users are not held up. The id
      // is read after it, as it may differ from the one before parking.
      if (parked->Wake() == 0) {
        jxPrintf("=====wakeup success=======>\n");
        return parked->GetId();
      }
      jxPrintf("=====wakeup failed=======>\n");
    }
  }
  NatServerAddr addr;
  if (GetUUIDSvrAddr(dest, &addr) != 0) {
    jxPrintf("GetUUIDSvrAddr failed ==>>dest_uuid[%s]\n", destUuid);
    return -8;
  }
  int mine = m_natType.load(), theirs = addr.natType;
  // Set when one side is symmetric (0) and the other is symmetric or port-restricted (3). A
  // symmetric NAT picks a new port per destination, which such a peer cannot foresee. 0 with 2
  // does not set it, nor do the unknown types -2, -1 and 255.
  bool skip = (mine == 0 && theirs == 0) || (mine == 0 && theirs == 3) || (mine == 3 && theirs == 0);
  in_addr ia;
  ia.s_addr = addr.ip;
  char ipText[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &ia, ipText, sizeof ipText);
  auto c = MakeConnection(0, ipText, addr.port);
  if (c->SetInfo(m_ownUuid.c_str(), destUuid, skip ? 1 : 0) != 0) return -1;
  // In the table from the start, as a callee is: the event thread finds it as soon as it
  // registers, so nothing that arrives with the hand-shake waits for a timer.
  AddConnection(c);
  uint64_t start = NowMs();
  while (NowMs() - start < 20000) {
    int st = c->GetState();
    // Being connected is not enough: the id is handed out only once the connection also receives
    // events.
    if (st == kStateConnected && c->EventsRegistered()) {
      AddConnection(c);
      return c->GetId();
    }
    if (st == kStateClosed) {
      int err = c->GetError();
      // Error -1 drops the cached address, so the next Connect asks the server again instead of
      // repeating a stale one.
      if (err == -1) RemoveCachedAddr(dest);
      AddConnection(c);
      c->RequestClose();
      return err;
    }
    // The connection signals its outcome: handed over at once, not on the next poll.
    SleepOrReadable(c->OutcomeFd(), 5);
  }
  AddConnection(c);
  c->RequestClose();
  return -100;
}

int CConnectManager::Close(int id) {
  if (m_initFlag.load() != 1) return 0;
  auto c = Find(id);
  if (!c) return -1;
  // Only a request: the entry stays in the table until the connection has closed and its thread
  // has ended, when Maintenance removes it.
  c->RequestClose();
  return 0;
}

int CConnectManager::SafeSend(int id, const void* data, int len, int start, int end) {
  if (m_initFlag.load() != 1) return 0;
  auto c = Find(id);
  if (!c) {
    jxPrintf("SafeSend failed pConnect == NULL\n");
    return -1;
  }
  // Find has released the table lock by now, so a slow send does not block the other connections.
  return c->SafeUdpSend(data, len, start, end);
}

int CConnectManager::GetConnectType(int id, int* limits7) {
  if (m_initFlag.load() != 1) return 0;
  auto c = Find(id);
  if (!c) {
    jxPrintf("GetConnectType failed pConnect == NULL\n");
    return -1;
  }
  uint32_t limit = 0;
  if (c->GetConnectType(&limit) != 1) return 0;
  if (limits7) {
    // Splits the 32 bits from the low end into fields of 7, 1, 8, 3, 5, 3 and 5 bits. For example
    // 0x0A0B0C8D gives 13, 1, 12, 3, 1, 2, 1. The array needs room for seven ints and is written
    // only when the result is 1.
    limits7[0] = (int)(limit & 0x7F);
    limits7[1] = (int)((limit >> 7) & 0x1);
    limits7[2] = (int)((limit >> 8) & 0xFF);
    limits7[3] = (int)((limit >> 16) & 0x7);
    limits7[4] = (int)((limit >> 19) & 0x1F);
    limits7[5] = (int)((limit >> 24) & 0x7);
    limits7[6] = (int)((limit >> 27) & 0x1F);
  }
  return 1;
}

int CConnectManager::GetServerStatus() { return m_initFlag.load() == 1 ? m_serverStatus.load() : -1; }

// Asks for up to 32 uuids in one go and blocks until each is settled or the time is up. The
// callback runs on the calling thread, with 1 for a found uuid and 0 for one that is not.
int CConnectManager::GetUuidsInfo(int timeoutSec, NatUuidQuery* q, void (*cb)(const char*, int, int), int user) {
  if (!q || q->count > 32 || q->count < 0) {
    jxPrintf("the number is more than 32 or dev_info is null!!!!\n");
    return -1;
  }
  UdpSender s(0);
  if (!s.IsOk()) {
    jxPrintf("create udpSender failed,exit ...\n");
    JX_WHERE();
    return -1;
  }
  const int count = q->count;
  std::vector<std::string> uuids;
  for (int i = 0; i < count; ++i) {
    uuids.push_back(FieldText(reinterpret_cast<const uint8_t*>(q->uuid[i]), 32));
    // Old addresses go first, so the cache afterwards holds nothing older than this query for
    // these uuids.
    RemoveCachedAddr(uuids.back());
    q->answered[i] = 0;
  }
  // counted marks a uuid as settled, answered marks one with an address. They differ after status
  // -3: the uuid is settled, yet a later status 1 still stores its address and calls back with 1.
  std::vector<int> counted((size_t)count, 0);
  std::vector<NatServerAddr> addrs((size_t)count, NatServerAddr{0, 0, -1, 0});
  int done = 0;
  uint64_t start = NowMs();
  for (int iter = 0;; ++iter) {
    // Every fifth round, about 500 ms apart, the unsettled uuids are asked for again.
    if (iter % 5 == 0) {
      std::string joined;
      for (int i = 0; i < count; ++i) {
        if (counted[(size_t)i]) continue;
        size_t extra = uuids[(size_t)i].size() + (joined.empty() ? 0 : 1);
        // joined stops at 1019 characters; with 4 bytes of code and the final zero that makes
        // 1024. Uuids left out get their turn once earlier ones are settled.
        if (joined.size() + extra + 1 > 1020) break;  // the datagram stays within 1024 bytes
        if (!joined.empty()) joined += ",";
        joined += uuids[(size_t)i];
      }
      std::vector<uint8_t> req(5 + joined.size(), 0);
      PutLe32(req.data(), UUIDADDR_REQ);
      memcpy(req.data() + 4, joined.data(), joined.size());
      s.SendTo(req.data(), (int)req.size(), m_serverIp.c_str(), kPortUuidAddr);
    }
    SleepMs(100);
    uint8_t buf[512];
    sockaddr_in from{};
    // At most count datagrams are taken per round, so steady traffic cannot keep the loop from
    // reaching its time check.
    for (int k = 0; k < std::max(count, 1); ++k) {
      int n = s.RecvFrom(buf, sizeof buf, &from);
      if (n < 0) break;
      if (n < kUuidAddrRspLen || CodeOf(buf, n) != UUIDADDR_RSP || !From(from, m_serverIp, kPortUuidAddr))
        continue;
      std::string u = FieldText(buf + 8, 100);
      int status = (int)GetLe32(buf + 4);
      for (int i = 0; i < count; ++i) {
        if (uuids[(size_t)i] != u) continue;
        if (status == 1 && !q->answered[i]) {
          sockaddr_in sa;
          JxMakeAddr(FieldText(buf + 108, 20).c_str(), 0, &sa);
          addrs[(size_t)i] = NatServerAddr{sa.sin_addr.s_addr, (int)GetLe32(buf + 128),
                                           (int)GetLe32(buf + 132), (int)GetLe32(buf + 136)};
          q->answered[i] = 1;
          if (!counted[(size_t)i]) {
            counted[(size_t)i] = 1;
            ++done;
          }
          if (cb) cb(u.c_str(), 1, user);
        } else if (status == -3 && !counted[(size_t)i]) {
          counted[(size_t)i] = 1;
          ++done;
          if (cb) cb(u.c_str(), 0, user);
        } else {
          jxPrintf("repeated answer for %s status %d\n", u.c_str(), status);
        }
      }
    }
    if (done >= count) break;
    if (NowMs() - start >= (uint64_t)timeoutSec * 1000) {
      // Time is up: the unsettled uuids are reported as not found, so each one has had at least
      // one callback.
      for (int i = 0; i < count; ++i)
        if (!counted[(size_t)i] && cb) cb(uuids[(size_t)i].c_str(), 0, user);
      break;
    }
  }
  for (int i = 0; i < count; ++i)
    if (q->answered[i] == 1) PutCachedAddr(uuids[(size_t)i], addrs[(size_t)i]);
  return 0;
}

// Fills the cache from addresses the caller already has, so a later Connect needs no server query.
// An entry whose valid is not 1 only loses its cached address.
int CConnectManager::SetUuidsRegisterInfo(const NatUuidRegister* info) {
  if (!info || info->count >= 33 || info->count < 0) {
    jxPrintf("the number is more than 32 or dev_info_v2 is null!!!!\n");
    return -1;
  }
  for (int i = 0; i < info->count; ++i) {
    std::string u = FieldText(reinterpret_cast<const uint8_t*>(info->uuid[i]), 32);
    RemoveCachedAddr(u);
    if (info->valid[i] != 1) continue;
    sockaddr_in sa;
    JxMakeAddr(FieldText(reinterpret_cast<const uint8_t*>(info->serverIp[i]), 32).c_str(), 0, &sa);
    PutCachedAddr(u, NatServerAddr{sa.sin_addr.s_addr, info->serverPort[i], info->natType[i], info->extra[i]});
  }
  return 0;
}

void CConnectManager::HandleConnectReq(const uint8_t* p, int n) {
  if (n < kConnectReqRepeatLen) return;
  std::string callerIp = FieldText(p + 208, 16);
  int callerPort = GetLe16(p + 224);
  {
    CAutoMutex g(m_tableLock);
    for (auto& kv : m_table) {
      auto& c = kv.second;
      // While a callee connection is still at or before the punch state, the same caller address
      // and port mean a repeated request, not a new one. Callers behind one NAT differ in port and
      // get a connection each.
      if (c->GetType() == 1 && c->GetState() <= kStatePunch && c->GetOtherPublicIp() == callerIp &&
          c->GetOtherPublicPort() == callerPort) {
        jxPrintf("CONNECT_REQ again from %s:%d: connection %d repeats its own request\n", callerIp.c_str(),
                 callerPort, c->GetId());
        c->RequestResend();
        return;
      }
    }
  }
  PeerInfo info;
  info.limit = GetLe32(p + 204);
  info.otherConnNo = GetLe32(p + 4);
  info.publicIp = callerIp;
  info.publicPort = callerPort;
  info.localPort = GetLe16(p + 226);
  info.lanList = FieldText(p + 228, 100);
  info.relayIp = FieldText(p + 332, 16);
  info.relayPort = (int)GetLe32(p + 348);
  // The shorter form of the request ends before this field, so skip is 0 for it.
  int skip = n >= kConnectReqLen ? (int)GetLe32(p + 356) : 0;
  std::string callerUuid = FieldText(p + 8, 100);
  auto c = MakeConnection(1, m_serverIp.c_str(), m_serverPort);
  c->SetPeerInfo(info);
  jxPrintf("==================>limit_status = %x\n", info.limit);
  // On failure the connection is not entered in the table, and dropping c here gives up this
  // function's hold on it.
  if (c->SetInfo(m_ownUuid.c_str(), callerUuid.c_str(), skip) != 0) return;
  AddConnection(c);
}

void CConnectManager::RegistrationTurn() {
  if (!m_sock) return;
  uint8_t buf[2048];
  sockaddr_in from{};
  if (m_regState == 1) {
    // Counter 0 sends the request, 1 to 99 wait for its answer, 100 to 599 only serve callers, and
    // 600 starts over. At 50 ms a turn that is about 5 s of waiting and a new attempt every 30 s.
    if (m_regCounter == 0) {
      uint8_t req[128] = {};
      size_t ulen = m_ownUuid.size();
      PutLe32(req, UUIDREG_REQ);
      memcpy(req + 4, m_ownUuid.c_str(), ulen + 1);
      PutLe32(req + ulen + 5, (uint32_t)WallMs() / 1000);
      PutLe32(req + ulen + 9, (uint32_t)m_natType.load());
      // The code takes 4 bytes, the uuid with its zero ulen + 1, and two numbers 8, hence ulen +
      // 13: at most 108 bytes for a 95-character uuid.
      m_sock->SendTo(req, (int)ulen + 13, m_serverAddr);
      m_regCounter = 1;
    } else {
      // While a registration is unanswered the server still knows this device and passes
      // callers on: they are served, or one lost answer would make the device unreachable
      // for up to 30 s.
      bool answered = false;
      const bool window = m_regCounter < 100;
      int n;
      while (!answered && (n = m_sock->RecvFrom(buf, sizeof buf, &from)) >= 0) {
        if (n < 4 || !From(from, m_serverIp, m_serverPort)) continue;
        if (CodeOf(buf, n) == CONNECT_REQ) {
          HandleConnectReq(buf, n);
        } else if (window && CodeOf(buf, n) == UUIDREG_RSP) {
          answered = true;
        }
      }
      if (answered) {
        m_regState = 3;
        m_regCounter = 1;
        m_serverStatus.store(1);
        m_regTime = NowMs();
        m_regFailures = 0;
      } else if (window) {
        ++m_regCounter;
      } else if (++m_regCounter >= 600) {
        m_regCounter = 0;
        // Tested before the increment, so the status drops to 0 on the seventh unanswered attempt
        // in a row, after about three and a half minutes. One answer resets the count.
        if (m_regFailures >= 6) m_serverStatus.store(0);
        ++m_regFailures;
      }
    }
  } else if (m_regState == 3) {
    ++m_regCounter;
    // Registration is renewed after 30 s by the clock. Counter 0 makes ThreadProc skip its sleep,
    // so the new request leaves at once, and the server status stays 1 meanwhile.
    if (NowMs() - m_regTime >= 30000) {
      m_regState = 1;
      m_regCounter = 0;
      return;
    }
    // One datagram per turn is enough: if more are waiting, SleepOrReadable finds the socket
    // readable and the next turn follows directly.
    int n = m_sock->RecvFrom(buf, sizeof buf, &from);
    if (n >= 4 && CodeOf(buf, n) == CONNECT_REQ && From(from, m_serverIp, m_serverPort)) HandleConnectReq(buf, n);
  }
}

void CConnectManager::Maintenance() {
  ++m_turn;
  if (m_turn % 200 == 0) {
    // Closed connections are moved here first, so that their destruction happens after the table
    // lock is released. A sweep comes every 200 turns and takes at most 256.
    std::vector<std::shared_ptr<CPeerConnect>> dead;
    {
      CAutoMutex g(m_tableLock);
      for (auto it = m_table.begin(); it != m_table.end() && dead.size() < 256;) {
        // Both tests are needed: a closed connection may still have its thread running.
        if (it->second->GetState() == kStateClosed && it->second->ThreadEnded()) {
          dead.push_back(it->second);
          it = m_table.erase(it);
        } else {
          ++it;
        }
      }
    }
    dead.clear();  // destroyed here, or by the last holder of a reference
  }
  bool rekey = false;
  if (m_rekeyTurns.load() > 0) {
    m_rekeyTurns.fetch_sub(1);
    rekey = true;
  } else if (m_turn % 20 == 0) {
    rekey = true;
  }
  if (rekey) {
    CAutoMutex g(m_tableLock);
    for (auto it = m_table.begin(); it != m_table.end(); ++it) {
      if (it->first != it->second->GetId()) {
        // Copied before the erase, which destroys the entry and invalidates the iterator. That is
        // also why the loop stops after one; further stale keys wait for a later turn.
        auto c = it->second;
        m_table.erase(it);
        m_table[c->GetId()] = c;
        break;
      }
    }
  }
}

void CConnectManager::ThreadProc() {
  while (m_running.load()) {
    if (m_regState == 1 || m_regState == 3) RegistrationTurn();
    Maintenance();
    // Counter 0 means a registration is due, so the next turn follows without a pause.
    if (m_regCounter == 0) continue;
    // Registered, a forwarded connection request is taken at once; the registration's own
    // timing is by the clock in that state, so early turns do not shorten it.
    if (m_regState == 3 && m_sock) {
      SleepOrReadable(m_sock->GetFd(), 50);
    } else {
      SleepMs(50);
    }
  }
}

}  // namespace jxnat
