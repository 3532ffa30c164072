#pragma once
#include "agent/agent_work_server.h"
#include "agent/gevent.h"

class AgentClient;
class agent_session;

// The "AgentProtocol" exchange with the access server that names the relay server.
class agent_access_helper {
public:
    enum { BUF = 4096 };
    agent_access_helper(AgentClient& agent, agent_session& session, const AgentBindTexts& texts);
    ~agent_access_helper();
    agent_access_helper(const agent_access_helper&) = delete;
    agent_access_helper& operator=(const agent_access_helper&) = delete;

    // Connects to the access server: 0 (connected or in progress) or -1.
    int Start();
    int Status() const { return m_status; }

private:
    void OnWrite();
    void OnRead();
    void UpdateInterest();
    void Finish();
    void HandleBody(const char* body, int len);

    AgentClient& m_agent;
    agent_session& m_session;
    const AgentBindTexts& m_texts;
    int m_status = 0;
    int m_fd = -1;
    bool m_connected = false;
    AgentEvent m_ev;
    bool m_wantRead = false, m_wantWrite = false;
    char m_in[BUF];
    int m_inFill = 0;
    char m_out[BUF];
    int m_outLen = 0;
};
