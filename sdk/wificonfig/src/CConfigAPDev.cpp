/*
 * Runs one Wi-Fi configuration job as five threads: one sends the settings, the others wait for
 * the device through UDP, TCP, the configuration server and a LAN search. Texts from the listeners
 * go through OnDeviceText to Report, while LanCheck hands its records to Report directly. Report
 * drops repeats, stops the sending and tells the manager and the UI. The threads share m_stop, the
 * deadline and, under m_lock, the list of reported devices. After the deadline the job object
 * stays until StopConfig joins the threads and deletes it.
 */
#include "wificonfig/CConfigAPDev.h"
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "base/XSocket.h"
#include "base/XValues.h"
#include "device/CDataCenter.h"
#include "device/DeviceUtil.h"
#include "device/LanSearch.h"
#include "wificonfig/QuickConfigSend.h"

#define CFG_LOG(...) XLog_Message(3, 0, "SDK_LOG", __VA_ARGS__)

namespace {
// StopConfig holds this lock while it joins the threads, so code running on a job thread must not
// take it: the join would then never return.
std::recursive_mutex g_jobLock;
CConfigAPDev* g_job = nullptr;
std::atomic<int> g_manager{-1};
std::atomic<CConfigAPDev::SearchFn> g_search{nullptr};
std::mutex g_setLock;
SConfigAPSettings g_settings;

constexpr uint32_t kQueryCode = 0x80022015u;

int UdpSocket(int port, int timeoutMs) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // 500 ms becomes 0 s and 500000 µs. The receive timeout is what lets a listener's loop look at
    // IsRunning again when nothing arrives.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Record addresses keep the first number in the lowest byte; so does an in_addr in memory.
uint32_t RecordAddress(const in_addr& a) {
    const uint8_t* b = (const uint8_t*)&a.s_addr;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void PostToManager(int id, int param1 = 0, XData* data = nullptr) {
    int h = g_manager;
    // Only a negative handle falls back to the process's device manager; a handle set to 0 mutes
    // these messages.
    if (h < 0) h = CDataCenter::Handle();
    if (h <= 0) {
        XAutoRef<XData> drop(data); // nobody to tell: a new record goes here
        return;
    }
    XBASIC::PostNew(h, id, param1, 0, 0, nullptr, data, 0, 0, -1, data ? data->data : nullptr);
}
} // namespace

void CConfigAPDev::SetManagerHandle(int handle) { g_manager = handle; }
void CConfigAPDev::SetSearchFunction(SearchFn fn) { g_search = fn; }
void CConfigAPDev::SetSettings(const SConfigAPSettings& s) {
    std::lock_guard<std::mutex> g(g_setLock);
    g_settings = s;
}
SConfigAPSettings CConfigAPDev::Settings() {
    std::lock_guard<std::mutex> g(g_setLock);
    return g_settings;
}

// The job works on its own copy of the settings, so a later SetSettings affects only the next job.
CConfigAPDev::CConfigAPDev() : m_set(Settings()) {}
CConfigAPDev::~CConfigAPDev() {}

bool CConfigAPDev::Running() {
    std::lock_guard<std::recursive_mutex> g(g_jobLock);
    return g_job != nullptr;
}

int CConfigAPDev::StartConfig(int receiver, const char* ssid, const char* configText, const char* netText,
                              const char* gateway, int encType, int broadcast, const uint8_t* mac, int timeoutMs,
                              int generation) {
    std::lock_guard<std::recursive_mutex> g(g_jobLock);
    // A job whose deadline has passed still counts as present: StopConfig has to be called before
    // the next start.
    if (g_job) {
        CFG_LOG("EE_OBJ_EXIST EEEEEEEEEEEEEEE\n");
        return EE_OBJ_EXIST;
    }
    // A name or password that would overflow the senders' fields is refused before anything
    // is sent.
    QuickConfigBlock probe{};
    if (!configText || ParseConfigTextPlain(configText, &probe) != 0 || (ssid && strlen(ssid) > 32)) {
        CFG_LOG("CConfigAPDev::StartConfig: network name or password too long\n");
        return EE_APCONFIG_ARGS;
    }
    CConfigAPDev* job = new CConfigAPDev();
    // Posted before any thread exists, so it goes out ahead of every found record of this job.
    PostToManager(EMSG_APCONFIG_STARTED);
    job->m_receiver = receiver;
    job->m_ssid = ssid ? ssid : "";
    job->m_config = configText;
    job->m_net = netText ? netText : "";
    job->m_gateway = gateway ? gateway : "";
    job->m_encType = encType;
    job->m_broadcast = broadcast;
    job->m_generation = generation;
    job->m_started = XBASIC::NowMs();
    // A timeout of zero or less means 120000 ms.
    job->m_deadline = job->m_started + (timeoutMs > 0 ? (uint64_t)timeoutMs : 120000);
    job->m_lastError = 0;
    if (mac) {
        memcpy(job->m_mac, mac, 6);
        CFG_LOG("WifiMac[%x:%x:%x:%x:%x:%x]\n", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    }
    XBASIC::XThreadEntry entries[5] = {&ThreadSender, &ThreadWork3, &ThreadWork4, &ThreadWork1, &ThreadLanCheck};
    // The threads read the fields set above without a lock, so all of them must be filled by now.
    // The result is kept for each thread because Stop may join only those that were created.
    for (int i = 0; i < 5; i++) job->m_threadOk[i] = job->m_threads[i].CreateThread(entries[i], job, 0);
    g_job = job;
    return 1;
}

// Blocks until every created thread has ended, which includes a LAN search in progress; only then
// can the object they use be deleted. Without a job it does nothing.
void CConfigAPDev::StopConfig() {
    std::lock_guard<std::recursive_mutex> g(g_jobLock);
    if (!g_job) return;
    g_job->Stop();
    delete g_job;
    g_job = nullptr;
}

void CConfigAPDev::Stop() {
    CFG_LOG("CConfigAPDev::Stop Enter\n");
    {
        // Under the lock the sender arms the running flag under: it either sees the stop and
        // sends nothing, or has armed already and the stop below is kept.
        XBASIC::XAutoLock l(m_lock);
        m_stop = 1;
    }
    // A Report that begins after this finds no receiver and posts nothing, neither to the UI nor
    // to the manager.
    m_receiver = -1;
    PostToManager(EMSG_APCONFIG_STOPPED);
    // Has to come before the joins: the senders run until this call and do not look at m_stop.
    ConfigSendStop();
    for (int i = 0; i < 5; i++)
        if (m_threadOk[i]) m_threads[i].Join();
    {
        XBASIC::XAutoLock l(m_lock);
        m_found.clear();
    }
    CFG_LOG("CConfigAPDev::Stop Level\n");
}

// A found device does not end the job. The listeners go on until the stop or the deadline, so
// further devices can be reported.
bool CConfigAPDev::IsRunning() const { return !m_stop && XBASIC::NowMs() < m_deadline; }

int CConfigAPDev::ReportedCount() {
    XBASIC::XAutoLock l(m_lock);
    return (int)m_found.size();
}

// The lock is held from the search for a repeat to the insertion, so two threads that hear the
// same device at once report it once. A record with a code of 0 or more is a find; anything else
// goes to the UI as an error code.
void CConfigAPDev::Report(int code, const SDevSearchInfo* rec) {
    XBASIC::XAutoLock l(m_lock);
    int receiver = m_receiver;
    if (code >= 0 && rec) {
        std::string sn(rec->SN, strnlen(rec->SN, sizeof rec->SN));
        // A repeat means the same serial number and the same TCP port; the same serial number on
        // another port is reported again.
        for (auto& f : m_found)
            if (f.serial == sn && f.port == rec->TCPPort) return;
        ConfigSendStop();
        m_found.push_back(Found{sn, rec->TCPPort});
        if (receiver == -1) return;
        XData* toManager = new XData(rec, (int)sizeof *rec, 1);
        PostToManager(EMSG_SEARCH_RECORD, (int)sizeof *rec, toManager);
        XData* toUi = new XData(rec, (int)sizeof *rec, 1);
        // The UI tells the cases apart by param1: the record size for a find, whichever code the
        // caller passed, or the error code.
        auto m = MakeRef<XMSG>(EMSG_APCONFIG_RESULT, (int)sizeof *rec, 0, 0, toUi->data, nullptr, toUi, 0, 0);
        m->sender = -1;
        PostToUI(receiver, m.Get());
        return;
    }
    if (receiver == -1) return;
    PostSimpleToUI(receiver, EMSG_APCONFIG_RESULT, code, 0);
}

int CConfigAPDev::Search(int maxCount, int windowMs, SDevSearchInfo* out) {
    SearchFn fn = g_search;
    if (!fn) fn = &LanSearch::SearchDevices;
    if (!fn || maxCount <= 0) return 0;
    std::vector<char> buf(sizeof(SDevSearchInfo) * maxCount);
    int len = 0;
    if (!fn(buf.data(), (int)buf.size(), &len, windowMs)) return 0;
    // Only whole records count: with 244-byte records, 500 bytes give 2 and the remaining 12 are
    // dropped. The caller's array must have room for maxCount records.
    int n = len / (int)sizeof(SDevSearchInfo);
    if (n > maxCount) n = maxCount;
    if (n > 0) memcpy(out, buf.data(), n * sizeof(SDevSearchInfo));
    return n;
}

int CConfigAPDev::OnDeviceText(const char* text, uint32_t source) {
    // Set before parsing, so once any text has been heard, a job that ends without a find reports
    // the bad text code instead of not found.
    m_lastError = EE_APCONFIG_BAD_TEXT;
    SDevSearchInfo rec;
    memset(&rec, 0, sizeof rec);
    LanSearch::ParseSearchInfo(text ? text : "", &rec);
    if (rec.SN[0] == 0) {
        CFG_LOG("ParseCommConfig_V2 Error[%s] \n", text ? text : "");
        return -1;
    }
    // Anybody on the network can send to the listeners: an announcement counts only from
    // the address it announces.
    if (source != 0 && rec.HostIP != source) {
        CFG_LOG("CConfigAPDev: announcement from another address ignored\n");
        return -1;
    }
    std::string mac(rec.MAC, strnlen(rec.MAC, sizeof rec.MAC));
    std::string lanMac;
    {
        XBASIC::XAutoLock l(m_lock);
        lanMac = m_lanMac;
    }
    // m_lanMac is empty until a search has matched, so without the test for an empty MAC, a text
    // lacking one would pass as already resolved. A resolved MAC is not searched again, as the
    // search holds up the calling listener.
    if (strcmp(rec.SN, "00000000000000") != 0 || (!mac.empty() && mac == lanMac)) {
        Report(0, &rec);
        return 0;
    }
    // The device does not know its serial number yet: find it on the LAN by its MAC.
    std::vector<SDevSearchInfo> found(64);
    int n = Search(64, 2000, found.data());
    for (int i = 0; i < n; i++) {
        if (strncmp(found[i].MAC, rec.MAC, sizeof rec.MAC) == 0) {
            {
                XBASIC::XAutoLock l(m_lock);
                m_lanMac = mac;
            }
            Report(0, &found[i]);
            break;
        }
    }
    // Counts as taken even when no MAC matched: the TCP listener then closes the connection, and a
    // later announcement starts a new search.
    return 0;
}

void* CConfigAPDev::ThreadSender(void* self) {
    static_cast<CConfigAPDev*>(self)->Sender();
    return nullptr;
}
void* CConfigAPDev::ThreadWork3(void* self) {
    static_cast<CConfigAPDev*>(self)->CloudQuery();
    return nullptr;
}
void* CConfigAPDev::ThreadWork4(void* self) {
    static_cast<CConfigAPDev*>(self)->TcpListener();
    return nullptr;
}
void* CConfigAPDev::ThreadWork1(void* self) {
    static_cast<CConfigAPDev*>(self)->UdpListener();
    return nullptr;
}
void* CConfigAPDev::ThreadLanCheck(void* self) {
    static_cast<CConfigAPDev*>(self)->LanCheck();
    return nullptr;
}

void CConfigAPDev::Sender() {
    {
        // A device that answered before this thread got going has stopped the senders already.
        XBASIC::XAutoLock l(m_lock);
        if (m_stop || !m_found.empty()) return;
        // Arming under the lock keeps a stop from Stop or Report valid, because the sender started
        // below leaves the flag as it finds it.
        ConfigSendArm();
    }
    const char* c = m_config.c_str();
    const char* n = m_net.c_str();
    const char* gw = m_gateway.c_str();
    // Without a MAC from the caller m_mac stays zero and the first generation is sent. With one,
    // generation 0 sends just the length package, and any other value begins with the multicast
    // sequence. Each call blocks until ConfigSendStop.
    if (m_mac[0] || m_mac[1] || m_mac[2] || m_mac[3]) {
        if (m_generation != 0) zqmulticastconfigsend(c, n, gw, m_encType, m_broadcast, m_mac);
        else ConfigSendPackage(c, n, gw, m_encType, m_broadcast, m_mac);
    } else {
        zqconfigsend(c, n, gw, m_encType, m_broadcast);
    }
}

void CConfigAPDev::UdpListener() {
    CFG_LOG("CConfigAPDev::ThreadWork1 Enter\n");
    int fd = -1;
    // The port may still be in use, so the bind is tried again every 20 ms for as long as the job
    // runs.
    while (IsRunning() && fd < 0) {
        fd = UdpSocket(m_set.udpPort, 500);
        if (fd < 0) {
            CFG_LOG("ThreadWork = %d\n", errno);
            XBASIC::SleepMs(20);
        }
    }
    while (fd >= 0 && IsRunning()) {
        char buf[1601];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        ssize_t n = recvfrom(fd, buf, 1600, 0, (sockaddr*)&from, &fl);
        if (n <= 0) continue;
        buf[n] = 0;
        CFG_LOG("ThreadWork recBuf:%s\n", buf);
        OnDeviceText(buf, RecordAddress(from.sin_addr));
    }
    if (fd >= 0) close(fd);
    // This thread speaks for the whole job: if the deadline passes without a find, it sends the
    // one error the UI gets. A stopped job ends silently.
    if (ReportedCount() == 0 && !m_stop) {
        int e = m_lastError;
        Report(e != 0 ? e : EE_APCONFIG_NOT_FOUND, nullptr);
    }
}

void CConfigAPDev::TcpListener() {
    CFG_LOG("CConfigAPDev::ThreadWork4 Enter\n");
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        CFG_LOG("ThreadWork4:socket create failed!\n");
        return;
    }
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)m_set.tcpPort);
    // A failure here ends only this way of hearing the device; the other threads carry on.
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 10) != 0) {
        CFG_LOG("ThreadWork4:listen error!\n");
        close(fd);
        return;
    }
    while (IsRunning()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) {
            XBASIC::SleepMs(5);
            continue;
        }
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        int c = accept4(fd, (sockaddr*)&from, &fl, SOCK_CLOEXEC);
        if (c < 0) {
            CFG_LOG("ThreadWork4:accept error!\n");
            XBASIC::SleepMs(5);
            continue;
        }
        char addr[32];
        inet_ntop(AF_INET, &from.sin_addr, addr, sizeof addr);
        CFG_LOG("Received a connection from %s\n", addr);
        char buf[2048];
        int fill = 0;
        buf[0] = 0;
        const uint64_t begin = XBASIC::MonoMs();
        // Connections are served one at a time, so a silent peer is given up after 2 s. The text
        // may come in pieces: after 300 and then 200 bytes it is parsed at 300 and again at 500.
        // One byte stays free for the terminating zero.
        while (IsRunning() && XBASIC::MonoMs() - begin < 2000 && fill < (int)sizeof buf - 1) {
            pollfd q{c, POLLIN, 0};
            if (poll(&q, 1, 500) <= 0) {
                XBASIC::SleepMs(5);
                continue;
            }
            ssize_t n = recv(c, buf + fill, sizeof buf - 1 - fill, 0);
            if (n <= 0) break;
            fill += (int)n;
            buf[fill] = 0;
            CFG_LOG("ThreadWork4 RevcData:[%s]\n", buf);
            if (OnDeviceText(buf, RecordAddress(from.sin_addr)) == 0) break;
        }
        close(c);
    }
    close(fd);
}

