/*
 * Serves one client of the agent's management port: it reads HTTP requests, has
 * AgentClient::HandleRequest answer them and queues the answers in m_out. After each step
 * UpdateInterest derives from the two buffers which socket events are wanted. A failure just sets
 * m_status to -1; the socket stays open until the object is destroyed. Init must follow
 * construction, since no events arrive before it.
 */
#include "agent/agent_mgr_connection.h"
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "base/XLog.h"

#define RPS_LOG(...) XLog_Message(3, 0, "RPS", __VA_ARGS__)

namespace {
constexpr int kIdleSeconds = 4;
}

// Takes over fd: the destructor closes it even when Init has failed or was not called.
agent_mgr_connection::agent_mgr_connection(AgentClient& agent, int fd)
    : m_agent(agent), m_lastRecv(agent_now_seconds()), m_fd(fd) {
    memset(m_in, 0, sizeof m_in);
}

agent_mgr_connection::~agent_mgr_connection() {
    if (m_added) m_agent.Base().Remove(&m_ev);
    if (m_fd >= 0) close(m_fd);
}

int agent_mgr_connection::Init() {
    m_ev.fd = m_fd;
    m_ev.SetCallbacks(nullptr, nullptr, [this](int) {
        RPS_LOG("handle_mgr_err\n");
        m_status = -1;
    });
    if (m_agent.Base().Add(&m_ev) != 0) return -1;
    m_added = true;
    UpdateInterest();
    return 0;
}

bool agent_mgr_connection::CheckStatus() {
    if (m_status == -1) return false;
    long long now = agent_now_seconds();
    if (now < m_lastRecv) m_lastRecv = now; // the clock went backwards
    // Exactly 4 idle seconds still pass and 5 end the connection. Received bytes alone reset the
    // timer, so sending an answer doesn't extend it.
    if (now - m_lastRecv > kIdleSeconds) {
        m_status = -1;
        return false;
    }
    return true;
}

void agent_mgr_connection::UpdateInterest() {
    // With m_status at -1 both flags turn false, which stops reading and writing while the object
    // waits to be destroyed. One byte of m_in stays free for the NUL.
    bool r = m_status == 1 && m_inFill < IN_MAX - 1;
    bool w = m_status == 1 && !m_out.empty();
    if (r == m_wantRead && w == m_wantWrite) return;
    m_wantRead = r;
    m_wantWrite = w;
    m_agent.Base().Change(&m_ev, r ? AgentCallback([this](int) { OnRead(); }) : nullptr,
                          w ? AgentCallback([this](int) { OnWrite(); }) : nullptr, m_ev.onError);
}

void agent_mgr_connection::OnRead() {
    if (!CheckStatus()) return;
    ssize_t n = recv(m_fd, m_in + m_inFill, IN_MAX - 1 - m_inFill, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        m_status = -1;
        UpdateInterest();
        return;
    }
    m_inFill += (int)n;
    m_in[m_inFill] = 0;
    m_lastRecv = agent_now_seconds();
    RPS_LOG("mgr connection %d recv %d bytes\n", m_fd, (int)n);
    // Every complete request in the buffer is answered, so a pipelining client never waits.
    for (;;) {
        AgentMessage msg;
        int r = agent_http_parse(m_in, m_inFill, &msg);
        if (r < 0 || (r == 1 && msg.kind != AgentMessage::KIND_REQUEST)) {
            m_status = -1;
            break;
        }
        if (r == 0) {
            // A request that cannot fit the buffer can never complete.
            if (m_inFill >= IN_MAX - 1) m_status = -1;
            break;
        }
        std::string nonce;
        auto h = msg.headers.find("x-agent-nonce");
        // The map value still has the blank after the colon and the CR. Both must go, because the
        // client checks the proof against the bare nonce it sent.
        if (h != msg.headers.end()) {
            nonce = h->second;
            while (!nonce.empty() && (nonce.front() == ' ' || nonce.front() == '\t')) nonce.erase(0, 1);
            while (!nonce.empty() && (nonce.back() == '\r' || nonce.back() == ' ')) nonce.pop_back();
        }
        // Appended, so answers leave in the order of their requests. The body pointer refers to
        // m_in, so this must come before the memmove.
        m_out += m_agent.HandleRequest(msg.method, msg.url, m_in + msg.bodyStart, msg.bodyLength, nonce);
        RPS_LOG("push response msg\n");
        // Moves what follows the request to the front: with 120 bytes held and a request of 90,
        // the next round parses the remaining 30.
        memmove(m_in, m_in + msg.totalLength, m_inFill - msg.totalLength);
        m_inFill -= msg.totalLength;
        m_in[m_inFill] = 0;
    }
    UpdateInterest();
}

void agent_mgr_connection::OnWrite() {
    if (!CheckStatus()) return;
    ssize_t n = send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL);
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) m_status = -1;
    } else {
        // Drops just the bytes the socket took; the rest keeps the write event on.
        m_out.erase(0, n);
    }
    UpdateInterest();
}
