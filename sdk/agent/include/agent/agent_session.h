#pragma once
#include <memory>
#include <string>
#include "agent/agent_work_server.h"
#include "agent/gevent.h"

class AgentClient;
class agent_access_helper;

// One local connection relayed to the device through the access and relay servers.
class agent_session {
public:
    enum { BUF = 4096 };
    enum { ST_MADE = 0, ST_CONNECTING = 1, ST_HANDSHAKING = 2, ST_RUNNING = 3, ST_FAILED = -1 };

    agent_session(AgentClient& agent, const AgentBindTexts& texts, int downFd);
    ~agent_session();
    agent_session(const agent_session&) = delete;
    agent_session& operator=(const agent_session&) = delete;

    int Start();
    // False when failed, or not running 5 s after its start.
    bool CheckStatus();
    int State() const { return m_state; }
    const std::string& Id() const { return m_id; }
    // From the access helper: the relay server to use.
    void OpenRelay(const std::string& ip, int port);
    const AgentBindTexts& Texts() const { return m_texts; }

private:
    void Fail(const char* why);
    void OnUpWrite();
    void OnUpRead();
    void OnDownRead();
    void OnDownWrite();
    void OnError();
    void UpdateInterest();

    AgentClient& m_agent;
    AgentBindTexts m_texts;
    std::string m_id;
    int m_state = ST_MADE;
    long long m_start = 0;
    std::unique_ptr<agent_access_helper> m_helper;
    std::string m_relayIp;
    int m_relayPort = 0;
    int m_upFd = -1;
    int m_downFd;
    AgentEvent m_upEv;
    AgentEvent m_downEv;
    bool m_upRead = false, m_upWrite = false, m_downRead = false, m_downWrite = false;
    char m_up[BUF];   // to the relay server
    int m_upFill = 0;
    char m_down[BUF]; // to the local connection
    int m_downFill = 0;
    long long m_upBytes = 0;
    long long m_downBytes = 0;
};
