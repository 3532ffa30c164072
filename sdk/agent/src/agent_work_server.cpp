/*
 * Accepts connections on one local port and turns each into an agent_session that the agent then
 * owns. Start chooses or reuses the port, opens a non-blocking listener and registers m_ev with
 * the event loop, whose read callback runs OnAccept. m_status is 0 while accepting is allowed and
 * -1 after a failure.
 */
#include "agent/agent_work_server.h"
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "agent/agent_session.h"
#include "base/XLog.h"

#define RPS_LOG(...) XLog_Message(3, 0, "RPS", __VA_ARGS__)

agent_work_server::agent_work_server(AgentClient& agent, const AgentBindTexts& texts)
    : m_agent(agent), m_texts(texts) {}

agent_work_server::~agent_work_server() { Close(); }

int agent_work_server::Start() {
    // Close leaves m_localPort alone, so a later Start listens on the same number; -1 means none
    // was chosen yet.
    const bool fresh = m_localPort == -1;
    if (fresh) m_localPort = m_agent.NextPort();
    m_fd = agent_listen_socket(m_agent.Options().listenAddress.c_str(), m_localPort);
    // A new bind passes over ports other programs hold (another instance's binds).
    for (int i = 0; m_fd < 0 && fresh && m_agent.Options().skipTakenPorts && i < 64; i++) {
        m_localPort = m_agent.NextPort();
        m_fd = agent_listen_socket(m_agent.Options().listenAddress.c_str(), m_localPort);
    }
    if (m_fd < 0) {
        m_status = -1;
        return -1;
    }
    set_socket_nonblock(m_fd);
    m_ev.fd = m_fd;
    m_ev.SetCallbacks([this](int) { OnAccept(); }, nullptr, [this](int) { m_status = -1; });
    if (m_agent.Base().Add(&m_ev) != 0) {
        Close();
        m_status = -1;
        return -1;
    }
    m_status = 0;
    return 0;
}

void agent_work_server::Close() {
    // Remove finds the event by its fd, so it must run before m_ev.fd becomes -1.
    m_agent.Base().Remove(&m_ev);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_ev.fd = -1;
}

void agent_work_server::OnAccept() {
    if (m_status != 0) return;
    int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // These errno values pass with the one attempt; others stop this server from accepting.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) m_status = -1;
        return;
    }
    if (set_socket_nonblock(fd) != 0) {
        close(fd);
        return;
    }
    auto* s = new agent_session(m_agent, m_texts, fd);
    if (s->Start() != 0) {
        delete s; // closes the connection
        return;
    }
    m_agent.AddSession(s);
}
