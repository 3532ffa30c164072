#pragma once
#include <string>
#include "base/XMSG.h"

// Small helpers shared by the device manager, the account servers and the sessions.

// Hands msg to the UI receiver hUser through the result bridge, which takes its own
// reference; a new message that nobody else holds is freed here.
void PostToUI(int hUser, XMSG* msg);
// Puts obj (new or already held) in place of msg's object; the message holds one reference
// on it and the old object loses the message's reference.
void SetMsgObject(XMSG* msg, IReferable* obj);
// A new answer {id, param1, seq} to hUser with optional data copied into an XData.
void PostSimpleToUI(int hUser, int id, int param1, int seq, const void* data = nullptr, int len = 0,
                    int sender = -1);
// A text made safe as part of a file name: letters, digits and "-._:@" stay, everything
// else (path separators among them) becomes %XX, so it cannot leave its folder.
std::string SafeFileText(const char* text);
// The platform's device identifier text.
std::string DeviceUUID();
