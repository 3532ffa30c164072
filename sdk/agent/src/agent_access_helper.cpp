/*
 * Asks an access server over one nonblocking connection which relay server a session should use.
 * Start connects, the first write event builds the request, OnRead collects the reply until it is
 * whole, and HandleBody passes the relay address to the session's OpenRelay. Each object does one
 * exchange; then m_status is -1 and the socket is closed, whether or not an address was found. A
 * failure after Start isn't reported to the session, whose own setup timeout ends it.
 */
#include "agent/agent_access_helper.h"
#include <json/json.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "agent/AgentClient.h"
#include "agent/AgentHttp.h"
#include "agent/agent_session.h"
#include "base/XLog.h"

#define RPS_LOG(...) XLog_Message(3, 0, "RPS", __VA_ARGS__)

agent_access_helper::agent_access_helper(AgentClient& agent, agent_session& session, const AgentBindTexts& texts)
    : m_agent(agent), m_session(session), m_texts(texts) {
    memset(m_in, 0, sizeof m_in);
    memset(m_out, 0, sizeof m_out);
}

agent_access_helper::~agent_access_helper() {
    Finish();
    RPS_LOG("destruct agent_access_helper\n");
}

// The event is removed before the close, so the event base doesn't watch a number the system may
// hand out again. This can run twice, at the end of the exchange and in the destructor; m_fd = -1
// stops the second close.
void agent_access_helper::Finish() {
    m_agent.Base().Remove(&m_ev);
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

int agent_access_helper::Start() {
    int err = 0;
    // atoi turns text that isn't a number into 0, which agent_connect_socket refuses with EINVAL.
    m_fd = agent_connect_socket(m_texts.tcp_access_ip.c_str(), atoi(m_texts.tcp_access_port.c_str()), &err);
    if (m_fd < 0) {
        RPS_LOG("agent_access_helper connect failed, ret = %d, errno = %d\n", -1, err);
        return -1;
    }
    m_ev.fd = m_fd;
    // No read callback yet: the server has nothing to answer before the request is sent.
    m_ev.SetCallbacks(nullptr, [this](int) { OnWrite(); }, [this](int) { m_status = -1; });
    if (m_agent.Base().Add(&m_ev) != 0) {
        Finish();
        return -1;
    }
    // Must match the callbacks just registered, because UpdateInterest compares against these
    // flags and skips Change when nothing differs.
    m_wantWrite = true;
    m_status = 1;
    RPS_LOG("agent_access_helper is connecting \n");
    return 0;
}

void agent_access_helper::UpdateInterest() {
    if (m_status != 1) return;
    // Reading waits for the connection and for free space; the last byte of m_in is kept for a
    // NUL.
    bool r = m_connected && m_inFill < BUF - 1;
    bool w = !m_connected || m_outLen > 0;
    if (r == m_wantRead && w == m_wantWrite) return;
    m_wantRead = r;
    m_wantWrite = w;
    m_agent.Base().Change(&m_ev, r ? AgentCallback([this](int) { OnRead(); }) : nullptr,
                          w ? AgentCallback([this](int) { OnWrite(); }) : nullptr, m_ev.onError);
}

void agent_access_helper::OnWrite() {
    if (m_status != 1) return;
    if (!m_connected) {
        int soErr = 0;
        socklen_t l = sizeof soErr;
        // A write event says just that the connect attempt has ended; SO_ERROR tells whether it
        // worked.
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soErr, &l) != 0 || soErr != 0) {
            RPS_LOG("agent_access_helper connect failed\n");
            m_status = -1;
            Finish();
            return;
        }
        Json::Value v(Json::objectValue);
        Json::Value& h = v["AgentProtocol"]["Header"];
        h["Version"] = "1.0";
        h["MessageType"] = "MSG_CLI_NEED_CON_REQ";
        Json::Value& b = v["AgentProtocol"]["Body"];
        b["Authcode"] = m_texts.authcode;
        b["SerialNumber"] = m_texts.dest_uuid;
        b["ClientToken"] = m_agent.ClientId();
        b["DestPort"] = m_texts.dest_port;
        b["ServiceType"] = m_texts.service_type;
        b["SessionId"] = m_session.Id();
        std::string body = agent_json_write(v);
        std::string req = agent_http_request(m_texts.tcp_access_ip.c_str(), "POST", "/", body.c_str(), (int)body.size());
        // The request is queued whole in m_out, so one larger than BUF can't be sent at all.
        if ((int)req.size() > BUF) {
            m_status = -1;
            Finish();
            return;
        }
        memcpy(m_out, req.data(), req.size());
        m_outLen = (int)req.size();
        // Set once the request is queued, so later write events skip this block and just send the
        // rest.
        m_connected = true;
        // The request carries the authorisation code: it is not logged.
        RPS_LOG("agent_access_helper connect success\n");
        RPS_LOG("access helper %d send_msg: \n%s\n", m_fd, "(access request, authcode ***)");
    }
    if (m_outLen > 0) {
        ssize_t n = send(m_fd, m_out, m_outLen, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                RPS_LOG("agent_access_helper send failed, ret = %d, errno = %d\n", (int)n, errno);
                m_status = -1;
                Finish();
                return;
            }
        } else {
            // A send may take part of the data: after 300 of 500 bytes, the other 200 move to the
            // front for the next write event.
            memmove(m_out, m_out + n, m_outLen - n);
            m_outLen -= (int)n;
        }
    }
    UpdateInterest();
}

