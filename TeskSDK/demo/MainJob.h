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
    // Time-outs the SDK is given for the configuration reads and writes, the minute map and the
    // record search (it waits at least its own command time-out).
    int requestTimeoutMs = 15000;
    int searchTimeoutMs = 10000;
};

// Runs the job, printing each answer to out as it arrives: 0 when every step was answered with
// success, 1 when a step failed (in words) or got no answer.
int RunMainJob(const MainJobOptions& opt, FILE* out);
