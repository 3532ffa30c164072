#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transportrelay {

struct Behaviour {
    std::string requiredAuthCode;     // non-empty: requests with another code close the link
    bool splitResponses = false;      // each device chunk as two responses in one segment
    bool strayResponses = false;      // before each chunk: an empty response and one for another id
};

struct Request {
    std::string authCode, destUuid, srcUuid, host, cseq, contentType, userAgent;
    int bodyLength = 0;
};

struct Counters {
    int connections = 0;
    int requests = 0;
};

// Transport relay stand-in on loopback: reads "POST /PrivateData" requests, passes their bodies
// to the device port registered for "DestUuid", and wraps the device's bytes as responses
// addressed to the link's "SrcUuid". Its code is its own.
class TransportRelay {
public:
    TransportRelay();
    ~TransportRelay();
    int Start();
    void Stop();
    int Port() const { return m_port; }
    void AddDevice(const std::string& uuid, int port);
    void Update(const std::function<void(Behaviour&)>& fn);
    Counters Get() const;
    std::vector<Request> Requests() const;

private:
    void AcceptLoop();
    void Serve(int fd);

    mutable std::mutex m_mu;
    Behaviour m_b;
    Counters m_c;
    std::vector<Request> m_requests;
    std::map<std::string, int> m_devices;
    std::atomic<bool> m_stop{false};
    int m_fd = -1;
    int m_port = 0;
    std::vector<std::thread> m_threads;
};

} // namespace transportrelay
