#include "nat/PeerConnect.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "jxprint/jxprint.h"
#include "jxsocket/jxsocket.h"
#include "nat/NatMessages.h"
#include "support/JxRandom.h"
#include "support/JxTime.h"

namespace jxnat {

std::atomic<int> g_is_cache_enable{1};

namespace {
// Connection numbers are checked by the peer's probes: random, never counted up from a
// known start.
uint32_t NewConnNo() {
  uint32_t v;
  do {
    v = JxRandom32();
  } while (v == 0);
  return v;
}

std::string AddrIp(const sockaddr_in& a) {
  char t[INET_ADDRSTRLEN];
  JxAddrText(a, t, sizeof t);
  return t;
}
int AddrPort(const sockaddr_in& a) { return ntohs(a.sin_port); }
bool SameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
bool InList(const std::string& list, const std::string& ip) {
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty() && item == ip) return true;
  return false;
}
}  // namespace

int GetMyLocalIPList(std::string* out) {
  ifaddrs* ifs = nullptr;
  if (getifaddrs(&ifs) != 0) return -1;
  std::string list;
  for (ifaddrs* i = ifs; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    std::string ip = AddrIp(*reinterpret_cast<sockaddr_in*>(i->ifa_addr));
    if (ip == "127.0.0.1") continue;
    if (list.size() + ip.size() + 1 >= 100) break;  // the field holds 100 bytes
    if (!list.empty()) list += ",";
    list += ip;
  }
  freeifaddrs(ifs);
  *out = list;
  return 0;
}

CPeerConnect::CPeerConnect(int id, int type, const char* serverIp, int serverPort,
                           const NatCallbacks* cbs, int sliceSize)
    : CThread("NatConnect", 10, 0, 0),
      m_serverIp(serverIp ? serverIp : ""),
      m_serverPort(serverPort),
      m_id(id),
      m_type(type),
      m_connNo(NewConnNo()),
      m_sliceSize(sliceSize),
      m_sender(id) {
  if (cbs) m_cbs = *cbs;
  m_resend.store(serverPort != kPortServerList);
  // Accept any slice size a sender may use, with room for a window of well over a
  // bandwidth-delay product of slices.
  m_receiver.SetMTUSize(1440);
  m_receiver.SetBufSize(262144);
  m_outcomeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CPeerConnect::~CPeerConnect() {
  m_closeRequest.store(true);
  StopAndJoin();
  UnregisterEvents();
  if (m_outcomeFd >= 0) close(m_outcomeFd);
}

void CPeerConnect::SetPeerInfo(const PeerInfo& info) {
  std::lock_guard<std::mutex> g(m_infoLock);
  m_peer = info;
  m_limit.store(info.limit);
}

int CPeerConnect::SetInfo(const char* ownUuid, const char* destUuid, int skip) {
  m_ownUuid = ownUuid ? std::string(ownUuid).substr(0, 95) : "";
  m_destUuid = destUuid ? std::string(destUuid).substr(0, 95) : "";
  m_skip = skip;
  if (!EventCenterOk()) {
    jxPrintf("<ERROR>:event centre unavailable\n");
    return -1;
  }
  auto sock = std::make_unique<UdpSender>(0);
  if (!sock->IsOk()) {
    jxPrintf("<ERROR>:create udpSender failed,exit ...\n");
    JX_WHERE();
    return -1;
  }
  std::string lan;
  if (GetMyLocalIPList(&lan) != 0) {
    jxPrintf("<ERROR>:getMyLocalIPList failed,exit ...\n");
    JX_WHERE();
    return -1;
  }
  jxPrintf("The Computer iplist is: %s\n", lan.c_str());
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    m_ownLanList = lan;
    m_localPort = sock->GetLocalPort();
  }
  m_sock = std::move(sock);
  // An empty address record (offline uuid) must not send anywhere.
  m_serverUsable = JxMakeAddr(m_serverIp.c_str(), m_serverPort, &m_serverAddr) &&
                   m_serverAddr.sin_addr.s_addr != 0 && m_serverPort > 0;
  return Start() == 1 ? 0 : -1;
}

std::string CPeerConnect::GetOtherPublicIp() {
  std::lock_guard<std::mutex> g(m_infoLock);
  return m_peer.publicIp;
}
int CPeerConnect::GetOtherPublicPort() {
  std::lock_guard<std::mutex> g(m_infoLock);
  return m_peer.publicPort;
}

void CPeerConnect::SetState(int state, int counter) {
  int old = GetState();
  if (old == kStateConnected && state != kStateConnected) LeaveConnected();
  m_stateWord.store(((uint64_t)(uint32_t)state << 32) | (uint32_t)counter);
  if (state != old && state == kStateClosed) SignalOutcome();
}

void CPeerConnect::SignalOutcome() {
  if (m_outcomeFd < 0) return;
  uint64_t one = 1;
  (void)!write(m_outcomeFd, &one, sizeof one);
}

// The round trip is timed from the first probe of a count: answers to earlier probes of the
// same count (the early ones) must not pass for a quicker path than there is.
void CPeerConnect::NoteProbeSent() {
  if (m_probeSentAt && m_probeSentCount == m_probeCount) return;
  m_probeSentAt = NowMs();
  m_probeSentCount = m_probeCount;
}
void CPeerConnect::SetCounter(int counter) { SetState(GetState(), counter); }

