#pragma once
#include <string>
#include "base/XMSG.h"

// Small helpers shared by the device manager, the account servers and the sessions.

// Hands msg (whose reference the caller gives up) to the UI receiver hUser through the
// result bridge; without a bridge it is only released.
void PostToUI(int hUser, XMSG* msg);
// A new answer {id, param1, seq} to hUser with optional data copied into an XData.
void PostSimpleToUI(int hUser, int id, int param1, int seq, const void* data = nullptr, int len = 0,
                    int sender = -1);
// A text made safe as part of a file name: letters, digits and "-._:@" stay, everything
// else (path separators among them) becomes %XX, so it cannot leave its folder.
std::string SafeFileText(const char* text);
// The platform's device identifier text.
std::string DeviceUUID();
