// A fake P2P server for tests: server list, WAN address, NAT-type test, uuid
// registration and lookup, connect-request forwarding and a relay, all over UDP.
#pragma once
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakep2p {

struct Options {
  std::vector<std::string> ips;         // addresses to serve on; the first is the main one
  std::vector<std::string> serverList;  // SEVLIST_RSP entries (default: ips)
  std::string relayIp;                  // empty: no relay
  int relayPort = 9100;
  int relayCapacity = 16;               // registrations before the relay says it is full
  uint32_t limitWord = 0;               // put at offset 204 of forwarded requests
  bool answerConeTest = true;
  bool answerPortTest = true;
  bool answerServerList = true;
  bool answerRegistration = true;       // false: registrations are counted but never answered
  // Makes every connection go through the relay: WAN answers look symmetric, the device is
  // reported symmetric, and forwarded requests carry skip 1 and a distinct public IP text.
  bool forceRelay = false;
  // Seeded faults of the relay: loss and duplication (0..1), delay and jitter in ms.
  double relayLoss = 0;
  double relayDup = 0;
  int relayDelayMs = 0;
  int relayJitterMs = 0;
  uint32_t relaySeed = 1;
};

class FakeP2PServer {
 public:
  explicit FakeP2PServer(Options opt);
  ~FakeP2PServer();
  // Binds every socket and starts the thread; false when a bind failed.
  bool Start();
  void Stop();

  int Registered(const std::string& uuid);  // registrations seen for the uuid
  int ConnectRequests();
  int RelayRegistrations();
  int RelayForwarded();
  int ServerListRequests();
  int RegistrationRequests();  // every registration datagram, answered or not
  int RelayRefusals();         // relay registrations answered with "full"
  // Switches for fault tests, effective for the next datagram.
  void SetAnswerRegistration(bool on) { answerReg_.store(on); }
  void SetRelayCapacity(int n) { relayCapacity_.store(n); }
  // True when no datagram waits on any socket and none is being handled or held back: every
  // answer to what was sent before the call has been sent (loopback delivers synchronously).
  bool Idle();

 private:
  struct Sock {
    int fd;
    std::string ip;
    int port;
  };
  struct Reg {
    sockaddr_in addr;
    int fdIndex;
    int natType;
    std::string ip;
  };
  struct RelayEnd {
    sockaddr_in addr;
    std::string peerKey;  // destination uuid and connection number
  };
  struct Delayed {
    std::chrono::steady_clock::time_point due;
    size_t idx;
    std::vector<uint8_t> bytes;
    sockaddr_in to;
  };
  void Run();
  void RelaySend(size_t idx, const uint8_t* p, int n, const sockaddr_in& to);
  void FlushDelayed();
  void Handle(size_t idx, const uint8_t* p, int n, const sockaddr_in& from);
  void SendFrom(size_t idx, const void* data, int len, const sockaddr_in& to);
  int FindSock(const std::string& ip, int port);

  Options opt_;
  std::vector<Sock> socks_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex lock_;
  std::map<std::string, Reg> regs_;
  std::map<std::string, int> regCount_;
  std::map<std::string, std::pair<sockaddr_in, int>> callers_;  // uuid#number -> address, socket
  std::map<std::string, RelayEnd> relay_;                    // uuid#number -> end
  std::mt19937 relayRng_;
  std::vector<Delayed> delayed_;
  std::atomic<int> connectReqs_{0}, relayRegs_{0}, relayFwd_{0}, listReqs_{0}, regReqs_{0}, relayRefusals_{0};
  std::atomic<bool> answerReg_{true};
  std::atomic<int> relayCapacity_{16};
  std::atomic<bool> busy_{false};
};

}  // namespace fakep2p
