/*
 * Relays bytes between a local socket and a relay server found by the access helper. The state
 * runs from ST_MADE through ST_CONNECTING and ST_HANDSHAKING to ST_RUNNING, and a failure in any
 * of them leads to ST_FAILED. m_up holds bytes for the relay and m_down bytes for the local side;
 * a socket is read only while its buffer has room, so a slow receiver holds back the sender. Start
 * launches the helper, whose result calls OpenRelay, and socket events drive the rest.
 */
#include "agent/agent_session.h"
#include <json/json.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "agent/agent_access_helper.h"
#include "base/XLog.h"

#define RPS_LOG(...) XLog_Message(3, 0, "RPS", __VA_ARGS__)

namespace {
// Covers access lookup, connect and handshake together, as the start time is set once in Start.
constexpr int kSetupSeconds = 5;
const char kMarker[] = "XXEE";
// An interrupted call counts as "try later" too, because the event stays registered and fires
// again.
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
} // namespace

// Takes over downFd, which the destructor closes. The random id goes into both the access request
// and the relay handshake.
agent_session::agent_session(AgentClient& agent, const AgentBindTexts& texts, int downFd)
    : m_agent(agent), m_texts(texts), m_id(agent_random_string(32)), m_downFd(downFd) {
    memset(m_up, 0, sizeof m_up);
    memset(m_down, 0, sizeof m_down);
}

agent_session::~agent_session() {
    RPS_LOG("agent_session clear\n");
    // The helper goes first, as it holds a reference to this session and could still call
    // OpenRelay. Both events are then removed before their sockets are closed.
    m_helper.reset();
    m_agent.Base().Remove(&m_upEv);
    m_agent.Base().Remove(&m_downEv);
    if (m_upFd >= 0) close(m_upFd);
    if (m_downFd >= 0) close(m_downFd);
    m_state = ST_FAILED;
    RPS_LOG("destruct agent_session: %s\n", m_id.c_str());
}

int agent_session::Start() {
    RPS_LOG("construct agent_session: %s\n", m_id.c_str());
    // Set before the helper starts, because OpenRelay does nothing in any other state.
    m_state = ST_MADE;
    m_start = agent_now_seconds();
    m_helper = std::make_unique<agent_access_helper>(m_agent, *this, m_texts);
    int r = m_helper->Start();
    if (r != 0) {
        RPS_LOG("agent_session start failed, agent_access_helper start ret = %d\n", r);
        m_state = ST_FAILED;
        return -1;
    }
    RPS_LOG("agent_session init\n");
    return 0;
}

bool agent_session::CheckStatus() {
    long long now = agent_now_seconds();
    if (now < m_start) m_start = now; // the clock went backwards
    if (m_state == ST_FAILED) return false;
    // The limit applies to setup alone, so a running relay may stay idle for as long as it likes.
    // Before that, 4 elapsed seconds pass and 5 fail.
    if (m_state == ST_RUNNING) return true;
    if (now - m_start < kSetupSeconds) return true;
    RPS_LOG("agent session check status: timeout\n");
    m_state = ST_FAILED;
    return false;
}

// Often runs inside one of the session's own callbacks, so it leaves sockets and buffers to the
// destructor. Callers return right after it.
void agent_session::Fail(const char* why) {
    if (why) RPS_LOG("%s", why);
    RPS_LOG("agent session abort\n");
    m_state = ST_FAILED;
    // Nothing more is read or written; the agent's next status check frees the session.
    m_agent.Base().Change(&m_upEv, nullptr, nullptr, nullptr);
    m_agent.Base().Change(&m_downEv, nullptr, nullptr, nullptr);
}

