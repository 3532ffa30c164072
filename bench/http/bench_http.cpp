// The HTTP client against curl, both fetching from Debian's nginx started here on loopback
// with a test CA: 200 MB plain and TLS, to memory and to disk (curl's file followed by a
// sync of it, as the client fsyncs its download), and 1000 x 1 KB plain and TLS one after
// another, each on a new connection (curl with "Connection: close", reusing TLS sessions
// as the client does). Prints each ratio client/curl with its goal and a pass/fail word.
//
//   bench_http [--big-mb N] [--small N] [--rounds N]
// Build without sanitizers for meaningful figures (-DCMAKE_BUILD_TYPE=Release).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "BenchReport.h"
#include "base/XSocket.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CSMPHttp.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set once by main before any helper runs. Shell and Curl log into this folder, and the keys,
// certificates, served files and fetched files live in it too.
std::string g_dir;
// Pid of the forked nginx, kept so that main can signal and reap it after the last measurement.
pid_t g_nginx = -1;

// The log redirection is appended after the command, so in a compound command it covers the last
// part alone, and it would override a redirection of standard output already there. True means
// exit status 0.
bool Shell(const std::string& cmd) { return std::system((cmd + " >>" + g_dir + "/setup.log 2>&1").c_str()) == 0; }

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Binds to port 0 (the zeroed address leaves sin_port at 0), so the kernel picks an unused port,
// which getsockname then reads back. The socket is closed again so that nginx can bind the number.
int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, (sockaddr*)&a, sizeof a);
    socklen_t l = sizeof a;
    getsockname(s, (sockaddr*)&a, &l);
    ::close(s);
    return ntohs(a.sin_port);
}

// A completed TCP connect is the whole test. Nothing is sent, so it works alike for the TLS port,
// where no handshake is attempted.
bool Listening(int port) {
    int fd = SKT_Connect("127.0.0.1", port, 200, 1);
    if (fd < 0) return false;
    SKT_Close(fd);
    return true;
}

// Prepares everything nginx reads (CA, server certificate, served files, configuration) before
// forking it, then waits until both ports accept. False means a preparation step failed or a port
// did not open in time.
bool StartNginx(int plain, int tls, long long bigBytes) {
    const std::string d = g_dir + "/";
    if (!Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
               "ca.key -out " + d + "ca.crt -days 2 -subj /CN=Bench-CA -addext basicConstraints=critical,CA:TRUE"
               " -addext keyUsage=critical,keyCertSign,cRLSign"))
        return false;
    WriteFile(d + "srv.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                             "extendedKeyUsage=serverAuth\n");
    if (!Shell("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
               "srv.key -out " + d + "srv.csr -subj /CN=localhost") ||
        !Shell("openssl x509 -req -in " + d + "srv.csr -CA " + d + "ca.crt -CAkey " + d + "ca.key -CAcreateserial" +
               " -days 2 -out " + d + "srv.crt -extfile " + d + "srv.ext"))
        return false;
    Shell("mkdir -p " + d + "www " + d + "tmp");
    // Runs std::system directly: Shell would add a second redirection of standard output, and the
    // random bytes would end up in setup.log instead of big.bin.
    if (std::system(("head -c " + std::to_string(bigBytes) + " /dev/urandom > " + d + "www/big.bin").c_str()) != 0)
        return false;
    // The size must stay equal to the 1024 bytes that the small requests in main expect.
    WriteFile(d + "www/small.bin", std::string(1024, 's'));
    const std::string tmp = d + "tmp";
    // Started as root, nginx hands its temporary folders to "nobody". In a rootless namespace
    // (unshare -rn) that user does not exist and the chown fails: there it keeps the
    // namespace's own root, so no file changes owner.
    std::string user;
    // The chown is both the preparation and the probe: when it succeeds, user stays empty and no
    // user line is written. Without root it is not attempted.
    if (geteuid() == 0 && chown(tmp.c_str(), 65534, 65534) != 0) {
        const passwd* pw = getpwuid(0);
        const group* gr = getgrgid(0);
        user = std::string("user ") + (pw ? pw->pw_name : "root") + " " + (gr ? gr->gr_name : "root") + ";\n";
    }
    // With daemon and master process off, nginx stays the one process that was forked, so g_nginx
    // is the pid that serves and that main stops. The shared session cache lets the small TLS
    // requests resume a session on a new connection.
    WriteFile(d + "nginx.conf",
              user + "daemon off;\nmaster_process off;\nerror_log " + d + "error.log;\npid " + d +
                  "nginx.pid;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n  sendfile on;\n"
                  "  keepalive_requests 100000;\n"
                  "  client_body_temp_path " + tmp + "/b; proxy_temp_path " + tmp + "/p; fastcgi_temp_path " + tmp +
                  "/f; uwsgi_temp_path " + tmp + "/u; scgi_temp_path " + tmp + "/s;\n"
                  "  types { application/octet-stream bin; }\n"
                  "  server { listen 127.0.0.1:" + std::to_string(plain) + "; root " + d + "www; }\n"
                  "  server { listen 127.0.0.1:" + std::to_string(tls) + " ssl; root " + d + "www;"
                  " ssl_certificate " + d + "srv.crt; ssl_certificate_key " + d + "srv.key;"
                  " ssl_session_cache shared:B:1m; }\n}\n");
    g_nginx = fork();
    if (g_nginx == 0) {
        execl("/usr/sbin/nginx", "nginx", "-p", g_dir.c_str(), "-c", (d + "nginx.conf").c_str(), "-e",
              (d + "error.log").c_str(), (char*)nullptr);
        // Reached when the exec fails. _exit skips the parent's exit handlers and stdio buffers,
        // which the child has copies of.
        _exit(127);
    }
    // Polls every 20 ms for up to 5 seconds. If the child has already exited, the loop runs to the
    // deadline and the final check returns false.
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until && !(Listening(plain) && Listening(tls)))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return Listening(plain) && Listening(tls);
}

