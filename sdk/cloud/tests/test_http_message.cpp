#include <gtest/gtest.h>
#include <zlib.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "cloud/CHttpProtocol.h"

namespace {

std::string Packet(CHttpProtocol& p) {
    int len = 0;
    const char* d = p.BuildPacket(len);
    return std::string(d, (size_t)len);
}

std::string Gzip(const std::string& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(in.size() + 128, '\0');
    z.next_in = (Bytef*)in.data();
    z.avail_in = (uInt)in.size();
    z.next_out = (Bytef*)&out[0];
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Chunked(const std::vector<std::string>& chunks) {
    std::string s;
    char line[32];
    for (auto& c : chunks) {
        std::snprintf(line, sizeof line, "%zx\r\n", c.size());
        s += line + c + "\r\n";
    }
    return s + "0\r\n\r\n";
}

std::string TempPath(const char* tag) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "/tmp/cloud_msg_%d_%s", (int)getpid(), tag);
    return buf;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(HttpRequest, PostHeadersInByteOrderWithLengthAndAgent) {
    CHttpProtocol p;
    p.SetURL("/api/app.php", "127.0.0.1", 80);
    p.SetQuery("action", "sys_login");
    p.SetHead("Host", "127.0.0.1");
    p.SetHead("Cookie", "");
    p.SetHead("Content-Type", "application/x-www-form-urlencoded");
    p.SetHead("Connection", "Keep-Alive");
    p.SetHead("Cache-Control", "no-cache");
    p.SetHead("Accept-Language", "zh-CN");
    p.SetHead("Accept", "*/*");
    p.SetContent("user=a&pwd=b");
    EXPECT_EQ(Packet(p),
              "POST /api/app.php?action=sys_login HTTP/1.1\r\n"
              "Accept: */*\r\n"
              "Accept-Language: zh-CN\r\n"
              "Cache-Control: no-cache\r\n"
              "Connection: Keep-Alive\r\n"
              "Content-Length: 12\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Cookie: \r\n"
              "Host: 127.0.0.1\r\n"
              "User-Agent: Moblie IOS APP\r\n"
              "\r\n"
              "user=a&pwd=b");
}

TEST(HttpRequest, RequestLineShapes) {
    struct Case {
        const char* method;
        const char* target;
        const char* qname;
        const char* qvalue;
        const char* line;
    } cases[] = {
        {"GET", "/x", nullptr, nullptr, "GET /x HTTP/1.1\r\n"},
        {"GET", "", nullptr, nullptr, "GET HTTP/1.1\r\n"},
        {"GET", "/q", "a b", "1&2=3", "GET /q?a%20b=1%262%3D3 HTTP/1.1\r\n"},
        {"POST", "http://h:81/", nullptr, nullptr, "POST http://h:81/ HTTP/1.1\r\n"},
    };
    for (auto& c : cases) {
        CHttpProtocol p;
        p.SetMethod(c.method);
        p.SetURL(c.target, nullptr, 0);
        if (c.qname) p.SetQuery(c.qname, c.qvalue);
        std::string pk = Packet(p);
        EXPECT_EQ(pk.substr(0, pk.find("\r\n") + 2), c.line) << c.target;
    }
}

TEST(HttpRequest, HeaderEditsAndRefusals) {
    CHttpProtocol p;
    EXPECT_EQ(p.SetHead("X-A", "1"), 0);
    EXPECT_EQ(p.SetHead("X-A", "2"), 0);
    EXPECT_EQ(p.Headers().at("X-A"), "2");
    EXPECT_EQ(p.Headers().count("X-A"), 1u);
    EXPECT_EQ(p.SetHead("X-A", nullptr), 0);
    EXPECT_EQ(p.Headers().count("X-A"), 0u);
    // Values or names that would split the head are refused and change nothing.
    EXPECT_EQ(p.SetHead("X-B", "evil\r\nInjected: 1"), -1);
    EXPECT_EQ(p.SetHead("X-B", "evil\n"), -1);
    EXPECT_EQ(p.SetHead("Bad Name", "v"), -1);
    EXPECT_EQ(p.SetHead("Bad:Name", "v"), -1);
    EXPECT_EQ(p.Headers().count("X-B"), 0u);
    EXPECT_EQ(p.SetURL("/a b", "h", 1), -1);
    EXPECT_EQ(p.SetURL("/a\r\nX: y", "h", 1), -1);
    EXPECT_EQ(p.SetMethod("GE T"), -1);
    EXPECT_EQ(p.SetHeadInt("Port", 8080), 0);
    EXPECT_EQ(p.Headers().at("Port"), "8080");
    // Host and port change only with real values.
    p.SetURL("/x", "host1", 99);
    p.SetURL("/y", "", 0);
    EXPECT_STREQ(p.GetHost(), "host1");
    EXPECT_EQ(p.GetPort(), 99);
}

TEST(HttpRequest, BodyTypesAndDefaults) {
    {
        CHttpProtocol p;
        EXPECT_EQ(p.SetBinaryContent(nullptr, 5), -1);
        const char bin[4] = {1, 0, 2, 3};
        EXPECT_EQ(p.SetBinaryContent(bin, 4), 0);
        std::string pk = Packet(p);
        EXPECT_NE(pk.find("Content-Length: 4\r\n"), std::string::npos);
        EXPECT_NE(pk.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
        EXPECT_EQ(pk.substr(pk.size() - 4), std::string(bin, 4));
    }
    {
        CHttpProtocol p;
        p.SetContent("hello");
        std::string pk = Packet(p);
        EXPECT_NE(pk.find("Content-Type: text/html\r\n"), std::string::npos);
        EXPECT_EQ(pk.substr(pk.size() - 9), "\r\n\r\nhello");
    }
    {
        CHttpProtocol p;
        p.SetMethod("GET");
        std::string pk = Packet(p);
        EXPECT_EQ(pk.find("Content-Length"), std::string::npos);
    }
}

TEST(HttpRequest, OnePartMultipartIsByteExact) {
    CHttpProtocol p;
    p.SetHead("Content-Type", "application/json");
    p.AddFormString(7, 1, "user", "a\r\nb");
    std::string pk = Packet(p);
    std::string part = "Content-Disposition: form-data; name=\"user\"\r\n\r\nab\r\n";
    EXPECT_NE(pk.find("Content-Type: multipart/form-data; boundary=---------------------------30179124054131\r\n"),
              std::string::npos);
    EXPECT_NE(pk.find("Content-Length: " + std::to_string(part.size() + 45 + 47) + "\r\n"), std::string::npos);
    EXPECT_EQ(pk.substr(pk.size() - 4), "\r\n\r\n");  // parts are streamed, not packed

    CFormData* f = p.GetFormList().front().get();
    f->Open();
    char buf[1400];
    std::string body = HTTP_BOUNDARY_LINE;
    int n = f->Read(buf, sizeof buf);
    body.append(buf, (size_t)n);
    EXPECT_EQ(f->Read(buf, sizeof buf), 0);
    body += HTTP_BOUNDARY_END;
    EXPECT_EQ(body,
              "-----------------------------30179124054131\r\n"
              "Content-Disposition: form-data; name=\"user\"\r\n\r\nab\r\n"
              "-----------------------------30179124054131--\r\n");
    EXPECT_EQ(std::string(HTTP_BOUNDARY_LINE).size(), 45u);
    EXPECT_EQ(std::string(HTTP_BOUNDARY_END).size(), 47u);
}

TEST(HttpRequest, FilePartsTypesSizesAndBytes) {
    std::string empty = TempPath("empty.bin");
    std::string data = TempPath("data.bin");
    { std::ofstream(empty, std::ios::binary); }
    { std::ofstream(data, std::ios::binary) << std::string(3000, 'x'); }
    struct Case {
        const char* fileName;
        const char* given;
        const char* type;
    } cases[] = {{"a.mp4", "text/plain", "video/mp4"}, {"b.jpg", "text/plain", "image/jpeg"}, {"c.bin", "x/y", "x/y"}};
    for (auto& c : cases) {
        CFormFileData f(1, 1, "file", c.fileName, empty.c_str(), c.given);
        EXPECT_EQ(f.ContentType(), c.type);
        EXPECT_EQ(f.GetSize(), (int)f.Head().size() + 2) << "empty file: head and CR LF";
    }
    // Read in small rooms: head, the file bytes and CR LF come out whole and in order.
    CFormFileData f(1, 1, "file", "d.bin", data.c_str(), "x/y");
    EXPECT_EQ(f.GetSize(), (int)f.Head().size() + 3000 + 2);
    f.Open();
    std::string got;
    char buf[1400];
    for (int n; (n = f.Read(buf, 1000)) > 0;) got.append(buf, (size_t)n);
    EXPECT_EQ(got, f.Head() + std::string(3000, 'x') + "\r\n");
    // A missing file sends its head and CR LF, matching the size it declared.
    CFormFileData m(1, 1, "file", "m.bin", "/nonexistent/file", "x/y");
    m.Open();
    got.clear();
    for (int n; (n = m.Read(buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
    EXPECT_EQ((int)got.size(), m.GetSize());
    std::remove(empty.c_str());
    std::remove(data.c_str());
}

// Every reply is fed as a growing buffer cut at every position, as the exchange hands it.
struct ReplyCase {
    const char* name;
    std::string bytes;
    int finalResult;
    std::string content;
    int status;
};

TEST(HttpReply, IncrementalParsingAtEveryCut) {
    std::string gz = Gzip("{\"code\":10001,\"list\":[1,2,3]}");
    std::vector<ReplyCase> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 1, "hello", 200},
        {"length-lower-nospace", "HTTP/1.1 201 Created\r\ncontent-length:3\r\n\r\nabc", 1, "abc", 201},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked({"abcd", "efghi"}), 1,
         "abcdefghi", 200},
        {"chunked-ext-trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nwxyz\r\n0\r\nT: 1\r\n\r\n",
         1, "wxyz", 200},
        {"chunked-gzip", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
                             Chunked({gz.substr(0, 10), gz.substr(10)}),
         1, "{\"code\":10001,\"list\":[1,2,3]}", 200},
        {"chunk-with-terminator-inside", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                             Chunked({"a\r\n0\r\n\r\nb"}),
         1, "a\r\n0\r\n\r\nb", 200},
        {"no-body-204", "HTTP/1.1 204 No Content\r\n\r\n", 1, "", 204},
        {"bad-chunk-line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", -1, "", 200},
    };
    for (auto& c : cases) {
        for (size_t cut = 1; cut <= c.bytes.size(); cut++) {
            CHttpProtocol p;
            std::string part = c.bytes.substr(0, cut);
            int r = p.Parse(part.c_str(), (int)part.size());
            if (cut < c.bytes.size()) {
                if (c.finalResult == 1) ASSERT_TRUE(r == 0 || r == 3) << c.name << " cut " << cut << " r " << r;
                else ASSERT_TRUE(r == 0 || r == 3 || r == -1) << c.name << " cut " << cut;
            } else {
                ASSERT_EQ(r, c.finalResult) << c.name;
                if (r == 1) {
                    EXPECT_EQ(std::string(p.GetContent(), (size_t)p.GetContentLen()), c.content) << c.name;
                    EXPECT_EQ(p.GetStatusCode(), c.status) << c.name;
                }
            }
        }
    }
}

TEST(HttpReply, HeadLimitsAndUpperCaseEncoding) {
    CHttpProtocol p;
    std::string h2000 = "HTTP/1.1 200 OK\r\nX: " + std::string(1980, 'a');
    EXPECT_EQ(p.Parse(h2000.c_str(), (int)h2000.size()), 0);
    std::string h3000 = "HTTP/1.1 200 OK\r\nX: " + std::string(2980, 'a');
    EXPECT_EQ(p.Parse(h3000.c_str(), (int)h3000.size()), -1);
    // Capitals in the value do not trigger inflation; the body stays as received.
    std::string gz = Gzip("text");
    std::string r = "HTTP/1.1 200 OK\r\nContent-Encoding: GZIP\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked({gz});
    ASSERT_EQ(p.Parse(r.data(), (int)r.size()), 1);
    EXPECT_EQ(std::string(p.GetContent(), (size_t)p.GetContentLen()), gz);
    // A gzip body with a Content-Length is passed on compressed.
    std::string r2 = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) +
                     "\r\n\r\n" + gz;
    ASSERT_EQ(p.Parse(r2.data(), (int)r2.size()), 1);
    EXPECT_EQ(p.GetContentLen(), (int)gz.size());
}

TEST(HttpReply, BodyWithoutLengthRunsToClose) {
    std::string r = "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nall of it";
    CHttpProtocol p;
    EXPECT_EQ(p.Parse(r.data(), (int)r.size()), 3);
    EXPECT_EQ(p.ParseClose(r.data(), (int)r.size()), 1);
    EXPECT_EQ(std::string(p.GetContent()), "all of it");
    // A length-framed reply cut short by the close is not complete.
    std::string s = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n12345";
    CHttpProtocol q;
    EXPECT_EQ(q.Parse(s.data(), (int)s.size()), 3);
    EXPECT_EQ(q.ParseClose(s.data(), (int)s.size()), 0);
}

TEST(HttpReply, ReplyDataByMode) {
    std::string r = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab\0d";
    r.resize(r.size());
    std::string body("ab\0d", 4);
    std::string full = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + body;
    for (int mode : {0, 1, 2}) {
        CHttpProtocol p;
        p.SetMode(mode);
        ASSERT_EQ(p.Parse(full.data(), (int)full.size()), 1);
        XData* d = p.TakeData();
        if (mode == 0) {
            EXPECT_EQ(d, nullptr);
        } else {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(std::string((char*)d->data, (size_t)d->len), body);
            d->Release();
            EXPECT_EQ(p.TakeData(), nullptr);
        }
    }
}

TEST(HttpReply, HeadValueLookup) {
    const char* head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Id:7\r\n\r\n";
    SZString v;
    EXPECT_EQ(GetHeadValue(head, (int)strlen(head), "Content-Type", v), 0);
    EXPECT_STREQ(v.c_str(), " text/plain");
    EXPECT_EQ(GetHeadValue(head, (int)strlen(head), "X-Id", v), 0);
    EXPECT_STREQ(v.c_str(), "7");
    EXPECT_EQ(GetHeadValue(head, (int)strlen(head), "content-type", v), -3);
    EXPECT_EQ(GetHeadValue(nullptr, 5, "X", v), -1);
    EXPECT_EQ(GetHeadValue(head, 0, "X", v), -1);
    std::string big(1100, 'a');
    EXPECT_EQ(GetHeadValue(big.c_str(), (int)big.size(), "X", v), -2);
}

TEST(HttpReply, GzipRoomAndErrors) {
    std::string text(5000, 'q');
    std::string gz = Gzip(text);
    std::vector<unsigned char> out(100);
    int room = 100;
    EXPECT_EQ(GZipDecompress((const unsigned char*)gz.data(), (int)gz.size(), out.data(), room), 0);
    EXPECT_EQ(room, 99);  // stopped exactly at the room, NUL included
    EXPECT_EQ(out[99], 0);
    int room2 = 100;
    EXPECT_EQ(GZipDecompress((const unsigned char*)"abc", 3, out.data(), room2), -7);
    std::string all;
    EXPECT_EQ(GZipDecompressAll((const unsigned char*)gz.data(), (int)gz.size(), all, 1 << 20), 0);
    EXPECT_EQ(all, text);  // more than 20 times the input comes out whole
    EXPECT_GT(all.size(), gz.size() * 20);
    EXPECT_EQ(GZipDecompressAll((const unsigned char*)gz.data(), (int)gz.size() - 4, all, 1 << 20), -1);
    std::string broken = gz;
    broken[12] ^= 0x55;
    EXPECT_EQ(GZipDecompressAll((const unsigned char*)broken.data(), (int)broken.size(), all, 1 << 20), -1);
}

// File mode: the body goes to the file piece by piece; chunk lines never reach it.
TEST(HttpReply, FileModeChunkedLengthAndErrors) {
    std::string path = TempPath("dl.bin");
    std::string payload;
    for (int i = 0; i < 3000; i++) payload += (char)('a' + i % 26);
    struct Case {
        const char* name;
        std::string reply;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + payload},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        Chunked({payload.substr(0, 1000), payload.substr(1000, 1), payload.substr(1001)})},
    };
    for (auto& c : cases) {
        for (size_t piece : {1u, 7u, 100u, 5000u}) {
            CHttpProtocol p;
            p.SetSaveFile(path.c_str());
            std::string buf;
            int r = 0;
            for (size_t pos = 0; pos < c.reply.size(); pos += piece) {
                buf += c.reply.substr(pos, piece);
                r = p.Parse(buf.data(), (int)buf.size());
                ASSERT_TRUE(r == 0 || r == 1 || r == 2) << c.name << " r " << r;
                if (r == 2) buf.clear();
            }
            ASSERT_EQ(r, 1) << c.name << " piece " << piece;
            EXPECT_EQ(ReadFile(path), payload) << c.name << " piece " << piece;
            std::remove(path.c_str());
        }
    }
    // Error page: not saved, nothing left behind.
    {
        CHttpProtocol p;
        p.SetSaveFile(path.c_str());
        std::string r = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found";
        EXPECT_EQ(p.Parse(r.data(), (int)r.size()), EHTTP_PARSE_STATUS);
        EXPECT_EQ(p.GetStatusCode(), 404);
        EXPECT_NE(access(path.c_str(), F_OK), 0);
    }
    // An interrupted download leaves no file after ResetReply.
    {
        CHttpProtocol p;
        p.SetSaveFile(path.c_str());
        std::string r = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial";
        EXPECT_EQ(p.Parse(r.data(), (int)r.size()), 2);
        p.ResetReply();
        EXPECT_NE(access(path.c_str(), F_OK), 0);
        EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
    }
    // A save file that cannot be created.
    {
        CHttpProtocol p;
        p.SetSaveFile("/nonexistent-dir/x.bin");
        std::string r = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx";
        EXPECT_EQ(p.Parse(r.data(), (int)r.size()), -2);
    }
}

TEST(HttpReply, ParseHeadPlainFunction) {
    int hl = 0, cl = 0;
    std::string a = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc";
    EXPECT_EQ(ParseHead(a.data(), (int)a.size(), hl, cl), 2);
    EXPECT_EQ(cl, 5);
    EXPECT_EQ(hl, (int)a.size() - 3);
    std::string b = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked({"abcd"});
    EXPECT_EQ(ParseHead(b.data(), (int)b.size(), hl, cl), 1);
    EXPECT_EQ(cl, (int)b.size() - hl);
    std::string c = "HTTP/1.1 200 OK\r\n\r\n";
    EXPECT_EQ(ParseHead(c.data(), (int)c.size(), hl, cl), 1);
    EXPECT_EQ(cl, 0);
}
