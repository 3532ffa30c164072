#pragma once
#include <map>
#include <string>
#include <vector>

namespace Json { class Value; }

// A parsed HTTP/1.1 message of the agent (management requests, access answers).
struct AgentMessage {
    enum { KIND_REQUEST = 0, KIND_RESPONSE = 1 };
    int kind = KIND_REQUEST;
    std::string method;  // requests
    std::string url;     // requests
    int status = 0;      // responses
    // Lower-cased name to the raw value: everything after the colon, the leading blank and
    // the trailing carriage return included. A later line of the same name wins.
    std::map<std::string, std::string> headers;
    int bodyStart = 0;
    int bodyLength = 0;
    int totalLength = 0; // header block plus body
};

// -1 malformed (request line of fewer than two words, no or a bad Content-Length),
// 0 incomplete, 1 complete with msg filled.
int agent_http_parse(const char* text, int len, AgentMessage* msg);
// "METHOD url HTTP/1.1", Host (no port), Content-Length, blank line, body up to its first NUL.
std::string agent_http_request(const char* host, const char* method, const char* url, const char* body,
                               int bodyLen);
// "HTTP/1.1 <code> message", content-length, blank line, body up to its first NUL.
std::string agent_http_response(int code, const char* body, int bodyLen);

// n characters of [0-9a-z] from the system's random source; empty for n above 1023.
std::string agent_random_string(int n);

// One-line JSON as the agent writes it: { "name" : value, ... } with members in name order,
// [ a, b ] for arrays, and a line feed after the top level.
std::string agent_json_write(const Json::Value& v);
// Parses a whole text as JSON; false when it does not parse.
bool agent_json_parse(const char* text, size_t len, Json::Value* out);

// Socket helpers: -1 on failure (the socket closed).
int agent_listen_socket(const char* address, int port);
int set_socket_nonblock(int fd);
// A non-blocking TCP socket connecting to a dotted IPv4 address: the descriptor (connect
// done or in progress), or -1.
int agent_connect_socket(const char* address, int port, int* err);
std::string agent_itoa(int value);
std::vector<std::string> agent_split(const std::string& text, char delim);
// Seconds of the runtime clock's wall time.
long long agent_now_seconds();