double Seconds(const std::function<bool()>& run, bool& ok) {
    auto t0 = Clock::now();
    ok = run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Best of rounds, alternating the two sides so both see the same machine state.
struct Pair {
    // Seconds of the successful rounds, so either list can be shorter than the number of rounds,
    // or empty.
    std::vector<double> ours, curl;
    std::string failure;  // a transfer that failed: the pair is no figure
};

// A failed round adds no time but marks the whole pair: one client failure in 3 rounds gives "1 of
// 3 client transfers failed; see" and the folder.
Pair Measure(int rounds, const std::function<bool()>& ours, const std::function<bool()>& curl) {
    Pair p;
    int oursFailed = 0, curlFailed = 0;
    for (int i = 0; i < rounds; i++) {
        bool a = false, b = false;
        // The declarators run left to right, so curl goes first in each round and the client
        // second.
        const double tc = Seconds(curl, b), to = Seconds(ours, a);
        if (b) p.curl.push_back(tc);
        else curlFailed++;
        if (a) p.ours.push_back(to);
        else oursFailed++;
    }
    if (oursFailed) p.failure = std::to_string(oursFailed) + " of " + std::to_string(rounds) + " client transfers failed";
    if (curlFailed)
        p.failure += (p.failure.empty() ? "" : "; ") + std::to_string(curlFailed) + " of " + std::to_string(rounds) +
                     " curl transfers failed";
    if (!p.failure.empty()) p.failure += "; see " + g_dir;
    return p;
}

// One GET through a fresh CSMPHttp, with the body kept in memory when saveTo is empty and written
// to that file otherwise. True needs a zero result, status 200 and exactly expect bytes, so a
// short body or an error page cannot pass as a fast transfer.
bool OursGet(int port, bool tls, const char* target, const std::string& saveTo, int bufferSize, long long expect) {
    auto* p = new CHttpProtocol();
    p->AddRef();
    p->SetMethod("GET");
    p->SetURL(target, "127.0.0.1", port);
    p->SetHead("Host", "127.0.0.1");
    if (!saveTo.empty()) {
        p->SetSaveFile(saveTo.c_str());
        p->SetFileLimit(expect);
    }
    CSMPHttp http(bufferSize);
    int r = tls ? http.HttpsTalk(p, 600000, nullptr) : http.HttpTalk(p, 600000, nullptr);
    bool ok = r == 0 && p->GetStatusCode() == 200 &&
              (saveTo.empty() ? p->GetContentLen() == expect : p->GetFileWritten() == expect);
    // Comes after the status and lengths are read, because p must not be used once its reference
    // is given up.
    CHttpProtocol::ReleaseRefAndClear(p);
    return ok;
}

std::string Url(int port, bool tls, const char* target) {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + target;
}

// --fail turns an HTTP error status into a non-zero exit. The arguments pass through a shell, and
// starting the shell and curl is part of the measured time.
bool Curl(const std::string& args) {
    return std::system(("curl -sS --fail --cacert " + g_dir + "/ca.crt " + args + " >/dev/null 2>>" + g_dir +
                        "/curl.log").c_str()) == 0;
}

// Rates of the best rounds: the client's against curl's.
int Report(bench::Report& report, const char* name, const Pair& p, double units, const char* unit) {
    // Less time means a higher rate: 200 MB in 0.5 s is 400 MB/s. A client at 380 against curl's
    // 400 gives 0.95, above the 0.9 goal.
    const double ours = units / bench::Fastest(p.ours), curl = units / bench::Fastest(p.curl);
    char detail[128];
    std::snprintf(detail, sizeof detail, "client %9.1f %s  curl %9.1f %s", ours, unit, curl, unit);
    return report.Ratio(name, ours, curl, bench::AtLeast(0.9), detail, p.failure) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    long long bigMb = 200;
    int small = 1000, rounds = 3;
    // Options are read as name and value pairs. An unknown name is skipped with its value, and a
    // last name without a value is ignored. Text that is no number becomes 0 and is refused below.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--big-mb")) bigMb = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--small")) small = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    bench::Report report;
    report.SetLabelWidth(34);
    if (rounds < 1 || small < 1 || bigMb < 1) {
        report.Fail("bench_http", "nothing to measure (--rounds, --small and --big-mb must be at least 1)");
        return report.Finish("bench_http");
    }
    if (access("/usr/sbin/nginx", X_OK) != 0 || std::system("curl --version >/dev/null 2>&1") != 0) {
        report.Fail("bench_http", "needs nginx and curl: scripts/setup.sh installs them");
        return report.Finish("bench_http");
    }
    // A write to a connection the peer has closed then returns an error instead of ending the
    // benchmark.
    signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/bench_http_XXXXXX";
    g_dir = mkdtemp(tmpl);
    const long long big = bigMb << 20;
    const int plain = FreePort(), tls = FreePort();
    if (!StartNginx(plain, tls, big)) {
        report.Fail("bench_http", "nginx did not start; see " + g_dir);
        Shell("rm -f " + g_dir + "/www/big.bin");
        return report.Finish("bench_http");
    }
    CCloudSettings::Instance().Set("CaFile", g_dir + "/ca.crt");
    const std::string ourFile = g_dir + "/ours.bin", curlFile = g_dir + "/curl.bin";
    // Room for the whole body plus 1 MB, held within an int: 200 MB gives 210763776, and from 2047
    // MB on the cap applies.
    const int bigBuffer = (int)std::min<long long>(big + (1 << 20), 0x7fffff00LL);

    // The small-request lists: curl reads them from a config file, one URL after another.
    auto smallConfig = [&](bool useTls) {
        std::string path = g_dir + (useTls ? "/small_tls.cfg" : "/small_plain.cfg");
        std::string cfg = "header = \"Connection: close\"\n";
        // curl matches outputs to URLs in order, so every url line needs its own output line.
        for (int i = 0; i < small; i++) cfg += "url = \"" + Url(useTls ? tls : plain, useTls, "/small.bin") + "\"\noutput = \"/dev/null\"\n";
        WriteFile(path, cfg);
        return path;
    };
    const std::string cfgPlain = smallConfig(false), cfgTls = smallConfig(true);

    std::printf("bench_http: %lld MB file, %d small requests, best of %d rounds\n", bigMb, small, rounds);
    int failures = 0;
    for (bool useTls : {false, true}) {
        const int port = useTls ? tls : plain;
        const char* tag = useTls ? "TLS" : "plain";
        char name[64];
        std::snprintf(name, sizeof name, "%lld MB %s to memory", bigMb, tag);
        failures += Report(report, name, Measure(rounds, [&] { return OursGet(port, useTls, "/big.bin", "", bigBuffer, big); },
                                         [&] { return Curl("-o /dev/null " + Url(port, useTls, "/big.bin")); }),
                           (double)bigMb, "MB/s");
        std::snprintf(name, sizeof name, "%lld MB %s to disk", bigMb, tag);
        failures += Report(report, name,
                           Measure(rounds,
                                   [&] {
                                       // The body goes to the file, so the buffer need not hold
                                       // all of it. Deleting the file is timed on both sides, and
                                       // the next round starts without one.
                                       bool ok = OursGet(port, useTls, "/big.bin", ourFile, 4096000, big);
                                       std::remove(ourFile.c_str());
                                       return ok;
                                   },
                                   [&] {
                                       bool ok = Curl("-o " + curlFile + " " + Url(port, useTls, "/big.bin")) &&
                                                 std::system(("sync " + curlFile).c_str()) == 0;
                                       std::remove(curlFile.c_str());
                                       return ok;
                                   }),
                           (double)bigMb, "MB/s");
        std::snprintf(name, sizeof name, "%d x 1 KB %s", small, tag);
        failures += Report(report, name,
                           Measure(1,
                                   [&] {
                                       for (int i = 0; i < small; i++)
                                           if (!OursGet(port, useTls, "/small.bin", "", 65536, 1024)) return false;
                                       return true;
                                   },
                                   [&] { return Curl("-K " + (useTls ? cfgTls : cfgPlain)); }),
                           (double)small, "req/s");
    }
    kill(g_nginx, SIGTERM);
    // Reaps nginx before its folder is cleared, so it no longer holds the served files or logs
    // open.
    waitpid(g_nginx, nullptr, 0);
    // The served and fetched files are hundreds of megabytes: never leave them behind. On a failure only
    // the small logs and configuration stay for a look.
    if (failures == 0) Shell("rm -rf " + g_dir);
    else Shell("rm -f " + g_dir + "/www/big.bin " + ourFile + " " + curlFile);
    return report.Finish("bench_http");
}
