// Cloud-media playlist reading and the names of playlists and pieces.
#include <gtest/gtest.h>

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
