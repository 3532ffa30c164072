#pragma once
#include <string>
#include "agent/gevent.h"

class AgentClient;

// The texts of a create request. Every session keeps its own copy, so destroying a bind
// never pulls texts from under a running session.
struct AgentBindTexts {
    std::string tcp_access_ip;
    std::string tcp_access_port;
    std::string authcode;
    std::string dest_uuid;
    std::string dest_port;
    std::string service_type;
};

// One bind: a local listening port whose connections become relayed sessions.
class agent_work_server {
public:
    agent_work_server(AgentClient& agent, const AgentBindTexts& texts);
    ~agent_work_server();
    agent_work_server(const agent_work_server&) = delete;
    agent_work_server& operator=(const agent_work_server&) = delete;

    // Takes a port when it has none, listens and registers: 0 or -1.
    int Start();
    // Closes the listening socket (restart keeps the port).
    void Close();
    int Status() const { return m_status; }
    int LocalPort() const { return m_localPort; }
    const AgentBindTexts& Texts() const { return m_texts; }

private:
    void OnAccept();

    AgentClient& m_agent;
    AgentBindTexts m_texts;
    int m_status = 0;
    int m_localPort = -1;
    int m_fd = -1;
    AgentEvent m_ev;
};
