/*
 * Checks the agent's helpers for HTTP text, random strings, JSON and sockets by calling them
 * directly, without a running agent. The parser tests feed it whole, partial and malformed buffers
 * and compare the result code and the extracted fields. The builder and JSON writer tests compare
 * exact bytes, so a change in spacing or header case fails them. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>
#include <json/json.h>
#include <set>
#include "agent/AgentHttp.h"

namespace {

// The result is 1 for a complete message, 0 when more bytes are needed and -1 when the text can
// never become valid.
struct ParseCase {
    const char* name;
    std::string text;
    int result;
};

TEST(AgentHttpParse, Table) {
    // A short body (3 of 5 bytes) gives 0 because the rest may still come. The length 99999999999
    // is above the 2147483647 a 32-bit int holds and must give -1, not a wrapped number.
    const ParseCase cases[] = {
        {"no blank line yet", "POST /createbind HTTP/1.1\r\nContent-Length: 2\r\n", 0},
        {"one word", "POST\r\nContent-Length: 0\r\n\r\n", -1},
        {"no content length", "POST /x HTTP/1.1\r\nHost: a\r\n\r\n", -1},
        {"negative length", "POST /x HTTP/1.1\r\nContent-Length: -5\r\n\r\n", -1},
        {"length not a number", "POST /x HTTP/1.1\r\nContent-Length: 1x\r\n\r\nab", -1},
        {"huge length", "POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", -1},
        {"body short", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nabc", 0},
        {"complete", "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 1},
        {"extra bytes after", "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", 1},
        {"response", "HTTP/1.1 403 message\r\ncontent-length: 0\r\n\r\n", 1},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        AgentMessage m;
        EXPECT_EQ(agent_http_parse(c.text.data(), (int)c.text.size(), &m), c.result) << c.name;
    }
}

TEST(AgentHttpParse, FieldsOfRequestAndResponse) {
    std::string t = "GET /listbind HTTP/1.1\r\nHOST: 1.2.3.4\r\nX-A: one\r\nno colon line\r\nx-a: two\r\n"
                    "Content-Length: 4\r\n\r\nbodyTAIL";
    AgentMessage m;
    ASSERT_EQ(agent_http_parse(t.data(), (int)t.size(), &m), 1);
    EXPECT_EQ(m.kind, AgentMessage::KIND_REQUEST);
    EXPECT_EQ(m.method, "GET");
    EXPECT_EQ(m.url, "/listbind");
    // Raw values: the leading blank and the carriage return stay; the later line wins.
    EXPECT_EQ(m.headers["host"], " 1.2.3.4\r");
    EXPECT_EQ(m.headers["x-a"], " two\r");
    EXPECT_EQ(m.headers.count("no colon line"), 0u);
    EXPECT_EQ(std::string(t.data() + m.bodyStart, m.bodyLength), "body");
    // The four bytes of TAIL are not counted, so totalLength marks where a following message would
    // begin.
    EXPECT_EQ(m.totalLength, (int)t.size() - 4);

    std::string r = "HTTP/1.1 200 message\r\ncontent-length: 2\r\n\r\nok";
    ASSERT_EQ(agent_http_parse(r.data(), (int)r.size(), &m), 1);
    EXPECT_EQ(m.kind, AgentMessage::KIND_RESPONSE);
    EXPECT_EQ(m.status, 200);
}

TEST(AgentHttpParse, CompleteOnlyWhenBothSegmentsArrived) {
    std::string whole = "POST /createbind HTTP/1.1\r\nContent-Length: 10\r\n\r\n0123456789";
    // The loop stops one byte before the full size, so each strict prefix must give 0 and none may
    // be taken for malformed.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        AgentMessage m;
        EXPECT_EQ(agent_http_parse(whole.data(), (int)cut, &m), 0) << cut;
    }
}

TEST(AgentHttpBuild, GoldenBytes) {
    EXPECT_EQ(agent_http_request("10.1.2.3", "POST", "/", "{}\n", 3),
              "POST / HTTP/1.1\r\nHost: 10.1.2.3\r\nContent-Length: 3\r\n\r\n{}\n");
    EXPECT_EQ(agent_http_response(404, "invalid url", 11),
              "HTTP/1.1 404 message\r\ncontent-length: 11\r\n\r\ninvalid url");
    EXPECT_EQ(agent_http_response(200, "", 0), "HTTP/1.1 200 message\r\ncontent-length: 0\r\n\r\n");
    // The body ends at its first NUL, and the length says so.
    EXPECT_EQ(agent_http_response(200, "ab\0cd", 5), "HTTP/1.1 200 message\r\ncontent-length: 2\r\n\r\nab");
}

TEST(AgentRandom, LengthsAndAlphabet) {
    // 1023 is the longest string granted; a request for 1024 yields an empty one instead of a
    // shortened one.
    EXPECT_EQ(agent_random_string(1024), "");
    EXPECT_EQ(agent_random_string(1023).size(), 1023u);
    std::string s = agent_random_string(32);
    ASSERT_EQ(s.size(), 32u);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    std::set<std::string> seen;
    for (int i = 0; i < 50; i++) seen.insert(agent_random_string(32));
    EXPECT_EQ(seen.size(), 50u);
}

TEST(AgentJson, OneLineWriterInNameOrder) {
    Json::Value o(Json::objectValue);
    o["b"] = "2";
    o["a"] = "x\"y";
    // Member a comes first although b was set first.
    EXPECT_EQ(agent_json_write(o), "{ \"a\" : \"x\\\"y\", \"b\" : \"2\" }\n");
    Json::Value arr(Json::arrayValue);
    arr.append(o);
    arr.append(Json::Value(Json::objectValue));
    EXPECT_EQ(agent_json_write(arr), "[ { \"a\" : \"x\\\"y\", \"b\" : \"2\" }, {} ]\n");
    Json::Value back;
    std::string text = agent_json_write(arr);
    ASSERT_TRUE(agent_json_parse(text.data(), text.size(), &back));
    EXPECT_EQ(back, arr);
    // The five bytes end right after the colon, so the value is absent.
    EXPECT_FALSE(agent_json_parse("{\"a\":", 5, &back));
}

TEST(AgentSocket, ListenAndConnectArguments) {
    // The address must be numeric, and 70000 is above the highest port, 65535.
    EXPECT_EQ(agent_listen_socket("not an address", 0), -1);
    EXPECT_EQ(agent_listen_socket("127.0.0.1", 70000), -1);
    int err = 0;
    EXPECT_EQ(agent_connect_socket("example", 80, &err), -1);
    EXPECT_NE(err, 0);
    EXPECT_EQ(agent_connect_socket("127.0.0.1", 0, &err), -1);
    auto parts = agent_split("a:b::c", ':');
    // The empty field between the two colons is kept, so positions do not shift.
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "", "c"}));
}

} // namespace