void agent_session::OpenRelay(const std::string& ip, int port) {
    // A second answer, or one that arrives after the timeout, is ignored.
    if (m_state != ST_MADE) return;
    m_relayIp = ip;
    m_relayPort = port;
    RPS_LOG("get tcp port addr: %s:%d\n", ip.c_str(), port);
    m_downEv.fd = m_downFd;
    // Just errors are watched for now; UpdateInterest adds reading and writing once the relay
    // runs.
    m_downEv.SetCallbacks(nullptr, nullptr, [this](int) { OnError(); });
    if (m_agent.Base().Add(&m_downEv) != 0) {
        RPS_LOG("open downstream failed\n");
        Fail(nullptr);
        return;
    }
    int err = 0;
    m_upFd = agent_connect_socket(ip.c_str(), port, &err);
    if (m_upFd < 0) {
        RPS_LOG("open upstream failed\n");
        Fail(nullptr);
        return;
    }
    m_upEv.fd = m_upFd;
    m_upEv.SetCallbacks(nullptr, [this](int) { OnUpWrite(); }, [this](int) { OnError(); });
    if (m_agent.Base().Add(&m_upEv) != 0) {
        RPS_LOG("open upstream failed\n");
        Fail(nullptr);
        return;
    }
    // Matches the write callback just registered, so the next UpdateInterest compares against the
    // true state.
    m_upWrite = true;
    m_state = ST_CONNECTING;
    RPS_LOG("agent session is connecting\n");
}

void agent_session::OnError() {
    RPS_LOG("agent handle session err\n");
    Fail(nullptr);
}

void agent_session::UpdateInterest() {
    if (m_state == ST_FAILED) return;
    // Relies on ST_HANDSHAKING and ST_RUNNING being ordered after the earlier states; ST_FAILED
    // has already returned. Relay data goes into m_down, hence the check of its free space.
    bool ur = m_state >= ST_HANDSHAKING && m_downFill < BUF;
    // While connecting, the write event is what reports the outcome, so it is wanted even with
    // m_up empty.
    bool uw = m_state == ST_CONNECTING || m_upFill > 0;
    if (m_upFd >= 0 && (ur != m_upRead || uw != m_upWrite)) {
        m_upRead = ur;
        m_upWrite = uw;
        m_agent.Base().Change(&m_upEv, ur ? AgentCallback([this](int) { OnUpRead(); }) : nullptr,
                              uw ? AgentCallback([this](int) { OnUpWrite(); }) : nullptr,
                              [this](int) { OnError(); });
    }
    // The local side is read only once the relay runs, so early bytes wait in its socket.
    bool dr = m_state == ST_RUNNING && m_upFill < BUF;
    bool dw = m_state == ST_RUNNING && m_downFill > 0;
    // Change is called only on a real difference, so the flags must mirror what is registered.
    if (dr != m_downRead || dw != m_downWrite) {
        m_downRead = dr;
        m_downWrite = dw;
        m_agent.Base().Change(&m_downEv, dr ? AgentCallback([this](int) { OnDownRead(); }) : nullptr,
                              dw ? AgentCallback([this](int) { OnDownWrite(); }) : nullptr,
                              [this](int) { OnError(); });
    }
}

void agent_session::OnUpWrite() {
    if (!CheckStatus()) return;
    if (m_state == ST_CONNECTING) {
        int soErr = 0;
        socklen_t l = sizeof soErr;
        if (getsockopt(m_upFd, SOL_SOCKET, SO_ERROR, &soErr, &l) != 0 || soErr != 0) {
            Fail("agent session connect to upstream failed\n");
            return;
        }
        RPS_LOG("agent session connect to upstream success\n");
        Json::Value hs(Json::objectValue);
        hs["AuthCode"] = m_texts.authcode;
        hs["DestUuid"] = m_texts.dest_uuid;
        hs["SrcUuid"] = m_agent.ClientId();
        hs["SessionId"] = m_id;
        // agent_json_write ends with a line break, so the marker stands on a line of its own after
        // the JSON text.
        std::string text = agent_json_write(hs) + kMarker;
        if ((int)text.size() > BUF - m_upFill) {
            Fail("agent session handshake too large\n");
            return;
        }
        memcpy(m_up + m_upFill, text.data(), text.size());
        m_upFill += (int)text.size();
        // From here UpdateInterest also asks for read events, which bring the reply. The handshake
        // is sent below in the same call.
        m_state = ST_HANDSHAKING;
        RPS_LOG("agent session is handshaking\n");
    }
    if (m_upFill > 0) {
        ssize_t n = send(m_upFd, m_up, m_upFill, MSG_NOSIGNAL);
        if (n < 0) {
            if (!WouldBlock()) {
                RPS_LOG("agent_session send_upstream_msg ret = %d, errno = %d\n", (int)n, errno);
                Fail(nullptr);
                return;
            }
        } else {
            // Keeps the unsent rest at the front: 100 of 250 bytes sent leaves 150 and a write
            // event still wanted.
            memmove(m_up, m_up + n, m_upFill - n);
            m_upFill -= (int)n;
            m_upBytes += n;
        }
    }
    UpdateInterest();
}