void CPeerConnect::RequestClose() {
  if (g_is_cache_enable.load() == 0) m_reuseAllowed.store(false);
  m_closeRequest.store(true);
}

int CPeerConnect::ReadOne(uint8_t* buf, int size, sockaddr_in* from) {
  if (!m_sock) return -1;
  std::lock_guard<std::mutex> g(m_ioLock);
  return m_sock->RecvFrom(buf, size, from);
}

bool CPeerConnect::FromServer(const sockaddr_in& a) const {
  return m_serverUsable && SameAddr(a, m_serverAddr);
}

bool CPeerConnect::FromLearned(const sockaddr_in& a) {
  std::lock_guard<std::mutex> g(m_infoLock);
  return m_learnedPort > 0 && SameAddr(a, m_learnedAddr);
}

bool CPeerConnect::FromOtherPath(const sockaddr_in& a, bool* direct) {
  bool viaRelay = GetConnectType(nullptr) == 1;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    if (viaRelay) {
      *direct = true;
      return m_directKnown && SameAddr(a, m_directAddr);
    }
  }
  *direct = false;
  return m_relayRegistered.load() && FromRelay(a);
}

void CPeerConnect::SetDirect(const sockaddr_in& a) {
  std::lock_guard<std::mutex> g(m_infoLock);
  m_directAddr = a;
  m_directKnown = true;
}

bool CPeerConnect::FromRelay(const sockaddr_in& a) const {
  sockaddr_in r;
  PeerInfo p;
  {
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(m_infoLock));
    p = m_peer;
  }
  return JxMakeAddr(p.relayIp.c_str(), p.relayPort, &r) && SameAddr(a, r);
}

bool CPeerConnect::IsAnnounced(const std::string& ip, int port) {
  std::lock_guard<std::mutex> g(m_infoLock);
  bool ipKnown = ip == m_peer.publicIp || InList(m_peer.lanList, ip);
  bool portKnown = port == m_peer.publicPort || port == m_peer.localPort;
  return ipKnown && portKnown;
}

bool CPeerConnect::ProbeIdentityOk(const uint8_t* p, int n) {
  if (n < kProbeLen) return false;
  uint32_t no = GetLe32(p + 4);
  std::string uuid = FieldText(p + 8, 100);
  std::lock_guard<std::mutex> g(m_infoLock);
  return no == m_peer.otherConnNo && uuid == m_destUuid;
}

void CPeerConnect::SetLearned(const sockaddr_in& a) {
  std::lock_guard<std::mutex> g(m_infoLock);
  m_learnedAddr = a;
  m_learnedIp = AddrIp(a);
  m_learnedPort = AddrPort(a);
}

bool CPeerConnect::LearnedKnown() {
  std::lock_guard<std::mutex> g(m_infoLock);
  return !m_learnedIp.empty() && m_learnedPort > 0;
}

void CPeerConnect::SendCtl(uint32_t code, const sockaddr_in& to) {
  uint8_t b[4];
  PutLe32(b, code);
  m_sock->SendTo(b, 4, to);
}

void CPeerConnect::SendCtlLearned(uint32_t code) {
  sockaddr_in a;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    if (m_learnedPort <= 0) return;
    a = m_learnedAddr;
  }
  SendCtl(code, a);
}

void CPeerConnect::SendConnectReq(bool repeat) {
  if (!m_serverUsable) return;
  uint8_t b[kConnectReqLen] = {};
  PutLe32(b, CONNECT_REQ);
  PutLe32(b + 4, m_connNo);
  PutText(b + 8, 100, m_ownUuid.c_str());
  PutText(b + 108, 96, m_destUuid.c_str());
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    PutText(b + 208, 16, m_ownPublicIp.c_str());
    PutLe16(b + 224, (uint16_t)m_ownPublicPort);
    PutLe16(b + 226, (uint16_t)m_localPort);
    PutText(b + 228, 100, m_ownLanList.c_str());
    PutLe32(b + 328, m_type == 1 ? m_peer.otherConnNo : 0);
  }
  PutLe32(b + 352, (uint32_t)WallMs() / 1000);
  PutLe32(b + 356, (uint32_t)m_skip);
  m_sock->SendTo(b, repeat ? kConnectReqRepeatLen : kConnectReqLen, m_serverAddr);
}

void CPeerConnect::SendProbe(uint32_t code, const sockaddr_in& to, uint32_t countField) {
  uint8_t b[kProbeLen] = {};
  PutLe32(b, code);
  PutLe32(b + 4, m_connNo);
  PutText(b + 8, 100, m_ownUuid.c_str());
  if (code == PROBE_REQ) {
    PutLe32(b + 108, countField);
  } else {
    PutLe16(b + 108, (uint16_t)countField);
    PutLe16(b + 110, CacheFlags());
  }
  m_sock->SendTo(b, kProbeLen, to);
}

void CPeerConnect::SendHeartbeat(const sockaddr_in& to) {
  uint8_t b[8];
  PutLe32(b, HEARTBEAT);
  PutLe16(b + 4, m_hbSeq++);
  PutLe16(b + 6, CacheFlags());
  m_sock->SendTo(b, 8, to);
}

void CPeerConnect::RegisterEvents() {
  CEventIOThread* ev = CEventIOThread::Instance();
  int id = GetId();
  ev->EnQueueFd(id, m_sock->GetFd());
  ev->EnQueueTime(id, MIN_TIME_INTERVAL);
  m_registered.store(true);
  // Handed over only now: data queued before the registration would wait for a timer.
  SignalOutcome();
}

