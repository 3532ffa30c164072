#pragma once
#include <cstdio>
#include <string>
#include "MainJob.h"

// Live video of one device channel through the C entry points: a window when a display is
// there (and not --headless), otherwise an off-screen view; a status line once a second.
struct LiveViewOptions {
    MainJobOptions device;       // address, port, user, password, answer wait
    int channel = 0;
    int stream = 0;              // 0 main stream, 1 sub stream
    std::string snapshot;        // save one picture here and end
    std::string record;          // record here for `seconds` and end
    int seconds = 0;             // 0: until the window closes (recording: 5)
    bool headless = false;       // no window even with a display
};

// 0 when the video came (and the snapshot or recording was saved), 1 otherwise.
int RunLiveView(const LiveViewOptions& opt, FILE* out);
