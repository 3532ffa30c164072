#pragma once
#include <cstdio>
#include <string>

// The main job: a short session with one device through the C entry points only.
struct MainJobOptions {
    std::string host = "127.0.0.1";
    int port = 34567;
    std::string user = "admin";
    std::string password;
    // Seconds to wait for each answer.
    int answerWaitSec = 20;
    // Seconds to wait for the record search (the device's own time-out is 10 s).
    int searchWaitSec = 12;
};

// Runs the job, printing each answer to out as it arrives: 0 when every step that the device
// supports was answered, 1 when a step failed or got no answer.
int RunMainJob(const MainJobOptions& opt, FILE* out);
