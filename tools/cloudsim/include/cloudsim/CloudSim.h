#pragma once
// Simulated cloud: the web services the SDK's cloud clients talk to, served over plain
// HTTP and HTTPS (its own test CA) on loopback. Test peer only: its HTTP parsing, Base64,
// gzip and AES are its own, so a fault in the SDK's client cannot hide behind the same
// fault here. Each service keeps a little state (accounts, device lists, authorisation
// codes) that tests set up and inspect; fault switches change what a service answers.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cloudsim/RequestSign.h"

namespace cloudsim {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived.
struct Request {
    bool tls = false;
    std::string listener;  // tag of an extra listener ("" for the main ones)
    std::string method;
    std::string target;  // as sent (a path or an absolute URL)
    std::string path;    // without scheme, host and query
    std::string query;   // raw text after "?"
    Fields headers;      // names as sent, in arrival order
    std::string body;    // raw body bytes
    Fields form;         // multipart text parts (names as sent, values as sent), in order
    std::string service;  // the service id the request was routed to ("" when none)

    std::string Header(const std::string& name) const;  // ASCII case ignored; "" when absent
    bool HasHeader(const std::string& name) const;
    std::string Form(const std::string& name) const;    // first part of that name, as sent
    std::vector<std::string> FormAll(const std::string& name) const;
    std::vector<std::string> FormNames() const;
    std::string QueryParam(const std::string& name) const;  // percent-decoded
};

struct Reply {
    int status = 200;
    Fields headers;
    std::string body;
    bool chunked = false;  // send the body in chunks
    bool gzip = false;     // gzip the body (marks "Content-Encoding: gzip")
    // Keep the connection open for the next request (unless the request asked to close).
    bool keepAlive = false;
    // No Content-Length head, as servers answer a 304 (which never has a body).
    bool noLength = false;
};

// Fault switches, per service id or "*" for every service.
struct Faults {
    int delayMs = 0;           // wait before answering (bounded by Stop)
    int refuseStatus = 0;      // answer with this HTTP status and an empty body
    bool closeEarly = false;   // read the request, then close without a byte
    bool cutBody = false;      // send the head and half the body, then close
    bool hasCode = false;      // replace the JSON "code" of the reply by `code`
    int code = 0;
    bool dropCode = false;     // leave "code" out of the reply
    std::string rawBody;       // non-empty: answer exactly this body (encoded as the service does)
    bool emptyBody = false;    // answer an empty body (with the service's status)
    int replyStatus = 0;       // answer normally, but with this HTTP status
    bool chunked = false;      // alarm pictures: send the body in chunks, its size unannounced
};

// A device in an account's list. Text members go out as JSON strings; raw members as
// written (so a test can send "port" as a number); members absent from both are left out.
struct Device {
    std::string mac;
    std::map<std::string, std::string> text;
    std::map<std::string, std::string> raw;
    std::map<std::string, std::string> codes;  // dss, pms, alc, css, tps, p2p, rps
    std::set<std::string> grantable;           // services a grant (c933/c934) may issue
};

struct Account {
    std::string user;      // plain user name
    std::string password;
    std::string userId;
    std::vector<Device> devices;
    std::string email;
    std::string phone;
    // The "data" member of a successful "sys_login" reply, as raw JSON ("" gives "ok"): a
    // test puts the site links that the login hands out here.
    std::string loginData;
};

// The square's view of devices and photo sets (service state, read by tests).
struct SquarePhoto {
    std::string id;
    std::string title, description, location;
    std::string fileName;  // as the upload named it
    std::string bytes;     // the uploaded file
    bool cover = false;
};

struct PhotoSet {
    std::string id;
    std::string owner;  // user name as the path gave it, percent-decoded
    std::string name, location, description, style;
    std::vector<SquarePhoto> photos;
};

struct SquareComment {
    std::string user;
    std::string target;  // the request text (a device id)
    std::string body;    // the request data
};

struct SquareState {
    std::set<std::string> unregistered;          // devices v939 answers 10002 for, until v931
    std::map<std::string, std::string> published;  // device -> title (v927; v929 removes)
    std::map<std::string, std::string> shared;     // device -> title (v928; v930 removes)
    std::vector<PhotoSet> photoSets;
    std::vector<SquareComment> comments;
    int nextId = 1;
};

struct Options {
    std::string bindAddress = "127.0.0.1";
    uint16_t httpPort = 0;   // 0: a free port
    uint16_t httpsPort = 0;  // 0: a free port
    std::string certDir;     // where ca.pem is written; empty: a new temporary folder
    bool checkSignatures = true;
    // Key prefixes of the request signatures (RequestSign.h), as the clients are set up.
    std::string signPrefixV1 = kSignPrefixV1;
    std::string signPrefixV2 = kSignPrefixV2;
};

// A served service module: claims requests by path and answers them.
class Service {
public:
    virtual ~Service() {}
    // The service id of a request this module answers, or "".
    virtual std::string Match(const Request& req) = 0;
    virtual void Handle(const Request& req, Reply& reply) = 0;
};

class CloudSim;

// The MI server: device lists (c928, c925, c926, c927, c932), authorisation codes (c9311,
// c933, c934, c9312) and the video-square login and logout.
class MiService : public Service {
public:
    explicit MiService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

// The account web service "/api/app.php" (service ids "app:<action>"): registration,
// verification codes, login, password change and reset, user information, binding.
class AppService : public Service {
public:
    explicit AppService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

// The square services (v925..v939, p825..p832; signed, Base64 replies) and the device
// genuineness lookup ("genuine"). Keeps the square's state (`CloudSim::Square`): devices
// unknown to the square (v939 answers 10002 until v931 registers them), published and shared
// devices (publishing an already published device answers 20001), comments and photo sets
// with their uploaded photos. Operations on unknown ids act on new entries; deletes of unknown
// ids succeed.
class SquareService : public Service {
public:
    explicit SquareService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

// Status servers (one extra listener per road, tags "status:P2P", "status:TPS", "status:DSS",
// "status:CSS", "status:RPS", "status:IDR") and the configuration server's per-device DNS
// (tag "cfg", service id "dns"). Faults: hasCode sets ErrorNum, rawBody replaces the reply.
class StatusService : public Service {
public:
    explicit StatusService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

// The alarm push service (AlarmCenter protocol; listener tag "push", service ids
// "push:<MessageType>") and the alarm-picture server (tag "pic", id "pic"). A request whose
// AuthCode is not the device's "pms" code is refused with "check authcode failed".
// Faults: hasCode sets ErrorNum, rawBody replaces the reply; the picture server honours
// refuseStatus and emptyBody.
class AlarmService : public Service {
public:
    explicit AlarmService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

// Cloud storage: the CSS command service (listener "css", ids "css:<cmd>"; checks "auth"
// against the device's "css" code) and the object store (listener "kss", id "kss"; objects
// fetched with the authorization the CSS handed out).
class CssService : public Service {
public:
    explicit CssService(CloudSim& sim) : m_sim(sim) {}
    std::string Match(const Request& req) override;
    void Handle(const Request& req, Reply& reply) override;
private:
    CloudSim& m_sim;
};

struct StoredSegment {
    std::string id;
    std::string begin;  // HH-MM-SS
    std::string end;
    std::vector<std::pair<std::string, std::string>> objects;  // name (HH-MM-SS) -> bytes
};

class CloudSim {
public:
    explicit CloudSim(Options o = Options());
    ~CloudSim();
    CloudSim(const CloudSim&) = delete;
    CloudSim& operator=(const CloudSim&) = delete;