void CPeerConnect::UnregisterEvents() {
  if (!m_registered.exchange(false)) return;
  CEventIOThread* ev = CEventIOThread::Instance();
  int id = GetId();
  ev->DeQueueFd(id);
  ev->DeQueueTime(id);
}

void CPeerConnect::EnterConnected() {
  if (m_cbs.onConnected) m_cbs.onConnected(GetId());
  m_connectedReported.store(true);
  m_peerClosing.store(false);
  m_peerParked.store(false);
  m_heard.store(false);
  m_lastLife = 0;
  if (m_handshakeRtt >= 0) m_sender.SetInitialRtt(m_handshakeRtt);
  RegisterEvents();
}

void CPeerConnect::LeaveConnected() {
  UnregisterEvents();
  m_peerClosing.store(false);
  m_peerParked.store(false);
  m_heard.store(false);
}

bool CPeerConnect::GoRelayInstead() {
  if (m_skip != 1) return false;
  std::lock_guard<std::mutex> g(m_infoLock);
  return m_peer.publicIp != m_ownPublicIp;
}

void CPeerConnect::AfterPunchFailed() {
  if (m_relayFull.load()) {
    m_error.store(-5);
    SetState(kStateClosed, 0);
    return;
  }
  if (m_relayRegistered.load()) {
    // Already registered while punching: the hand-shake gets its full count of rounds, so
    // that a peer that tries the relay only after its own punching still meets us there.
    m_shakeCount = 0;
    SetState(kStateRelayShake, 0);
    return;
  }
  bool relayKnown;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    relayKnown = !m_peer.relayIp.empty() && m_peer.relayPort > 0;
  }
  if (relayKnown) {
    m_regCount = 0;
    SetState(kStateRelayReg, 0);
  } else {
    m_error.store(-4);
    SetState(kStateClosed, 0);
  }
}

// With the peer's details known: punch a hole, or go straight to the relay when told to.
void CPeerConnect::PunchOrRelay() {
  if (GoRelayInstead()) {
    AfterPunchFailed();
  } else {
    SetState(kStatePunch, 0);
  }
}

// While waiting for the server: repeat the request every `every` silent turns (when asked
// to) and close with `error` after `limit` turns.
void CPeerConnect::ResendOrGiveUp(int n, int c, int every, int limit, int error) {
  if (n == -1 && m_resend.load() && c % every == 0) SendConnectReq(true);
  if (c > limit) {
    m_error.store(error);
    SetState(kStateClosed, 0);
  }
}

void CPeerConnect::StepWanIp(int c) {
  uint8_t req[4];
  PutLe32(req, WANIP_REQ);
  if (c == 0) {
    if (m_serverUsable) m_sock->SendTo(req, 4, m_serverAddr);
    SendEarlyProbes();
    SetCounter(1);
    return;
  }
  SetCounter(++c);
  uint8_t buf[32768];
  sockaddr_in from{};
  int n;
  bool any = false, got = false;
  // Everything waiting is read: the other end's early probes may sit behind the answer.
  while ((n = ReadOne(buf, sizeof buf, &from)) >= 0) {
    any = true;
    if (!got && n >= 24 && CodeOf(buf, n) == WANIP_RSP && FromServer(from)) {
      std::lock_guard<std::mutex> g(m_infoLock);
      m_ownPublicIp = FieldText(buf + 4, 16);
      m_ownPublicPort = (int)GetLe32(buf + 20);
      got = true;
    } else if (EarlyShake(buf, n, from)) {
      return;
    }
  }
  if (!got) {
    if (!any && c % 10 == 0 && m_serverUsable) m_sock->SendTo(req, 4, m_serverAddr);
    if (c > 39) {
      m_error.store(0);
      SetState(kStateClosed, 0);
    }
    return;
  }
  SetState(kStateRequest, 0);
}

void CPeerConnect::StepRequest(int c) {
  if (c == 0) {
    SendConnectReq(false);
    SetCounter(1);
    return;
  }
  SetCounter(++c);
  uint8_t buf[32768];
  sockaddr_in from{};
  int n = ReadServerAnswer(buf, sizeof buf, &from, [this](const uint8_t* b, int len, const sockaddr_in& f) {
    return len >= 12 && CodeOf(b, len) == CONNECT_RSP && FromServer(f) && GetLe32(b + 4) == m_connNo;
  });
  if (n == kEarlyConnected) return;
  if (n >= 0) {
    uint32_t status = GetLe32(buf + 8);
    if (m_type == 0) {
      if (status == 1) {
        SetState(kStateCalleeInfo, 0);
      } else {
        m_error.store(-1);
        SetState(kStateClosed, 0);
      }
    } else {
      PunchOrRelay();
    }
    return;
  }
  ResendOrGiveUp(n, c, 10, 69, -2);
}

// Reads what is waiting until the server's answer (its length is returned); the other
// end's probes met on the way are answered (kEarlyConnected when they completed the
// hand-shake). -1 when nothing came, -2 when only other datagrams did.
int CPeerConnect::ReadServerAnswer(uint8_t* buf, int size, sockaddr_in* from,
                                   const std::function<bool(const uint8_t*, int, const sockaddr_in&)>& isAnswer) {
  int n, result = -1;
  while ((n = ReadOne(buf, size, from)) >= 0) {
    // What follows the answer (the server's next message, say) is left for the next state.
    if (isAnswer(buf, n, *from)) return n;
    result = -2;
    if (EarlyShake(buf, n, *from)) return kEarlyConnected;
  }
  return result;
}

