// Cloud-media playlist reading and the names of playlists and pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ZQAccountAPI/CMediaDss.h"
#include "cloud/CCloudSettings.h"

TEST(DssNames, PlaylistAndPieceNames) {
    struct {
        int channel, stream, level, levelStream;
        const char* playlist;
        int first, second;
    } cases[] = {
        {1, 0, -1, 0, "2", 2, 1002},   // main stream of channel 1
        {1, 1, 7, 1, "3_7", 3, 1003},  // level 7 carried by the sub stream
        {0, 1, -1, 1, "1", 1, 1001},
        {3, 0, 2, 1, "7_2", 7, 1007},  // a level carried by the other stream
    };
    for (auto& c : cases) {
        EXPECT_EQ(ZQCloudAPI::DssStreamName(c.channel, c.level, c.levelStream), c.playlist);
        int n = ZQCloudAPI::DssStreamNumber(c.channel, c.levelStream);
        EXPECT_EQ(ZQCloudAPI::DssPiecePath("code", "sn", n), "/download/code/sn/" + std::to_string(c.first) + ".ts");
        EXPECT_EQ(ZQCloudAPI::DssPiecePath("code", "sn", 1000 + n),
                  "/download/code/sn/" + std::to_string(c.second) + ".ts");
    }
    EXPECT_EQ(ZQCloudAPI::DssPlaylistPath("c/d", "sn", "cid", "2"), "/hls/c%2Fd/sn/cid/2.m3u8");
}

TEST(DssNames, PlaylistServer) {
    std::string saved = CCloudSettings::Instance().Get("Cloud.AllowedDomains", "localhost");
    CCloudSettings::Instance().Set("Cloud.AllowedDomains", "localhost,cloud.test");
    struct {
        const char* body;
        int result;
        const char* host;
        int port;
    } cases[] = {
        {"#EXTM3U\n#EXTINF:2,\nhttp://127.0.0.1:8081/download/c/s/2.ts\n", 0, "127.0.0.1", 8081},
        {"#EXTM3U\nhttp://media.cloud.test:9000/x.ts\nhttp://127.0.0.1:1/y.ts", 0, "media.cloud.test", 9000},
        {"#EXTM3U\nhttp://127.0.0.1/download/c/s/2.ts\n", -3, "", 0},       // no port
        {"#EXTM3U\n/download/c/s/2.ts\n", -3, "", 0},                        // no address
        {"#EXTM3U\nhttp://127.0.0.1:abc/x.ts\n", -3, "", 0},                 // port unreadable
        {"#EXTM3U\nhttp://127.0.0.1:8081\n", -3, "", 0},                     // no slash after the port
        {"#EXTM3U\nhttp://203.0.113.9:8081/x.ts\n", -3, "", 0},              // outside the allowed ranges
        {"#EXTM3U\nhttp://evil.example:8081/x.ts\n", -3, "", 0},             // outside the allowed domains
        {"", -3, "", 0},
    };
    for (auto& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(ZQCloudAPI::ParsePlaylistServer(c.body, host, port), c.result) << c.body;
        EXPECT_EQ(host, c.host) << c.body;
        EXPECT_EQ(port, c.port) << c.body;
    }
    std::string host;
    int port = 0;
    EXPECT_EQ(ZQCloudAPI::ParsePlaylistServer(nullptr, host, port), -3);
    CCloudSettings::Instance().Set("Cloud.AllowedDomains", saved);
}

namespace {

// Feeds text to the reader in pieces of at most `step` bytes; the reader's result.
int Feed(ZQCloudAPI::DssPieceReader& r, const std::string& text, size_t step) {
    int res = ZQCloudAPI::DssPieceReader::NEED_MORE;
    for (size_t off = 0; off < text.size() && res == ZQCloudAPI::DssPieceReader::NEED_MORE;) {
        int room = 0;
        char* at = r.Room(room);
        if (room <= 0) return -100;
        size_t n = std::min({step, text.size() - off, (size_t)room});
        std::memcpy(at, text.data() + off, n);
        off += n;
        res = r.Commit((int)n);
    }
    return res;
}

}  // namespace

// The playlist dates a stream whose pieces carry no date of their own.
TEST(DssNames, PlaylistDate) {
    const int64_t at = 1714979289000;  // 2024-05-06 07:08:09 UTC
    const struct {
        const char* body;
        int64_t ms;
    } cases[] = {
        {"#EXTM3U\n#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08:09Z\n#EXTINF:2.000,\nhttp://h:1/x.ts\n", at},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08:09.250Z\n", at + 250},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08:09.5Z\n", at + 500},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T15:08:09.000+08:00\n", at},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T02:08:09-0500\n", at},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08:09\n", at},  // no zone: UTC
        {"#EXTM3U\n#EXTINF:2.000,\nhttp://h:1/x.ts\n", 0},      // none
        {"#EXT-X-PROGRAM-DATE-TIME:yesterday\n", 0},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-13-06T07:08:09Z\n", 0},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T25:08:09Z\n", 0},
        {"#EXT-X-PROGRAM-DATE-TIME:1969-12-31T23:59:59Z\n", 0},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08:09+99:00\n", 0},
        {"#EXT-X-PROGRAM-DATE-TIME:2024-05-06T07:08", 0},  // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(ZQCloudAPI::ParsePlaylistDateMs(c.body), c.ms) << c.body;
    EXPECT_EQ(ZQCloudAPI::ParsePlaylistDateMs(nullptr), 0);
}

