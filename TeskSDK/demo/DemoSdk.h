#pragma once
#include <string>

#include "MainJob.h"
#include "TeskSDK/TeskSDK.h"

// The SDK as the demo programs run it: a private working folder for its files, local login
// mode and one result receiver.
struct DemoSdk {
    // Makes the folder (under $TMPDIR or /tmp, named after prefix) and starts the SDK; the
    // device list keeps its passwords in memory, never in its file. False when no
    // folder could be made (nothing started then).
    bool Start(const char* prefix, ITeskSDKReceiver* recv);
    // Unregisters the receiver, ends the SDK with its threads, and removes the folder.
    void Stop();

    std::string folder;
    int receiver = 0;
};

// A result code in words and its number, e.g. "wrong password (-11301)", in the language of
// the environment (Simplified Chinese when LANG names zh, else English).
std::string ErrorWords(int code);

// The device record of the options' device, added by address in local mode.
SDBDeviceInfo DemoDeviceRecord(const MainJobOptions& device);