void CConfigAPDev::CloudQuery() {
    CFG_LOG("CConfigAPDev::ThreadWork3 Enter\n");
    char ip[64] = {0};
    XBASIC::DNSToIP(m_set.cloudHost.c_str(), ip, m_set.cloudFallback.c_str(), 4000);
    CFG_LOG("CConfigAPDev::ThreadWork3 [ip=%s]\n", ip);
    const uint64_t begin = XBASIC::MonoMs();
    while (!m_stop && XBASIC::MonoMs() - begin < (uint64_t)m_set.cloudWaitMs) XBASIC::SleepMs(100);
    if (!IsRunning()) return;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons((uint16_t)m_set.cloudPort);
    if (inet_pton(AF_INET, ip, &server.sin_addr) != 1) {
        CFG_LOG("ThreadWork3: no server address\n");
        return;
    }
    int fd = UdpSocket(m_set.cloudLocalPort, 500);
    if (fd < 0) {
        CFG_LOG("ThreadWork3: socket error %d\n", errno);
        return;
    }
    uint8_t query[72] = {0};
    query[0] = kQueryCode & 0xFF;
    query[1] = (kQueryCode >> 8) & 0xFF;
    query[2] = (kQueryCode >> 16) & 0xFF;
    query[3] = (kQueryCode >> 24) & 0xFF;
    // The code takes bytes 0 to 3, lowest first (15 20 02 80), and the name starts at byte 4. At
    // most 67 bytes end at byte 70, so byte 71 stays zero and closes the name.
    memcpy(query + 4, m_ssid.data(), m_ssid.size() < 67 ? m_ssid.size() : 67);
    int expected = -1;
    while (IsRunning()) {
        if (sendto(fd, query, sizeof query, MSG_NOSIGNAL, (sockaddr*)&server, sizeof server) < 0) {
            CFG_LOG("ThreadWork3: send error %d\n", errno);
            break;
        }
        // Each receive waits up to 500 ms, so an unanswered query is repeated after about 50 s.
        // Ignored datagrams use up turns as well.
        for (int i = 0; i < 100 && IsRunning(); i++) {
            char buf[2049];
            sockaddr_in from{};
            socklen_t fl = sizeof from;
            ssize_t n = recvfrom(fd, buf, 2048, 0, (sockaddr*)&from, &fl);
            if (n <= 0) continue;
            // Only the queried server may answer.
            if (from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port) continue;
            if (n < 8) continue;
            // The first answer fixes the length: after one of 120 bytes, an answer of 96 is
            // ignored.
            if (expected < 0) expected = (int)n;
            else if (n != expected) continue;
            buf[n] = 0;
            // Bytes 4 to 7 hold the status, lowest first. The casts keep a byte of 0x80 or more
            // from being sign-extended over the higher ones.
            int status = (int)((uint8_t)buf[4] | (uint8_t)buf[5] << 8 | (uint8_t)buf[6] << 16 | (uint32_t)(uint8_t)buf[7] << 24);
            CFG_LOG("ThreadWork3:SQUERY_DEV_RSP[%d][%s]\n", status, buf + 8);
            // Source 0 turns off the address check, since the text comes from the server and not
            // from the device it describes.
            if (status == 0) OnDeviceText(buf + 8, 0);
        }
    }
    close(fd);
}