// The target duration paces the requests for a piece that is not made yet.
TEST(DssNames, PlaylistTargetDuration) {
    const struct {
        const char* body;
        int ms;
    } cases[] = {
        {"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.000,\nhttp://h:1/x.ts\n", 1000},
        {"#EXT-X-TARGETDURATION:10\r\n", 10000},
        {"#EXT-X-TARGETDURATION:3600", 3600000},
        {"#EXTM3U\n#EXTINF:2.000,\nhttp://h:1/x.ts\n", 0},  // none
        {"#EXT-X-TARGETDURATION:0\n", 0},
        {"#EXT-X-TARGETDURATION:3601\n", 0},
        {"#EXT-X-TARGETDURATION:99999999999999\n", 0},
        {"#EXT-X-TARGETDURATION:-2\n", 0},
        {"#EXT-X-TARGETDURATION:\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ZQCloudAPI::ParsePlaylistTargetMs(c.body), c.ms) << c.body;
    EXPECT_EQ(ZQCloudAPI::ParsePlaylistTargetMs(nullptr), 0);
}

TEST(DssNames, PieceRepliesReadInAnySplit) {
    using R = ZQCloudAPI::DssPieceReader;
    struct Case {
        const char* name;
        std::string text;
        int result, status, length;
        const char* etag;  // nullptr: none in the head
        bool piece;
    } cases[] = {
        {"piece", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nETag: p7\r\n\r\nabcde", R::COMPLETE, 200, 5, "p7", true},
        {"not modified", "HTTP/1.1 304 Not Modified\r\nETag: p7\r\nContent-Length: 0\r\n\r\n", R::COMPLETE, 304, 0, "p7",
         false},
        {"empty 200", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", R::COMPLETE, 200, 0, nullptr, false},
        {"no tag", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nxy", R::COMPLETE, 200, 2, nullptr, true},
        {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", R::NEED_MORE, 0, 0, nullptr, false},
        {"not http", "SSH-2.0-x\r\n\r\n", R::BAD_REPLY, 0, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        for (size_t step : {(size_t)1, (size_t)3, (size_t)7, c.text.size()}) {
            R r;
            int res = Feed(r, c.text, step);
            if (c.result == R::BAD_REPLY) {
                EXPECT_LT(res, 0) << c.name << " step " << step;
                continue;
            }
            ASSERT_EQ(res, c.result) << c.name << " step " << step;
            if (res != R::COMPLETE) continue;
            EXPECT_EQ(r.Status(), c.status) << c.name;
            EXPECT_EQ(r.Length(), c.length) << c.name;
            std::string tag = "old";
            EXPECT_EQ(r.ETag(tag), c.etag != nullptr) << c.name;
            if (c.etag) {
                EXPECT_EQ(tag, c.etag) << c.name;
            }
            XData* d = r.TakePiece();
            EXPECT_EQ(d != nullptr, c.piece) << c.name;
            if (d) {
                EXPECT_EQ(std::string((const char*)d->data, (size_t)d->len), c.text.substr(c.text.size() - c.length));
                d->Release();
            }
        }
    }
}

TEST(DssNames, PieceReaderGrowsOnlyUpToTheCap) {
    using R = ZQCloudAPI::DssPieceReader;
    // A piece larger than the first buffer: grows to what the head announces and completes.
    std::string body(700000, 'x');
    R r;
    EXPECT_EQ(r.Capacity(), R::kStartSize);
    ASSERT_EQ(Feed(r, "HTTP/1.1 200 OK\r\nContent-Length: 700000\r\n\r\n" + body, 65536), R::COMPLETE);
    EXPECT_GT(r.Capacity(), 700000);
    XData* d = r.TakePiece();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->len, 700000);
    d->Release();

    // A server announcing more than 16 MiB gets an error, not an allocation of that size.
    R big;
    EXPECT_EQ(Feed(big, "HTTP/1.1 200 OK\r\nContent-Length: 17000000\r\n\r\nxxxx", 4096), R::TOO_LARGE);
    EXPECT_EQ(big.Capacity(), R::kStartSize);
    R huge;
    EXPECT_LT(Feed(huge, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nxx", 4096), 0);

    // A head that never ends fills the buffer once and is an error, not a stall.
    R endless;
    std::string head = "HTTP/1.1 200 OK\r\n" + std::string(R::kStartSize, 'h');
    EXPECT_LT(Feed(endless, head, 65536), 0);

    // Reset readies the same reader for the next reply on the connection.
    r.Reset();
    ASSERT_EQ(Feed(r, "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n", 5), R::COMPLETE);
    EXPECT_EQ(r.Status(), 304);
    EXPECT_EQ(r.TakePiece(), nullptr);
}