    // 0, or -1 when a listener or the certificates could not be made.
    int Start();
    void Stop();
    uint16_t HttpPort() const { return m_httpPort; }
    uint16_t HttpsPort() const { return m_httpsPort; }
    std::string CaFile() const;  // PEM of the test CA that signed the server certificate
    std::string Host() const { return m_opt.bindAddress; }

    // State (all thread-safe).
    void AddAccount(const Account& a);
    bool GetAccount(const std::string& user, Account& out) const;
    // Runs f on the account under the state lock; false when there is no such account.
    bool EditAccount(const std::string& user, const std::function<void(Account&)>& f);
    void SetFaults(const std::string& service, const Faults& f);
    void ClearFaults();
    Faults FaultsFor(const std::string& service) const;

    // Video-square login: the "Set-Cookie" header values a successful login sends
    // (by default a session id and an account cookie, each with ";path=/").
    void SetLoginCookies(const std::vector<std::string>& values);
    std::vector<std::string> LoginCookies() const;
    // Device lists asked for with "Accept-Encoding: gzip" go out gzip-compressed and chunked
    // (the default); off: plain with a Content-Length.
    void SetGzipLists(bool on);
    bool GzipLists() const;

    // Square state: a copy, and a change under the state lock.
    SquareState Square() const;
    void EditSquare(const std::function<void(SquareState&)>& f);
    void ResetSquare();
    SquareState& SquareLocked() { return m_square; }

    // Counters and the request log (the newest 2000 requests).
    int Count(const std::string& service) const;
    int Total() const;
    std::vector<Request> Requests(const std::string& service = "") const;
    Request Last(const std::string& service) const;
    void ResetCounters();

    // Verification code last sent to a phone number or e-mail address ("" when none).
    std::string VerificationCode(const std::string& target) const;
    void SetVerificationCodeLocked(const std::string& target, const std::string& code) {
        m_verify[target] = code;
        if (!code.empty() && m_onCode) m_onCode(target, code);
    }
    // Called (under the state lock) with each code the service "sends": the stand-in of the
    // SMS or mail delivery, so a person trying the program can read the code.
    void SetCodeObserver(std::function<void(const std::string& target, const std::string& code)> f) { m_onCode = std::move(f); }
    std::string VerificationCodeLocked(const std::string& target) const;

