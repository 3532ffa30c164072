#pragma once
#include <cstddef>
#include <string>

// Command id of a configuration name: the table's read (write = 0) or write column, or
// 1042 / 1040 for a name the table does not hold.
int GetConfigCmdId(const char* name, int write);
// A configuration or command name travels in a request as the name, or "%s.[%d]" with its
// channel (channel >= 0), of at most 63 characters; a longer one is refused, never cut.
constexpr size_t kMaxConfigName = 63;
bool ConfigNameFits(const char* name, int channel);
// Posts 5129 to a session for an SDK object (hUser -1: the answer goes to hSender).
// 0, or -1 for a dead target.
int PostDevSetConfigJson(int hTarget, int hSender, const char* name, const char* json, int channel, int cmdId,
                         int seq, int timeoutMs);
// The bodies sent for a read and a write of a configuration (channel < 0: whole device).
std::string BuildGetConfigBody(const char* name, int channel);
std::string BuildSetConfigBody(const char* name, int channel, const char* json);