// The callee knows the caller's addresses from the forwarded request: its first probes go
// out with its own address query, so that the caller (which answers probes while it waits
// for the server) and both NATs see them a round trip or two before the introduction is
// complete. Punching still sends its own first round later.
void CPeerConnect::SendEarlyProbes() {
  if (m_type != 1 || m_skip == 1) return;
  PeerInfo p;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    p = m_peer;
  }
  sockaddr_in to;
  std::stringstream ss(p.lanList);
  std::string ip;
  while (std::getline(ss, ip, ','))
    if (JxMakeAddr(ip.c_str(), p.localPort, &to)) SendProbe(PROBE_REQ, to, m_probeCount);
  if (JxMakeAddr(p.publicIp.c_str(), p.publicPort, &to) && p.publicPort > 0) SendProbe(PROBE_REQ, to, m_probeCount);
  NoteProbeSent();
}

// The other end's probes while we still talk to the server. A callee checks them against
// the caller's number from the request. A caller does not know the callee's number yet: the
// first probe that names the uuid it asked for, arriving at this connection's own socket
// (whose address only the server and the callee have), gives it.
bool CPeerConnect::EarlyShake(const uint8_t* buf, int n, const sockaddr_in& from) {
  if (n < 4 || FromServer(from) || m_skip == 1) return false;
  uint32_t code = CodeOf(buf, n);
  if (m_type == 0) {
    if (code != PROBE_REQ && code != PROBE_RSP && !FromLearned(from)) return false;
    if (code == PROBE_REQ && n >= kProbeLen && FieldText(buf + 8, 100) == m_destUuid) {
      std::lock_guard<std::mutex> g(m_infoLock);
      if (m_peer.otherConnNo == 0) m_peer.otherConnNo = GetLe32(buf + 4);
    }
  }
  return HandleShake(buf, n, from, false);
}

void CPeerConnect::StepCalleeInfo(int c) {
  SetCounter(++c);
  uint8_t buf[32768];
  sockaddr_in from{};
  int n = ReadServerAnswer(buf, sizeof buf, &from, [this](const uint8_t* b, int len, const sockaddr_in& f) {
    return len >= kConnectReqRepeatLen && CodeOf(b, len) == CONNECT_REQ && FromServer(f) &&
           GetLe32(b + 328) == m_connNo;
  });
  if (n == kEarlyConnected) return;
  if (n >= 0) {
    {
      std::lock_guard<std::mutex> g(m_infoLock);
      m_peer.otherConnNo = GetLe32(buf + 4);
      m_peer.publicIp = FieldText(buf + 208, 16);
      m_peer.publicPort = GetLe16(buf + 224);
      m_peer.localPort = GetLe16(buf + 226);
      m_peer.lanList = FieldText(buf + 228, 100);
      m_peer.relayIp = FieldText(buf + 332, 16);
      m_peer.relayPort = (int)GetLe32(buf + 348);
      m_peer.limit = GetLe32(buf + 204);
    }
    m_limit.store(GetLe32(buf + 204));
    PunchOrRelay();
    return;
  }
  ResendOrGiveUp(n, c, 20, 99, -3);
}

void CPeerConnect::StepPunch(int c) {
  if (c == 0) {
    if (m_reRequest.exchange(false)) SendConnectReq(true);
    PeerInfo p;
    {
      std::lock_guard<std::mutex> g(m_infoLock);
      p = m_peer;
    }
    sockaddr_in to;
    if (m_probeCount == 0) {
      std::stringstream ss(p.lanList);
      std::string ip;
      while (std::getline(ss, ip, ','))
        if (JxMakeAddr(ip.c_str(), p.localPort, &to)) SendProbe(PROBE_REQ, to, m_probeCount);
    }
    bool learned = false;
    {
      std::lock_guard<std::mutex> g(m_infoLock);
      if (m_learnedPort > 0) {
        to = m_learnedAddr;
        learned = true;
      }
    }
    if (learned || JxMakeAddr(p.publicIp.c_str(), p.publicPort, &to)) SendProbe(PROBE_REQ, to, m_probeCount);
    NoteProbeSent();
    // From kRelayRaceRound on, the relay is tried alongside: with punching impossible the
    // connection is up after a registration and a probe round trip instead of 21 rounds.
    if (m_probeCount >= kRelayRaceRound && !m_relayFull.load() && !p.relayIp.empty() && p.relayPort > 0) {
      if (m_relayRegistered.load()) {
        SendRelayProbe();
      } else {
        SendRelayReg(p);
      }
    }
    ++m_probeCount;
    SetCounter(1);
    return;
  }
  if (c > 3) {
    // The round ends after its three reads; it pauses like every other turn.
    if (m_probeCount > 20) {
      AfterPunchFailed();
    } else {
      SetState(kStatePunch, 0);
      m_pause = true;
    }
    return;
  }
  SetCounter(c + 1);
  DrainShake(false);
}

