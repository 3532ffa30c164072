#pragma once
#include <string>
#include "base/IReferable.h"
#include "netsdk/NetDefs.h"

// Entry points of the network layer for the device manager and the device sessions.
namespace MNetSDK {

// Starts the runtime (4 workers, unless it already runs) and keeps the parameters.
int Init(const SNetSDKParam* param);
SNetSDKParam GetNetParam();
// The word hashed before the password in login mode 1 (a setting; 9 characters by default).
void SetLoginModeWord(const char* word);
std::string GetLoginModeWord();

void UnInitServers();
// Makes a P2P server start that is under way give up at once (shut-down begins); the next
// P2P server object made starts normally again.
void AbortServerStarts();
// The server object of a kind (0 P2P, 1 transport relay), made on first use; 0 for others.
int GetServerHandle(int kind);

int CreateDevice(const SDevConnectInfo* info);
// Creates a network device for the block, or re-targets hDevice to it (same handle, same
// pending requests and login state). 0 when no link could be made.
int SetDeviceConnect(int hDevice, const SDevConnectInfo* info);
int DestroyObject(int handle);

// Posts a request carrying a fresh request sequence in param3 (returned), or the post's
// error code (-1 for a dead target).
int PostMsg(int hTarget, int hSender, int id, int param1, int param2, const char* text,
            const void* data, int len, int seq);
int PostMsgObj(int hTarget, int hSender, int id, int param1, int param2, const char* text,
               IReferable* obj, int seq);
// A device command: the protocol message id, its body (text with len 0: JSON), time-out.
int SendDevPTL(int hTarget, int hSender, int msgId, const void* data, int len, int timeoutMs,
               const char* text, int seq);
void SetActiveDevice(const char* devId);
std::string GetActiveDevice();

} // namespace MNetSDK