void agent_session::OnUpRead() {
    if (!CheckStatus()) return;
    ssize_t n = recv(m_upFd, m_down + m_downFill, BUF - m_downFill, 0);
    if (n <= 0) {
        if (n < 0 && WouldBlock()) return;
        RPS_LOG("agent_session recv_upstream_msg ret = %d, errno = %d\n", (int)n, errno);
        Fail(nullptr);
        return;
    }
    m_downFill += (int)n;
    if (m_state == ST_HANDSHAKING) {
        RPS_LOG("handshake recv buf: %.*s\n", m_downFill, m_down);
        // The reply may arrive in pieces and the marker may be split between them, so the whole
        // buffer is searched again after each read.
        const char* at = (const char*)memmem(m_down, m_downFill, kMarker, 4);
        if (!at) {
            if (m_downFill >= BUF) {
                Fail("agent session handshake reply too large\n");
                return;
            }
            UpdateInterest();
            return;
        }
        int msgLen = (int)(at - m_down);
        RPS_LOG("handshake recv (msglen = %d): %.*s\n", msgLen, msgLen, m_down);
        Json::Value reply;
        // The type is tested before asString, and a reply whose ErrorNum is the number 200 is
        // refused.
        if (!agent_json_parse(m_down, msgLen, &reply) || !reply.isObject() || !reply.isMember("ErrorNum") ||
            !reply["ErrorNum"].isString() || reply["ErrorNum"].asString() != "200") {
            Fail("agent session handshake refused\n");
            return;
        }
        // Bytes after the marker are already relay data and must not be lost. With 60 bytes
        // received and the marker at 40, 44 are used up and 16 stay in m_down for the local side.
        int used = msgLen + 4;
        memmove(m_down, m_down + used, m_downFill - used);
        m_downFill -= used;
        // Clears what the handshakes left behind the fill marks in both buffers, which includes
        // the authorisation code in m_up.
        memset(m_down + m_downFill, 0, BUF - m_downFill);
        memset(m_up + m_upFill, 0, BUF - m_upFill);
        // The counters restart so that handshake bytes don't count as relayed traffic; bytes that
        // came along with the reply aren't counted either.
        m_upBytes = m_downBytes = 0;
        m_state = ST_RUNNING;
        RPS_LOG("agent session is running\n");
    } else {
        m_downBytes += n;
    }
    // On the change to ST_RUNNING this call also turns on the local side, so bytes waiting in its
    // socket are now read.
    UpdateInterest();
}

void agent_session::OnDownRead() {
    if (!CheckStatus()) return;
    ssize_t n = recv(m_downFd, m_up + m_upFill, BUF - m_upFill, 0);
    // A local client that closes its connection ends the session, just as an error does.
    if (n <= 0) {
        if (n < 0 && WouldBlock()) return;
        RPS_LOG("agent_session recv_downstream_msg ret = %d, errno = %d\n", (int)n, errno);
        Fail(nullptr);
        return;
    }
    m_upFill += (int)n;
    UpdateInterest();
}

void agent_session::OnDownWrite() {
    if (!CheckStatus()) return;
    ssize_t n = send(m_downFd, m_down, m_downFill, MSG_NOSIGNAL);
    if (n < 0) {
        // When the socket is full nothing changes: m_down keeps its bytes and the write event
        // stays on.
        if (!WouldBlock()) {
            RPS_LOG("agent_session send_downstream_msg ret = %d, errno = %d\n", (int)n, errno);
            Fail(nullptr);
        }
        return;
    }
    memmove(m_down, m_down + n, m_downFill - n);
    m_downFill -= (int)n;
    // The space just freed may turn reading from the relay back on if m_down was full.
    UpdateInterest();
}