// Everything waiting is read: answers must not queue behind data the peer already sends.
bool CPeerConnect::DrainShake(bool viaRelay) {
  uint8_t buf[32768];
  sockaddr_in from{};
  int n;
  while ((n = ReadOne(buf, sizeof buf, &from)) >= 0) {
    if (n >= 4 && HandleShake(buf, n, from, viaRelay)) return true;
  }
  return false;
}

void CPeerConnect::SendRelayReg(const PeerInfo& p) {
  sockaddr_in relay;
  if (!JxMakeAddr(p.relayIp.c_str(), p.relayPort, &relay)) return;
  uint8_t b[kProxyRegLen] = {};
  PutLe32(b, PROXY_REG_REQ);
  PutText(b + 4, 100, m_ownUuid.c_str());
  PutLe32(b + 104, m_connNo);
  PutText(b + 108, 100, m_destUuid.c_str());
  PutLe32(b + 208, p.otherConnNo);
  m_sock->SendTo(b, kProxyRegLen, relay);
  m_relayRegSent = true;
  m_relayRegSentFlag.store(true);
}

void CPeerConnect::SendRelayProbe() {
  PeerInfo p;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    p = m_peer;
  }
  sockaddr_in relay;
  if (!JxMakeAddr(p.relayIp.c_str(), p.relayPort, &relay)) return;
  SendProbe(PROBE_REQ, relay, m_shakeCount);
  m_relayProbeSentAt = NowMs();
  m_relayProbeSentCount = m_shakeCount;
  ++m_shakeCount;
}

void CPeerConnect::NoteRtt(const uint8_t* rsp, int n, uint64_t sentAt, uint32_t sentCount) {
  if (n >= kProbeLen && sentAt && GetLe16(rsp + 108) == (uint16_t)sentCount)
    m_handshakeRtt = (int)(NowMs() - sentAt);
}

// The peer's answer to our probe shows both directions work: its answer came back, so our
// probe got there. A heart-beat or data shows the same, since the peer sends them only once
// it has had our answer. Data that came with it is handed on once the socket is registered.
void CPeerConnect::ConnectedBy(const sockaddr_in& from, const uint8_t* buf, int n, bool data) {
  SetLearned(from);
  if (data) m_firstData.assign(buf, buf + n);
  m_roundsAtConnect.store(m_probeCount);
  SetState(kStateConnected, 0);
}

bool CPeerConnect::HandleRelayShake(const uint8_t* buf, int n, const sockaddr_in& from, bool racing) {
  uint32_t code = CodeOf(buf, n);
  if (racing && code == PROXY_REG_RSP) {
    // Registered while punching: probe through the relay at once rather than next round.
    if (!m_relayRegistered.exchange(true)) SendRelayProbe();
    return false;
  }
  if (racing && code == PROXY_REG_FULL) {
    m_relayFull.store(true);
    return false;
  }
  if (racing && !m_relayRegistered.load()) return false;
  if (code == PROBE_REQ && ProbeIdentityOk(buf, n)) {
    SendProbe(PROBE_RSP, from, GetLe32(buf + 108));
    // The peer is there now; our own probe gets its answer a round earlier.
    if (racing) SendRelayProbe();
    return false;
  }
  if (code == PROBE_RSP && ProbeIdentityOk(buf, n)) {
    if ((GetLe16(buf + 110) & 2) && g_is_cache_enable.load() == 1) m_reuseAllowed.store(true);
    NotePeerFlags(GetLe16(buf + 110));
    NoteRtt(buf, n, m_relayProbeSentAt, m_relayProbeSentCount);
    ConnectedBy(from, buf, n, false);
    return true;
  }
  if (code == HEARTBEAT && n >= 8) {
    if ((GetLe16(buf + 6) & 2) && g_is_cache_enable.load() == 1) m_reuseAllowed.store(true);
    NotePeerFlags(GetLe16(buf + 6));
    ConnectedBy(from, buf, n, false);
    return true;
  }
  if (code == PEER_DATA && n >= 12) {
    ConnectedBy(from, buf, n, true);
    return true;
  }
  return false;
}

bool CPeerConnect::HandleShake(const uint8_t* buf, int n, const sockaddr_in& from, bool viaRelay) {
  // While punching, the relay's datagrams belong to the relay tried alongside.
  bool relaySide = FromRelay(from) && (viaRelay || m_relayRegSent);
  if (viaRelay && !relaySide) return false;
  if (relaySide) return HandleRelayShake(buf, n, from, !viaRelay);
  uint32_t code = CodeOf(buf, n);
  std::string ip = AddrIp(from);
  int port = AddrPort(from);
  if (code == PROBE_REQ && ProbeIdentityOk(buf, n)) {
    SetDirect(from);
    if (!IsAnnounced(ip, port)) SetLearned(from);
    // Our probe ahead of our answer: the other end reads it first and answers it at once,
    // before our answer makes it connected (after which it answers on its event thread).
    SendProbe(PROBE_REQ, from, m_probeCount);
    NoteProbeSent();
    SendProbe(PROBE_RSP, from, GetLe32(buf + 108));
    return false;
  }
  if (code == PROBE_RSP && ProbeIdentityOk(buf, n)) {
    if ((GetLe16(buf + 110) & 2) && g_is_cache_enable.load() == 1) m_reuseAllowed.store(true);
    NotePeerFlags(GetLe16(buf + 110));
    NoteRtt(buf, n, m_probeSentAt, m_probeSentCount);
    SetDirect(from);
    ConnectedBy(from, buf, n, false);
    return true;
  }
  bool fromPeer = FromLearned(from) || IsAnnounced(ip, port);
  if (fromPeer && code == HEARTBEAT && n >= 8) {
    if ((GetLe16(buf + 6) & 2) && g_is_cache_enable.load() == 1) m_reuseAllowed.store(true);
    NotePeerFlags(GetLe16(buf + 6));
    SetDirect(from);
    ConnectedBy(from, buf, n, false);
    return true;
  }
  if (fromPeer && code == PEER_DATA && n >= 12) {
    SetDirect(from);
    ConnectedBy(from, buf, n, true);
    return true;
  }
  return false;
}

