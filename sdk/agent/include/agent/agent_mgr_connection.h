#pragma once
#include <string>
#include "agent/gevent.h"

class AgentClient;

// One connection to the management port: reads requests, queues answers.
class agent_mgr_connection {
public:
    enum { IN_MAX = 4096 };
    agent_mgr_connection(AgentClient& agent, int fd);
    ~agent_mgr_connection();
    agent_mgr_connection(const agent_mgr_connection&) = delete;
    agent_mgr_connection& operator=(const agent_mgr_connection&) = delete;

    // 0, or -1 when its event cannot be registered.
    int Init();
    // False when it failed or has been silent for more than 4 s.
    bool CheckStatus();
    int Fd() const { return m_fd; }

private:
    void OnRead();
    void OnWrite();
    void UpdateInterest();

    AgentClient& m_agent;
    int m_status = 1;
    long long m_lastRecv;
    int m_fd;
    std::string m_out; // answers are sent whole, whatever their size
    char m_in[IN_MAX];
    int m_inFill = 0;
    AgentEvent m_ev;
    bool m_wantRead = false;
    bool m_wantWrite = false;
    bool m_added = false;
};
