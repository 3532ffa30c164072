// One UDP connection to one remote uuid: introduction by the server, hole punching or
// the relay, the connected state with heart-beats, closing and parking.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "UdpSafeHelper/UdpSafeRecvHelper.h"
#include "UdpSafeHelper/UdpSafeSendHelper.h"
#include "event/EventCenter.h"
#include "jxnat/vv_nat.h"
#include "jxsocket/UdpSender.h"
#include "support/CThread.h"

namespace jxnat {

enum PeerState {
  kStateWanIp = 0,
  kStateRequest = 1,
  kStateCalleeInfo = 2,
  kStatePunch = 3,
  kStateRelayReg = 4,
  kStateRelayShake = 5,
  kStateConnected = 6,
  kStateClosed = 7,
  kStateParked = 8,
};

extern std::atomic<int> g_is_cache_enable;

struct PeerInfo {
  uint32_t limit = 0;
  uint32_t otherConnNo = 0;
  std::string publicIp;
  int publicPort = 0;
  std::string lanList;
  int localPort = 0;
  std::string relayIp;
  int relayPort = 0;
};

class CPeerConnect : public CThread, public CEventContext {
 public:
  CPeerConnect(int id, int type, const char* serverIp, int serverPort, const NatCallbacks* cbs,
               int sliceSize);
  ~CPeerConnect() override;

  // Callee: the caller's details from the forwarded request; before SetInfo.
  void SetPeerInfo(const PeerInfo& info);
  // Makes the socket and the LAN list and starts the thread; -1 on failure.
  int SetInfo(const char* ownUuid, const char* destUuid, int skip);
  // Called on the connection's thread when it parks (the owner re-keys its table).
  void SetParkHook(std::function<void()> hook) { m_parkHook = std::move(hook); }

  int GetId() const { return m_id.load(); }
  int GetState() const { return (int)(m_stateWord.load() >> 32); }
  int GetCounter() const { return (int)(uint32_t)m_stateWord.load(); }
  int GetError() const { return m_error.load(); }
  int GetType() const { return m_type; }
  uint32_t GetConnNo() const { return m_connNo; }
  const std::string& GetDestUuid() const { return m_destUuid; }
  std::string GetOtherPublicIp();
  int GetOtherPublicPort();
  bool ThreadEnded() const { return m_threadEnded.load(); }
  // Punching rounds sent when the connection got through (0 when it did without punching).
  uint32_t RoundsAtConnect() const { return m_roundsAtConnect.load(); }
  // Whether a relay registration was sent for this connection.
  bool RelayRegistrationSent() const { return m_relayRegSentFlag.load(); }
  // Readable once the connection is connected (and registered with the event thread) or
  // closed; the connect waits on it.
  int OutcomeFd() const { return m_outcomeFd; }
  bool EventsRegistered() const { return m_registered.load(); }
  bool ConnectedReported() const { return m_connectedReported.load(); }
  // Incomplete incoming messages given up after the silence limit.
  uint32_t MessagesGivenUp() const { return m_givenUp.load(); }
  // No sign of progress for this long ends a connection, and gives up a message stuck
  // at the left edge of the receive window.
  static constexpr uint32_t kSilenceLimitMs = 150 * 200;
  static constexpr int kSendBuffer = 262144;
  static constexpr uint32_t kRelayShakeRounds = 21;
  // Punching rounds before the relay is tried alongside. A direct path that works is through
  // within the first round (bench_nat, 20 ms round trip, 0-10 % loss: every direct connection
  // was through before its second round); the second round covers a lost probe or an end that
  // starts punching late. Earlier, links that end direct also take a relay registration
  // (with the relay raced from the second round, 13 of 30 did under load); later, a blocked
  // link waits longer for the relay (a round is 225 ms).
  static constexpr uint32_t kRelayRaceRound = 2;
  static constexpr uint16_t kFlagWideWindow = 4;
  // Our receive window (262144-byte store, 1440-byte slots), and what a peer that does not
  // announce one is taken to hold (131072 / 1400).
  static constexpr int kWideWindow = 262144 / 1440;
  static constexpr int kNarrowWindow = 131072 / 1400;
  // Slices the sender keeps in flight: the peer's receive window.
  int SendWindow() const { return m_peerWide.load() ? kWideWindow : kNarrowWindow; }

  void RequestClose();
  void RequestResend() { m_reRequest.store(true); }
  int Wake();
  int GetConnectType(uint32_t* limit);
  int SafeUdpSend(const void* data, int len, int start, int end);
  int Send(const void* data, int len);

  void OnEvent(int type) override;
  void ThreadProc() override;

