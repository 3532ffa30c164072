// Interoperability with a web server nobody here wrote: Debian's nginx, started by the test
// on loopback ports with its own prefix, configuration and certificates.
#include <gtest/gtest.h>
#include "XsRequire.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include "base/XSocket.h"
#include "cloud/CCloudSettings.h"
#include "cloud/CSMPHttp.h"
#include "HttpTransport.h"
#include "loop_server.h"
#include "XsDeadline.h"

namespace {

// Tests the HTTP client over plain, chunked, gzip and TLS replies. The suite set-up makes a CA and
// three server certificates with openssl, writes the pages and the configuration, forks the server
// and points the CaFile setting at the CA. The tests then fetch pages and compare result code,
// head and body. The globals carry ports, folder and expected JSON from the set-up to the tests
// and the tear-down; a set-up that fails leaves its reason in g_skip, which SetUp looks at before
// each test. CaFile is shared too, so a test that blanks it must put it back.
std::string g_dir;
// Stays -1 without a server, also when fork fails. The tear-down signals only a value above 0,
// because kill(-1, ...) would reach every process the user may signal.
pid_t g_nginx = -1;
int g_plain = 0, g_tls = 0, g_selfSigned = 0, g_wrongHost = 0;
std::string g_skip;
std::string g_json;

// True only for exit status 0. The text reaches the shell unquoted, so paths and names must hold
// no blanks or shell characters, and g_dir must be set first for the log.
bool Shell(const std::string& cmd) {
    return std::system((cmd + " >>" + g_dir + "/setup.log 2>&1").c_str()) == 0;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openssl or nginx opens it.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Listening(int port) {
    int fd = SKT_Connect("127.0.0.1", port, 200, 1);
    if (fd < 0) return false;
    SKT_Close(fd);
    return true;
}

// Key and certificate signed by the test CA (or self-signed when ca is empty) for the
// given subjectAltName.
bool MakeCert(const std::string& name, const std::string& san, bool selfSigned) {
    const std::string d = g_dir + "/";
    // -nodes leaves the key unencrypted; otherwise a passphrase would be asked for.
    std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d + name + ".key";
    if (selfSigned)
        return Shell("openssl req -x509 " + key + " -out " + d + name + ".crt -days 2 -subj /CN=" + name +
                   " -addext subjectAltName=" + san);
    // The signing step takes the extensions from this file, since x509 -req does not copy them
    // from the request by default.
    WriteFile(d + name + ".ext", "subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    return Shell("openssl req -new " + key + " -out " + d + name + ".csr -subj /CN=" + name) &&
           Shell("openssl x509 -req -in " + d + name + ".csr -CA " + d + "ca.crt -CAkey " + d +
               "ca.key -CAcreateserial -days 2 -out " + d + name + ".crt -extfile " + d + name + ".ext");
}

class Nginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (access("/usr/sbin/nginx", X_OK) != 0) {
            g_skip = "nginx is not installed";
            return;
        }
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // literal pointer.
        char tmpl[] = "/tmp/cloud_nginx_XXXXXX";
        g_dir = mkdtemp(tmpl);
        const std::string d = g_dir + "/";
        // The CA has to come first: MakeCert signs with ca.key. The chain stops at the first
        // command that fails.
        bool ok = Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
                      "ca.key -out " + d + "ca.crt -days 2 -subj /CN=Cloud-Test-CA"
                      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign") &&
                  MakeCert("server", "DNS:localhost,DNS:peer.cloud.test,IP:127.0.0.1", false) &&
                  MakeCert("other", "DNS:other.cloud.test", false) &&
                  MakeCert("self", "DNS:localhost,IP:127.0.0.1", true);
        if (!ok) {
            g_skip = "openssl could not make the test certificates";
            return;
        }
        Shell("mkdir -p " + d + "www/chunked " + d + "tmp");
        WriteFile(d + "www/plain.txt", "plain file body\n");
        WriteFile(d + "www/chunked/page.txt", "X marks the spot, X again\n");
        // 500 entries make 13400 bytes: 500 x 23 fixed characters, 1390 digits, 499 commas and 11
        // for the frame.
        g_json = "{\"list\":[";
        // Appended in turn: gcc 12 at -O3 misreads `"," + std::string` as an overlapping copy.
        for (int i = 0; i < 500; i++) {
            if (i) g_json += ',';
            g_json += "{\"id\":";
            g_json += std::to_string(i);
            g_json += ",\"name\":\"camera\"}";
        }
        g_json += "]}";
        WriteFile(d + "www/list.json", g_json);
        g_plain = ClosedPort();
        g_tls = ClosedPort();
        g_selfSigned = ClosedPort();
        g_wrongHost = ClosedPort();
        // The TLS servers differ only in port and certificate, so a different result between them
        // comes from the certificate.
        auto tls = [&](int port, const std::string& cert) {
            return "  server { listen 127.0.0.1:" + std::to_string(port) + " ssl; root " + d +
                   "www; ssl_certificate " + d + cert + ".crt; ssl_certificate_key " + d + cert + ".key; }\n";
        };
        std::string tmp = d + "tmp";
        // With daemon and master process off, nginx serves from the forked process itself, so one
        // signal to g_nginx ends it. The temp paths stay in the test folder, so no system
        // directory has to be writable. sub_filter changes the body while sending, which makes
        // nginx drop Content-Length and answer in chunks.
        WriteFile(d + "nginx.conf",
                  "daemon off;\nmaster_process off;\nerror_log " + d + "error.log;\npid " + d +
                      "nginx.pid;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n"
                      "  client_body_temp_path " + tmp + "/b; proxy_temp_path " + tmp + "/p; fastcgi_temp_path " +
                      tmp + "/f; uwsgi_temp_path " + tmp + "/u; scgi_temp_path " + tmp + "/s;\n"
                      "  types { text/plain txt; application/json json; }\n"
                      "  server { listen 127.0.0.1:" + std::to_string(g_plain) + "; root " + d + "www;\n"
                      "    gzip on; gzip_types application/json; gzip_min_length 1;\n"
                      "    location /chunked/ { sub_filter 'X' 'Y'; sub_filter_once off; sub_filter_types text/plain; }\n"
                      "  }\n" +
                      tls(g_tls, "server") + tls(g_selfSigned, "self") + tls(g_wrongHost, "other") + "}\n");
        g_nginx = fork();
        if (g_nginx == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", g_dir.c_str(), "-c", (d + "nginx.conf").c_str(), "-e",
                  (d + "error.log").c_str(), (char*)nullptr);
            // Reached only when execl fails; _exit keeps the child from running on as a second
            // copy of the test program.
            _exit(127);
        }
        // Polls every 20 ms until all four ports accept a connection or the deadline passes.
        auto until = std::chrono::steady_clock::now() + xs::Deadline(std::chrono::seconds(5));
        while (std::chrono::steady_clock::now() < until &&
               !(Listening(g_plain) && Listening(g_tls) && Listening(g_selfSigned) && Listening(g_wrongHost)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The log is copied into the text now, because the tear-down deletes the folder.
        if (!Listening(g_plain)) g_skip = "nginx did not start: " + ReadFile(d + "error.log");
        CCloudSettings::Instance().Set("CaFile", d + "ca.crt");
    }
    // Also runs after a set-up that returned early, hence the guards. waitpid reaps the server
    // before its folder is removed.
    static void TearDownTestSuite() {
        if (g_nginx > 0) {
            kill(g_nginx, SIGTERM);
            waitpid(g_nginx, nullptr, 0);
            g_nginx = -1;
        }
        CCloudSettings::Instance().ResetDefaults();
        if (!g_dir.empty()) Shell("rm -rf " + g_dir);
    }
    void SetUp() override {
        if (!g_skip.empty()) XS_REQUIRE_PEER(g_skip);
    }

    // Makes one GET and copies body and head out before releasing the reply and the request. The
    // host is used for both the URL and the Host header. A talk that gives no data leaves body
    // empty, so nothing remains from an earlier call.
    static int Get(int port, const char* target, bool tls, std::string& body, std::string& head,
                   const char* host = "127.0.0.1", bool gzip = false) {
        auto* p = new CHttpProtocol();
        p->AddRef();
        p->SetMethod("GET");
        p->SetURL(target, host, port);
        p->SetHead("Host", host);
        if (gzip) p->SetHead("Accept-Encoding", "gzip");
        XData* out = nullptr;
        CSMPHttp http(4096000);
        int r = tls ? http.HttpsTalk(p, 3000, &out) : http.HttpTalk(p, 3000, &out);
        body = out ? std::string((char*)out->data, (size_t)out->len) : "";
        head = p->GetHead();
        if (out) out->Release();
        CHttpProtocol::ReleaseRefAndClear(p);
        return r;
    }
};

} // namespace

TEST_F(Nginx, PlainChunkedAndGzipReplies) {
    std::string body, head;
    ASSERT_EQ(Get(g_plain, "/plain.txt", false, body, head), EHTTP_OK);
    EXPECT_EQ(body, "plain file body\n");
    // "plain file body" is 15 characters, 16 with the newline.
    EXPECT_NE(head.find("Content-Length: 16"), std::string::npos);

    ASSERT_EQ(Get(g_plain, "/chunked/page.txt", false, body, head), EHTTP_OK);
    EXPECT_EQ(body, "Y marks the spot, Y again\n");
    EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);