void CPeerConnect::StepRelayReg(int c) {
  PeerInfo p;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    p = m_peer;
  }
  sockaddr_in relay;
  bool relayOk = JxMakeAddr(p.relayIp.c_str(), p.relayPort, &relay);
  if (c == 0) {
    SendRelayReg(p);
    ++m_regCount;
    SetCounter(1);
    return;
  }
  SetCounter(++c);
  uint8_t buf[32768];
  sockaddr_in from{};
  int n = ReadOne(buf, sizeof buf, &from);
  if (n >= 4 && relayOk && SameAddr(from, relay)) {
    uint32_t code = CodeOf(buf, n);
    if (code == PROXY_REG_RSP) {
      m_relayRegistered.store(true);
      m_shakeCount = 0;
      SetState(kStateRelayShake, 0);
      return;
    }
    if (code == PROXY_REG_FULL) {
      m_relayFull.store(true);
      m_error.store(-5);
      SetState(kStateClosed, 0);
      return;
    }
  }
  if (c > 19) {
    if (m_regCount <= 3) {
      SetState(kStateRelayReg, 0);
    } else {
      m_error.store(-6);
      SetState(kStateClosed, 0);
    }
  }
}

void CPeerConnect::StepRelayShake(int c) {
  if (c == 0) {
    SendRelayProbe();
    SetCounter(1);
    return;
  }
  SetCounter(++c);
  if (DrainShake(true)) return;
  if (c > 9) {
    // An end sent straight to the relay must outlast the other end's punching (21 rounds
    // of 225 ms) and its registration, or the two never meet there: 21 rounds, not 11.
    if (m_shakeCount <= kRelayShakeRounds - 1) {
      SetState(kStateRelayShake, 0);
    } else {
      m_error.store(-7);
      SetState(kStateClosed, 0);
    }
  }
}

void CPeerConnect::StepConnected(int c) {
  if (c == 0) {
    EnterConnected();
    SetCounter(1);
    if (!m_firstData.empty()) {
      {
        std::lock_guard<std::mutex> g(m_ioLock);
        m_heard.store(true);
        RecvProcess(m_firstData.data() + 12, (int)m_firstData.size() - 12);
      }
      m_firstData.clear();
      // Its acknowledgement leaves from the event thread, as every other.
      CEventIOThread::Instance()->TouchOnce(GetId());
    }
    return;
  }
  SetCounter(++c);
  if (c % 25 == 0) {
    sockaddr_in a;
    bool ok;
    {
      std::lock_guard<std::mutex> g(m_infoLock);
      a = m_learnedAddr;
      ok = m_learnedPort > 0;
    }
    if (ok) SendHeartbeat(a);
  }
  if (m_peerClosing.load()) {
    std::lock_guard<std::mutex> g(m_ioLock);
    SetState(kStateClosed, 0);
    return;
  }
  if (m_peerParked.load()) {
    std::lock_guard<std::mutex> g(m_ioLock);
    SetState(kStateParked, 0);
    return;
  }
  if (m_heard.exchange(false)) m_lastLife = c;
  if (c - m_lastLife > 149) {
    std::lock_guard<std::mutex> g(m_ioLock);
    SetState(kStateClosed, 0);
  }
}

void CPeerConnect::Park() {
  bool wasConnected = GetState() == kStateConnected;
  if (wasConnected) {
    static const int kPauses[] = {0, 200, 400, 600, 800};
    for (int pause : kPauses) {
      if (pause) SleepMs((uint32_t)pause);
      SendCtlLearned(PEER_SLEEP);
    }
  }
  std::lock_guard<std::mutex> g(m_ioLock);
  m_closeRequest.store(false);
  SetState(kStateParked, 0);
}

void CPeerConnect::StepParked(int c) {
  if (c == 0) {
    // The silence limit counts parked turns; a mark left from the connected turns would
    // stretch it by however long the connection had been up.
    m_lastLife = 0;
    if (m_connectedReported.exchange(false)) {
      int id = GetId();
      if (m_cbs.onClosed) m_cbs.onClosed(id, 1);
      m_id.store(id + 0x10000);
      if (m_parkHook) m_parkHook();
      m_sender.RequestReset();
      m_receiver.RequestReset();
    }
  }
  SetCounter(++c);
  if (c % 100 == 0) {
    sockaddr_in a;
    bool ok;
    {
      std::lock_guard<std::mutex> g(m_infoLock);
      a = m_learnedAddr;
      ok = m_learnedPort > 0;
    }
    if (ok) SendHeartbeat(a);
  }
  uint8_t buf[32768];
  sockaddr_in from{};
  int n;
  while ((n = ReadOne(buf, sizeof buf, &from)) >= 4) {
    if (!FromLearned(from)) continue;
    uint32_t code = CodeOf(buf, n);
    if (code == HEARTBEAT && n == 8) {
      m_lastLife = c;
    } else if (code == PEER_DATA) {
      SendCtl(PEER_SLEEP, from);
    } else if (code == PEER_CLOSE) {
      SendCtl(PEER_CLOSE, from);
      SetState(kStateClosed, 1);
      return;
    } else if (code == WAKEUP_REQ) {
      SendCtl(WAKEUP_RSP, from);
      SetState(kStateConnected, 0);
      return;
    } else if (code == WAKEUP_RSP) {
      SetState(kStateConnected, 0);
      return;
    }
  }
  if (c - m_lastLife > 599) SetState(kStateClosed, 1);
}