void CConfigAPDev::LanCheck() {
    std::vector<SDevSearchInfo> first(32);
    // Records who is on the LAN before the device joins; the second search reports only MACs
    // missing from this list.
    int n1 = Search(32, 4000, first.data());
    const uint64_t now = XBASIC::NowMs();
    // A 120 s job searches again 90 s after its start, 30 s before the end; a 300 s job does so
    // after 60 s. If the point has already passed, the wait below is skipped.
    uint64_t at = m_deadline - now < 200001 ? m_deadline - 30000 : m_started + 60000;
    while (XBASIC::NowMs() < at) {
        if (m_stop) return;
        XBASIC::SleepMs(500);
    }
    if (m_stop || ReportedCount() > 0) return;
    // The sending is ended first, so that the second search does not run beside the configuration
    // packets.
    ConfigSendStop();
    XBASIC::SleepMs(2000);
    if (m_stop) return;
    // One place more than the devices already known, up to 32: with 5 known, 6 records are asked
    // for.
    int room = n1 + 1 > 32 ? 32 : n1 + 1;
    std::vector<SDevSearchInfo> second(room);
    int n2 = Search(room, 5000, second.data());
    for (int i = 0; i < n2; i++) {
        // Report recognises repeats by serial number, so a record without one is passed over.
        if (!second[i].SN[0]) continue;
        bool known = false;
        for (int j = 0; j < n1 && !known; j++) known = strncmp(first[j].MAC, second[i].MAC, 32) == 0;
        if (!known) Report(1, &second[i]);
    }
}