    ASSERT_EQ(Get(g_plain, "/list.json", false, body, head, "127.0.0.1", true), EHTTP_OK);
    EXPECT_NE(head.find("Content-Encoding: gzip"), std::string::npos);
    // The client hands over the inflated body while the head still shows the encoding as received.
    EXPECT_EQ(body, g_json);
}

TEST_F(Nginx, MissingFileInFileModeLeavesNothing) {
    std::string path = g_dir + "/saved.txt";
    auto* p = new CHttpProtocol();
    p->AddRef();
    p->SetMethod("GET");
    p->SetURL("/nothing-here", "127.0.0.1", g_plain);
    p->SetHead("Host", "127.0.0.1");
    p->SetSaveFile(path.c_str());
    // No output pointer is passed, as the body is meant for the save file. A 404 is a bad reply,
    // yet its status stays readable, and the error page must not be saved.
    EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, nullptr), EHTTP_BAD_REPLY);
    EXPECT_EQ(p->GetStatusCode(), 404);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    p->Reset();  // drops the built packet and the save path
    p->SetURL("/plain.txt", nullptr, 0);
    p->SetSaveFile(path.c_str());
    EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, nullptr), EHTTP_OK);
    EXPECT_EQ(ReadFile(path), "plain file body\n");
    CHttpProtocol::ReleaseRefAndClear(p);
}