int CPeerConnect::Wake() {
  SendCtlLearned(WAKEUP_REQ);
  SleepMs(100);
  static const int kWaits[] = {100, 200, 300};
  for (int i = 0; i < 4; ++i) {
    if (GetState() == kStateConnected && m_connectedReported.load()) return 0;
    if (i < 3) {
      SendCtlLearned(WAKEUP_REQ);
      SleepMs((uint32_t)kWaits[i]);
    }
  }
  m_wakeFailed.store(true);
  return -1;
}

void CPeerConnect::ThreadProc() {
  while (m_running.load()) {
    if (m_closeRequest.load()) {
      if (m_reuseAllowed.load() && g_is_cache_enable.load() == 1) {
        if (GetState() != kStateParked) {
          Park();
        } else {
          m_closeRequest.store(false);
        }
      } else {
        if (GetState() == kStateConnected || GetState() == kStateParked) SendCtlLearned(PEER_CLOSE);
        {
          std::lock_guard<std::mutex> g(m_ioLock);
          SetState(kStateClosed, 0);
        }
        break;
      }
    }
    if (m_wakeFailed.load()) {
      if (GetState() == kStateParked) SendCtlLearned(PEER_CLOSE);
      SetState(kStateClosed, 1);
      break;
    }
    int state = GetState(), c = GetCounter();
    bool early = m_earlyTurn;
    m_earlyTurn = false;
    switch (state) {
      case kStateWanIp: StepWanIp(c); break;
      case kStateRequest: StepRequest(c); break;
      case kStateCalleeInfo: StepCalleeInfo(c); break;
      case kStatePunch: StepPunch(c); break;
      case kStateRelayReg: StepRelayReg(c); break;
      case kStateRelayShake: StepRelayShake(c); break;
      case kStateConnected: StepConnected(c); break;
      case kStateParked: StepParked(c); break;
      default: break;
    }
    if (GetState() == kStateClosed) break;
    // A turn run early for a datagram does not count: limits stay in time, not in datagrams.
    if (early && GetState() == state && GetCounter() == c + 1) {
      SetCounter(c);
    } else {
      m_turnDue = 0;
    }
    bool pause = m_pause;
    m_pause = false;
    if (GetCounter() != 0 || pause) TurnWait(pause);
  }
  if (GetState() != kStateClosed) SetState(kStateClosed, 0);
  if (GetCounter() == 0 && m_connectedReported.exchange(false) && m_cbs.onClosed)
    m_cbs.onClosed(GetId(), 1);
  m_threadEnded.store(true);
}

// Between turns. While setting up, a datagram runs the turn at once instead of at the end of
// the 45 ms, so that each exchange costs a round trip, not a turn; the turns keep their pace.
void CPeerConnect::TurnWait(bool pause) {
  int state = GetState();
  if (state == kStateConnected) {
    SleepMs(200);
    return;
  }
  if (pause || state == kStateParked || !m_sock) {
    SleepMs(45);
    return;
  }
  uint64_t now = NowMs();
  if (m_turnDue == 0) m_turnDue = now + 45;
  uint32_t left = m_turnDue > now ? (uint32_t)(m_turnDue - now) : 0;
  m_earlyTurn = SleepOrReadable(m_sock->GetFd(), left) && NowMs() < m_turnDue;
  if (!m_earlyTurn) m_turnDue = 0;
}

int CPeerConnect::Send(const void* data, int len) {
  if (GetState() != kStateConnected) return -1;
  if (len > 1500) {
    jxPrintf("<ERROR>:len[%d] > 1500 failed...\n", len);
    return -1;
  }
  uint8_t b[12 + 1500];
  PutLe32(b, PEER_DATA);
  PutLe16(b + 4, 0);
  PutLe16(b + 6, (uint16_t)len);
  PutLe32(b + 8, 0);
  memcpy(b + 12, data, (size_t)len);
  sockaddr_in a;
  {
    std::lock_guard<std::mutex> g(m_infoLock);
    if (m_learnedPort <= 0) return -1;
    a = m_learnedAddr;
  }
  int ret = m_sock->SendTo(b, 12 + len, a);
  if (ret < 0) jxPrintf("CPeerConnect::Send.........failed ret =%d\n", ret);
  return ret;
}

