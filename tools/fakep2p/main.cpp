// fakep2p_server --ip A [--ip B ...] [--relay IP:PORT] [--relay-capacity N] [--answer-registration 0|1]
// Serves until stdin closes or SIGTERM; prints READY once bound.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "FakeP2PServer.h"

// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// volatile sig_atomic_t makes that write visible to the loop in main.
static volatile sig_atomic_t g_stop = 0;
static void OnSignal(int) { g_stop = 1; }

int main(int argc, char** argv) {
  fakep2p::Options opt;
  // Options are read as name and value pairs, so a last name without its value is ignored, as is
  // an unknown pair.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--ip") {
      opt.ips.push_back(v);
    } else if (k == "--relay") {
      size_t c = v.find(':');
      opt.relayIp = v.substr(0, c);
      // Without a colon the whole value is the address and the port stays 9100.
      if (c != std::string::npos) opt.relayPort = atoi(v.c_str() + c + 1);
    } else if (k == "--relay-capacity") {
      opt.relayCapacity = atoi(v.c_str());
    } else if (k == "--answer-registration") {
      opt.answerRegistration = atoi(v.c_str()) != 0;
    } else if (k == "--limit") {
      // Base 0 takes decimal or hex: 0x10 gives 16.
      opt.limitWord = (uint32_t)strtoul(v.c_str(), nullptr, 0);
    }
  }
  if (opt.ips.empty()) opt.ips.push_back("127.0.0.1");
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  fakep2p::FakeP2PServer server(opt);
  if (!server.Start()) return 1;
  printf("READY\n");
  fflush(stdout);
  while (!g_stop) pause();
  server.Stop();
  return 0;
}
