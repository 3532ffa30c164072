#pragma once
// The simulated device's answer to the LAN search: a UDP socket on the search port that
// answers every search request (id 1530) with one or more answers (id 1531 and a JSON
// "NetWork.NetCommon" body). Test peer only; shares no code with the SDK.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

namespace simdevice {

struct LanAnswer {
  std::string mac = "00:12:34:56:78:9a";
  std::string serial = "0123456789abcdef";
  std::string hostIp = "127.0.0.1";  // as the device announces it ("HostIP")
  bool hexHostIp = true;              // "0x%08X" (first number in the lowest byte) or dotted
  int tcpPort = 34567;
  int channels = 1;
  std::string deviceType = "0";       // written as it stands, e.g. "00" for the odd firmware
};

struct LanRequestSeen {
  std::string bytes;       // the whole datagram
  uint16_t sourcePort = 0;
  std::string source;      // dotted address
  std::string destination; // dotted address the datagram was sent to (broadcast or not)
};

class LanResponder {
 public:
  LanResponder() = default;
  ~LanResponder();
  LanResponder(const LanResponder&) = delete;
  LanResponder& operator=(const LanResponder&) = delete;

  // Answers go to the requester's address at answerPort. 0, or a negative errno.
  int Start(uint16_t listenPort = 34569, uint16_t answerPort = 34569);
  void Stop();
  // What every request is answered with, in order (several: duplicates, spoofs ...).
  void SetAnswers(std::vector<LanAnswer> answers);
  std::vector<LanRequestSeen> Requests();

 private:
  void Loop();
  int fd_ = -1;
  uint16_t answerPort_ = 34569;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<LanAnswer> answers_{LanAnswer{}};
  std::vector<LanRequestSeen> seen_;
};

}  // namespace simdevice