int CPeerConnect::SafeUdpSend(const void* data, int len, int start, int end) {
  int st = GetState();
  if (st != kStateConnected) {
    jxPrintf("<ERROR>: <m_curStatus[%d]!= CONNECTED_STATUS...\n", st);
    return -1;
  }
  if (!data || len < 0) return -1;
  if (len > kMaxSafeMessage) {
    jxPrintf("<ERROR>:len[%d] > [%d] failed...\n", len, kMaxSafeMessage);
    return -1;
  }
  std::lock_guard<std::mutex> g(m_sendHelperLock);
  if (!m_senderReady.exchange(true)) {
    m_sender.SetMTUSize(m_sliceSize);
    m_sender.SetBufSize(kSendBuffer);
    m_sender.SetPeerWindow(SendWindow());
    jxPrintf("<morvane >:m_pUdpSafeSendHelper->SetBufSize [%d] \n", kSendBuffer);
  }
  // Admitted when the ring has room for every slice of the message; a message is never
  // split between calls.
  if (len > 0 && m_sender.PutData(data, len, start, end) != len) return 0;
  CEventIOThread::Instance()->TouchOnce(GetId());
  return len;
}

int CPeerConnect::GetConnectType(uint32_t* limit) {
  std::lock_guard<std::mutex> g(m_infoLock);
  if (!m_peer.relayIp.empty() && m_learnedIp == m_peer.relayIp) {
    if (limit) *limit = m_limit.load();
    return 1;
  }
  return 0;
}

void CPeerConnect::NotePeerFlags(uint16_t flags) {
  if (!(flags & kFlagWideWindow) || m_peerWide.exchange(true)) return;
  std::lock_guard<std::mutex> g(m_sendHelperLock);
  if (m_senderReady.load()) m_sender.SetPeerWindow(kWideWindow);
}

void CPeerConnect::DeliverMessages() {
  int len = 0;
  while (const uint8_t* msg = m_receiver.GetMessage(&len))
    if (m_cbs.onRecv) m_cbs.onRecv(GetId(), msg, (unsigned)len);
}

void CPeerConnect::RecvProcess(const uint8_t* p, int n) {
  if (n < kSliceHeadLen || !HasSliceMagic(p)) {
    if (m_cbs.onRecv) m_cbs.onRecv(GetId(), p, (unsigned)n);
    return;
  }
  uint8_t flags = p[9];
  if (n == kSliceHeadLen && (flags & kSliceFlagAck)) {
    if (!m_senderReady.load()) {
      jxPrintf("<ERROR>:RecvProcess m_pUdpSafeSendHelper=NULL\n");
      return;
    }
    m_sender.OnAck(GetLe32(p + 4), p[8]);
    return;
  }
  if (flags & kSliceFlagData) {
    m_receiver.PutSlice(p, n);
    DeliverMessages();
    return;
  }
  jxPrintf("<ERROR>:RecvProcess Invalid Date Head\n");
}

void CPeerConnect::Flush() {
  const uint32_t now = NowMs32();
  if (m_receiver.GiveUpStalled(now, kSilenceLimitMs) > 0) {
    m_givenUp.fetch_add(1);
    jxPrintf("<ERROR>:connect[%d] gave up an incoming message that never completed\n", GetId());
    DeliverMessages();
  }
  int alen = 0;
  while (const uint8_t* a = m_receiver.PopAck(&alen)) Send(a, alen);
  if (!m_senderReady.load()) return;
  std::map<uint32_t, SliceRef> out;
  m_sender.GetSlicesToSend(out, now);
  for (auto& kv : out) Send(kv.second.data, kv.second.len);
  uint32_t due;
  if (m_sender.NextDue(now, &due)) CEventIOThread::Instance()->WakeAt(GetId(), due);
}

void CPeerConnect::OnEvent(int type) {
  std::lock_guard<std::mutex> g(m_ioLock);
  if (GetState() != kStateConnected || !m_sock) return;
  if (type == kEventRead) {
    uint8_t buf[4096];
    sockaddr_in from{};
    int n;
    while ((n = m_sock->RecvFrom(buf, sizeof buf, &from)) >= 0) {
      if (n < 4) continue;
      uint32_t code = CodeOf(buf, n);
      if (code == PROBE_REQ) {
        if (ProbeIdentityOk(buf, n)) SendProbe(PROBE_RSP, from, GetLe32(buf + 108));
        continue;
      }
      if (code == PROBE_RSP) continue;
      // Everything else must come from the learned peer address, or from the other path when
      // both were tried and the peer settled on the other one. Its direct path is preferred:
      // traffic from there moves us off the relay, so both ends end up on one path.
      if (!FromLearned(from)) {
        bool direct = false;
        if (!FromOtherPath(from, &direct)) continue;
        if (direct && (code == HEARTBEAT || code == PEER_DATA)) SetLearned(from);
      }
      if (code == HEARTBEAT && n == 8) {
        m_heard.store(true);
        NotePeerFlags(GetLe16(buf + 6));
      } else if (code == PEER_DATA && n >= 12) {
        m_heard.store(true);
        RecvProcess(buf + 12, n - 12);
      } else if (code == PEER_CLOSE) {
        if (!m_peerClosing.exchange(true)) SendCtl(PEER_CLOSE, from);
      } else if (code == PEER_SLEEP) {
        if (!m_peerParked.exchange(true)) SendCtl(PEER_SLEEP, from);
      } else if (code == WAKEUP_REQ) {
        SendCtl(WAKEUP_RSP, from);
      } else {
        jxPrintf("CPeerConnect::OnEvent unknown code 0x%08x len %d\n", code, n);
        JX_WHERE();
      }
    }
  }
  if (!m_peerClosing.load() && !m_peerParked.load()) Flush();
}

}  // namespace jxnat