    // An extra plain-HTTP listener whose requests carry the tag; returns its port (0 on error).
    uint16_t AddListener(const std::string& tag);
    // Takes the listeners of a tag down: no more connections are accepted (connects are
    // refused) and every open connection of the tag is cut. ReopenListener listens again on
    // the same port (returns it, 0 on error): a server restart as clients see it.
    void CloseListener(const std::string& tag);
    uint16_t ReopenListener(const std::string& tag);
    // Open connections of a tag.
    int OpenConnections(const std::string& tag) const;
    // No exchange with the tag's listeners is under way: nothing waits to be accepted, read or
    // answered (cmake/testing/XsQuietPeer.h). Tests that move a virtual clock wait for it first.
    bool Quiet(const std::string& tag = "") const;
    // Status answers: members of the reply item for (road, serial), as JSON text without
    // braces, e.g. "\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\"". Unset: offline.
    void SetStatusReply(const std::string& road, const std::string& serial, const std::string& members);
    std::string StatusReplyLocked(const std::string& road, const std::string& serial) const;
    // Per-device DNS answers of the configuration server ("" or unset: "Not Found").
    void SetDnsServer(const std::string& serial, const std::string& server);
    std::string DnsServerLocked(const std::string& serial) const;

    // Alarm records kept for a device (members of an "AlarmArray" element, as JSON text
    // without braces) and the push subscriptions (serial -> token; absent: none).
    void AddAlarm(const std::string& serial, const std::string& members);
    std::vector<std::string> AlarmsLocked(const std::string& serial) const;
    void DeleteAlarmLocked(const std::string& serial, const std::string& id);
    std::map<std::string, std::string> Subscriptions() const;
    void SetSubscriptionLocked(const std::string& serial, const std::string& token, bool on);
    // Bytes the picture server sends for every picture of a known device (empty: a short
    // marker text naming the file).
    void SetAlarmPicture(const std::string& bytes);
    std::string AlarmPictureLocked() const { return m_alarmPicture; }

    // Stored recordings of a device (stream name such as "ch01mainNormal", mark "n"/"m").
    void AddStoredSegment(const std::string& serial, const std::string& stream, const std::string& mark,
                          const std::string& day, const StoredSegment& seg);
    std::map<std::string, std::vector<StoredSegment>> StorageLocked(const std::string& serial) const;
    int ObjectStorePort() const { return m_kssPort; }

    // Modules added here are asked before the built-in ones.
    void AddService(std::shared_ptr<Service> s);

    // Helpers shared by the modules.
    bool CheckSignatures() const { return m_opt.checkSignatures; }
    // The signature a signed request of this time and payload must carry.
    std::string Signature(int variant, uint64_t timeMs, const std::string& payload) const {
        return RequestSignature(variant, timeMs, payload, variant == 2 ? m_opt.signPrefixV2 : m_opt.signPrefixV1);
    }
    std::mutex& StateLock() const { return m_state; }
    Account* FindAccountLocked(const std::string& user);
    Device* FindDeviceLocked(const std::string& mac, Account** owner = nullptr);
    Account* FindAccountByTargetLocked(const std::string& phoneOrEmail);
    void AddAccountLocked(const Account& a) { m_accounts[a.user] = a; }

private:
    struct Impl;
    struct Listener;
    void AcceptLoop(int listenFd, bool tls, std::string tag, const std::atomic<bool>* closed = nullptr);
    void Serve(int fd, bool tls, const std::string& tag);
    void Record(const Request& r);

    Options m_opt;
    uint16_t m_httpPort = 0;
    uint16_t m_httpsPort = 0;
    std::unique_ptr<Impl> m_impl;
    mutable std::mutex m_state;
    std::map<std::string, Account> m_accounts;
    std::vector<std::string> m_loginCookies{"JSESSIONID=sim0001;path=/", "acct=v1;path=/"};
    bool m_gzipLists = true;
    SquareState m_square;
    std::map<std::string, std::string> m_verify;
    std::function<void(const std::string&, const std::string&)> m_onCode;
    std::map<std::string, std::string> m_statusReplies;
    std::map<std::string, std::string> m_dns;
    std::map<std::string, std::vector<std::string>> m_alarms;
    std::string m_alarmPicture;
    std::map<std::string, std::string> m_subs;
    std::map<std::string, std::vector<StoredSegment>> m_storage;  // "serial|stream|mark|day"
    std::atomic<int> m_kssPort{0};
    mutable std::mutex m_logLock;
    std::map<std::string, int> m_counts;
    int m_total = 0;
    std::vector<Request> m_log;
    std::map<std::string, Faults> m_faults;
    std::vector<std::shared_ptr<Service>> m_services;
};

// Wire helpers of the simulator (its own, independent of the SDK's).
namespace wire {
std::string Base64Encode(const std::string& bytes);
std::string Base64Decode(const std::string& text);
std::string PercentDecode(const std::string& text);
std::string PercentEncode(const std::string& text);  // everything but letters, digits, -._~
std::string Gzip(const std::string& bytes);
// Replaces (or adds, or with drop removes) the top-level "code" member of a JSON object text.
std::string WithCode(const std::string& json, const Faults& f);
// AES-128-ECB with PKCS#7 padding over hexadecimal text (either case); "" on any error.
std::string AesDecryptHex(const std::string& hex, const std::string& key16);
std::string JsonQuote(const std::string& s);
}  // namespace wire

}  // namespace cloudsim