TEST_F(Nginx, HttpsVerifiesChainAndHostName) {
    std::string body, head;
    EXPECT_EQ(Get(g_tls, "/plain.txt", true, body, head), EHTTP_OK);
    EXPECT_EQ(body, "plain file body\n");
    // By name, through the host fallback table.
    XBASIC::SetHostIP("peer.cloud.test", "127.0.0.1");
    EXPECT_EQ(Get(g_tls, "/plain.txt", true, body, head, "peer.cloud.test"), EHTTP_OK);
    EXPECT_EQ(body, "plain file body\n");

    EXPECT_EQ(Get(g_selfSigned, "/plain.txt", true, body, head), EHTTP_CONNECT);
    EXPECT_EQ(Get(g_wrongHost, "/plain.txt", true, body, head), EHTTP_CONNECT);
    // Without the test CA the chain cannot be trusted.
    CCloudSettings::Instance().Set("CaFile", "");
    EXPECT_EQ(Get(g_tls, "/plain.txt", true, body, head), EHTTP_CONNECT);
    CCloudSettings::Instance().Set("CaFile", g_dir + "/ca.crt");
    // A TLS client on a plain port fails the handshake, not with success.
    EXPECT_EQ(Get(g_plain, "/plain.txt", true, body, head), EHTTP_CONNECT);
}

// One TLS context serves the process: later exchanges with the same server resume the
// session, still verified; a changed CA setting takes effect at once.
TEST_F(Nginx, TlsSessionsResumeAndCaChangesApply) {
    std::string body, head;
    // The count belongs to the process and earlier tests may have raised it, so only the
    // difference is checked.
    int before = cloud_internal::HttpTlsResumedCount();
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(Get(g_tls, "/plain.txt", true, body, head), EHTTP_OK);
        EXPECT_EQ(body, "plain file body\n");
    }
    // The first of the three exchanges may need a full handshake; the two after it must resume. It
    // can be 3 when an earlier test left a session.
    EXPECT_GE(cloud_internal::HttpTlsResumedCount() - before, 2);
    // A resumed session does not bypass the trust settings.
    CCloudSettings::Instance().Set("CaFile", "");
    EXPECT_EQ(Get(g_tls, "/plain.txt", true, body, head), EHTTP_CONNECT);
    CCloudSettings::Instance().Set("CaFile", g_dir + "/ca.crt");
    EXPECT_EQ(Get(g_tls, "/plain.txt", true, body, head), EHTTP_OK);
    EXPECT_EQ(Get(g_selfSigned, "/plain.txt", true, body, head), EHTTP_CONNECT);
}

// nginx compresses JSON as a chunked gzip body; a download stores it inflated.
TEST_F(Nginx, GzipDownloadStoredInflated) {
    std::string path = g_dir + "/list.saved";
    auto* p = new CHttpProtocol();
    p->AddRef();
    p->SetMethod("GET");
    p->SetURL("/list.json", "127.0.0.1", g_plain);
    p->SetHead("Host", "127.0.0.1");
    p->SetHead("Accept-Encoding", "gzip");
    p->SetSaveFile(path.c_str());
    EXPECT_EQ(CSMPHttp(4096000).HttpTalk(p, 3000, nullptr), EHTTP_OK);
    EXPECT_NE(std::string(p->GetHead()).find("Content-Encoding: gzip"), std::string::npos);
    // The saved file must equal the original JSON, not the compressed bytes sent.
    EXPECT_EQ(ReadFile(path), g_json);
    CHttpProtocol::ReleaseRefAndClear(p);
}