 private:
  void SetState(int state, int counter);
  void SetCounter(int counter);
  void RecvProcess(const uint8_t* p, int n);
  void Flush();
  int ReadOne(uint8_t* buf, int size, sockaddr_in* from);
  bool FromServer(const sockaddr_in& a) const;
  bool FromLearned(const sockaddr_in& a);
  bool FromRelay(const sockaddr_in& a) const;
  // The path not chosen: the relay when connected directly (and registered there), the
  // peer's proven direct address when connected through the relay.
  bool FromOtherPath(const sockaddr_in& a, bool* direct);
  void SetDirect(const sockaddr_in& a);
  bool IsAnnounced(const std::string& ip, int port);
  bool ProbeIdentityOk(const uint8_t* p, int n);
  void SetLearned(const sockaddr_in& a);
  bool LearnedKnown();
  void SendCtl(uint32_t code, const sockaddr_in& to);
  void SendCtlLearned(uint32_t code);
  void SendConnectReq(bool repeat);
  void SendProbe(uint32_t code, const sockaddr_in& to, uint32_t countField);
  void SendHeartbeat(const sockaddr_in& to);
  void EnterConnected();
  void LeaveConnected();
  void RegisterEvents();
  void UnregisterEvents();
  void AfterPunchFailed();
  void PunchOrRelay();
  void ResendOrGiveUp(int n, int c, int every, int limit, int error);
  bool GoRelayInstead();
  void StepWanIp(int c);
  void StepRequest(int c);
  void StepCalleeInfo(int c);
  void StepPunch(int c);
  void StepRelayReg(int c);
  void StepRelayShake(int c);
  void StepConnected(int c);
  void StepParked(int c);
  // Handshake datagrams of the punching and relay states; true when the state changed.
  bool HandleShake(const uint8_t* buf, int n, const sockaddr_in& from, bool viaRelay);
  bool HandleRelayShake(const uint8_t* buf, int n, const sockaddr_in& from, bool racing);
  bool DrainShake(bool viaRelay);
  static constexpr int kEarlyConnected = -3;
  int ReadServerAnswer(uint8_t* buf, int size, sockaddr_in* from,
                       const std::function<bool(const uint8_t*, int, const sockaddr_in&)>& isAnswer);
  void SendEarlyProbes();
  bool EarlyShake(const uint8_t* buf, int n, const sockaddr_in& from);
  void SendRelayReg(const PeerInfo& p);
  void SendRelayProbe();
  void ConnectedBy(const sockaddr_in& from, const uint8_t* buf, int n, bool data);
  void NoteRtt(const uint8_t* rsp, int n, uint64_t sentAt, uint32_t sentCount);
  void DeliverMessages();
  void Park();
  void TurnWait(bool pause);
  // Flags of probe answers and heart-beats: bit 1 caching; bit 2 "my receive window holds
  // kWideWindow slices", which ends of older builds neither send nor look at.
  uint16_t CacheFlags() const { return (uint16_t)((g_is_cache_enable.load() == 1 ? 2 : 0) | kFlagWideWindow); }
  void NotePeerFlags(uint16_t flags);
  void SignalOutcome();
  void NoteProbeSent();

  NatCallbacks m_cbs{};
  std::string m_serverIp;
  int m_serverPort;
  sockaddr_in m_serverAddr{};
  bool m_serverUsable = false;
  std::atomic<int> m_id;
  int m_type;
  std::string m_ownUuid;
  uint32_t m_connNo;
  std::string m_destUuid;
  std::mutex m_infoLock;  // guards the texts and addresses below
  PeerInfo m_peer;
  std::string m_ownPublicIp;
  int m_ownPublicPort = 0;
  std::string m_ownLanList;
  int m_localPort = 0;
  std::string m_learnedIp;
  int m_learnedPort = 0;
  sockaddr_in m_learnedAddr{};
  std::unique_ptr<UdpSender> m_sock;
  std::atomic<uint64_t> m_stateWord{0};
  std::atomic<bool> m_closeRequest{false};
  uint32_t m_probeCount = 0;
  int m_regCount = 0;
  uint32_t m_shakeCount = 0;
  uint16_t m_hbSeq = 0;
  int m_lastLife = 0;
  int m_sliceSize;
  std::mutex m_sendHelperLock;
  CUdpSafeSendHelper m_sender;
  UdpSafeRecvHelper m_receiver;
  std::atomic<bool> m_senderReady{false};
  std::atomic<bool> m_relayFull{false}, m_connectedReported{false}, m_reuseAllowed{false},
      m_wakeFailed{false}, m_resend{false}, m_reRequest{false}, m_peerClosing{false},
      m_peerParked{false}, m_heard{false}, m_registered{false}, m_threadEnded{false};
  std::atomic<int> m_error{0};
  int m_skip = 0;
  std::atomic<uint32_t> m_limit{0};
  // Serialises socket reads between the connection's thread and the event thread.
  std::mutex m_ioLock;
  std::function<void()> m_parkHook;
  uint64_t m_probeSentAt = 0;     // the last probe of ours and its count, for the round trip
  uint32_t m_probeSentCount = 0;
  uint64_t m_relayProbeSentAt = 0;
  uint32_t m_relayProbeSentCount = 0;
  int m_handshakeRtt = -1;
  bool m_pause = false;           // sleep after this turn even though the counter is 0
  bool m_earlyTurn = false;       // the coming turn runs early for a datagram
  uint64_t m_turnDue = 0;         // when the coming turn is due (0: not yet set)
  // The relay tried alongside punching: registration sent, and answered.
  bool m_relayRegSent = false;
  std::atomic<bool> m_relayRegSentFlag{false};
  std::atomic<uint32_t> m_roundsAtConnect{0};
  std::atomic<bool> m_relayRegistered{false};
  // The peer's address as its own probes and answers came from (under m_infoLock).
  sockaddr_in m_directAddr{};
  bool m_directKnown = false;
  // Data that arrived with the handshake's last step, handed on once connected.
  std::vector<uint8_t> m_firstData;
  std::atomic<bool> m_peerWide{false};
  std::atomic<uint32_t> m_givenUp{0};
  int m_outcomeFd = -1;
};

// The IPv4 addresses of this host's interfaces without 127.0.0.1, joined by ","; -1 on failure.
int GetMyLocalIPList(std::string* out);

}  // namespace jxnat