void agent_access_helper::OnRead() {
    if (m_status != 1) return;
    // There is room for at least one byte here, since UpdateInterest stops reading when the buffer
    // is full. A recv with length 0 would return 0 and look like a closed connection.
    ssize_t n = recv(m_fd, m_in + m_inFill, BUF - 1 - m_inFill, 0);
    if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        RPS_LOG("agent_access_helper recv failed, ret = %d, errno = %d\n", (int)n, errno);
        m_status = -1;
        Finish();
        return;
    }
    m_inFill += (int)n;
    m_in[m_inFill] = 0;
    RPS_LOG("access helper %d recv_msg: \n%s\n", m_fd, m_in);
    AgentMessage msg;
    int r = agent_http_parse(m_in, m_inFill, &msg);
    // A full buffer without a whole message can never complete, so it ends the exchange like a
    // malformed one.
    if (r < 0 || (r == 0 && m_inFill >= BUF - 1)) {
        RPS_LOG("access recv invalid response \n");
        m_status = -1;
        Finish();
        return;
    }
    if (r == 0) {
        UpdateInterest();
        return;
    }
    // The body is read in place from m_in. Any other status skips it and the exchange simply ends.
    if (msg.kind == AgentMessage::KIND_RESPONSE && msg.status == 200) HandleBody(m_in + msg.bodyStart, msg.bodyLength);
    RPS_LOG("access process msg end\n");
    m_status = -1;
    // The exchange is over: the connection is closed at once rather than kept until the
    // session ends.
    Finish();
}

// Each level is checked to be an object before it is indexed, because the JSON library doesn't
// allow lookup by name on other types such as arrays or strings. Any mismatch returns without
// calling the session.
void agent_access_helper::HandleBody(const char* body, int len) {
    Json::Value v;
    if (!agent_json_parse(body, len, &v) || !v.isObject()) return;
    const Json::Value& proto = v["AgentProtocol"];
    if (!proto.isObject()) return;
    const Json::Value& h = proto["Header"];
    const Json::Value& b = proto["Body"];
    if (!h.isObject() || !b.isObject()) return;
    // Accepts string values only, so "ErrorNum" : 200 as a number is refused while "200" passes.
    auto str = [](const Json::Value& o, const char* name) -> const Json::Value* {
        return o.isMember(name) && o[name].isString() ? &o[name] : nullptr;
    };
    const Json::Value* type = str(h, "MessageType");
    const Json::Value* err = str(h, "ErrorNum");
    const Json::Value* ip = str(b, "AgentServerIp");
    const Json::Value* port = str(b, "AgentServerPort");
    if (!type || !err || !ip || !port) return;
    if (type->asString() != "MSG_CLI_NEED_CON_RSP" || err->asString() != "200") return;
    const std::string p = port->asString();
    // At most five digits keeps atoi within range. 99999 passes here and is refused later by
    // agent_connect_socket.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return;
    m_session.OpenRelay(ip->asString(), atoi(p.c_str()));
}
