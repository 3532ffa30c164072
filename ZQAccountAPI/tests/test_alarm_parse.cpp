// AlarmCenter texts and results, without a server.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>

#include "ZQAccountAPI/AlarmCenter.h"

using namespace ZQAccountAPI;

namespace {
// Wraps the items in a reply whose ErrorNum is 200, so conversion gets past the header and the
// checks below exercise the body. The items go in as raw JSON text: the caller writes the commas
// and escapes, and an empty string gives an empty array.
std::string QueryReply(const std::string& items, int total = 0) {
    return "{\"AlarmCenter\":{\"Header\":{\"ErrorNum\":200},\"Body\":{\"AlarmTotal\":" + std::to_string(total) +
           ",\"AlarmArray\":[" + items + "]}}}";
}

// The caller owns the tree and releases it with cJSON_Delete. Bad JSON gives null, and the lookups
// that follow would then dereference null rather than report a failed check.
cJSON* Parse(const std::string& s) { return cJSON_Parse(s.c_str()); }
}  // namespace

TEST(AlarmCenter, RequestLayout) {
    // The text is compared byte for byte, so the tabs, the member order and the empty AppToken,
    // which is still written, all count. The null last argument means no AlarmId array in the
    // body.
    std::string t = BuildAlarmRequest("MSG_ALARM_SUBSCRIBE_REQ",
                                      {{"SerialNumber", "s"}, {"AuthCode", "c"}, {"AppToken", ""},
                                       {"AppType", "IOS:"}, {"AppLanguage", "Chinese"}},
                                      nullptr);
    // cJSON's formatted form, members in order.
    EXPECT_EQ(t,
              "{\n\t\"AlarmCenter\":\t{\n\t\t\"Header\":\t{\n\t\t\t\"Version\":\t\"1.0\",\n\t\t\t\"TerminalType\":\t"
              "\"Camera\",\n\t\t\t\"CSeq\":\t\"1\",\n\t\t\t\"MessageType\":\t\"MSG_ALARM_SUBSCRIBE_REQ\"\n\t\t},\n\t\t"
              "\"Body\":\t{\n\t\t\t\"SerialNumber\":\t\"s\",\n\t\t\t\"AuthCode\":\t\"c\",\n\t\t\t\"AppToken\":\t\"\",\n"
              "\t\t\t\"AppType\":\t\"IOS:\",\n\t\t\t\"AppLanguage\":\t\"Chinese\"\n\t\t}\n\t}\n}");
    // With a list of IDs the body gains AlarmId, an array of objects, so "7" and "9" become
    // {"id":"7"} and {"id":"9"}. Parsing the text keeps this part independent of the spacing.
    std::vector<std::string> ids = {"7", "9"};
    std::string d = BuildAlarmRequest("MSG_ALARM_DELETE_REQ", {{"SerialNumber", "s"}}, &ids);
    cJSON* doc = Parse(d);
    cJSON* arr = cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(doc, "AlarmCenter"), "Body"), "AlarmId");
    ASSERT_EQ(cJSON_GetArraySize(arr), 2);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(arr, 1), "id")->valuestring, "9");
    cJSON_Delete(doc);
}

TEST(AlarmCenter, Results) {
    auto reply = [](const char* head) { return std::string("{\"AlarmCenter\":{\"Header\":") + head + "}}"; };
    // Delete answers -221000 - n and query -222000 - n: 404 on a delete gives -221404, and -5 on a
    // query gives -221995. Subscribe uses both bases: 400 gives -221400, but the missing number
    // gives -222000 + 100000 = -122000. A 401 with the authcode text has its own result, -221201.
    // For the last two rows the rule would give 78000 and a value below the smallest int.
    struct Case { EAlarmRequest kind; std::string body; int result; } cases[] = {
        {ALARM_SUBSCRIBE, reply("{\"ErrorNum\":200}"), 0},
        {ALARM_SUBSCRIBE, reply("{\"ErrorNum\":401,\"ErrorString\":\"check authcode failed\"}"), -221201},
        {ALARM_DELETE, reply("{\"ErrorNum\":401,\"ErrorString\":\"check authcode failed\"}"), -221201},
        {ALARM_SUBSCRIBE, reply("{\"ErrorNum\":400}"), -221400},
        {ALARM_UNSUBSCRIBE, reply("{\"ErrorNum\":500}"), -222500},
        {ALARM_QUERY, reply("{\"ErrorNum\":400}"), -222400},
        {ALARM_DELETE, reply("{\"ErrorNum\":404}"), -221404},
        // Without "ErrorNum" the number is -100000, mapped by the request's rule.
        {ALARM_SUBSCRIBE, reply("{}"), -122000},
        {ALARM_DELETE, reply("{}"), -121000},
        {ALARM_QUERY, "not json", -122000},
        {ALARM_QUERY, reply("{\"ErrorNum\":-5}"), -221995},
        // A number that would turn the result into a success, or past an int, is no answer.
        {ALARM_QUERY, reply("{\"ErrorNum\":-300000}"), -100000},
        {ALARM_DELETE, reply("{\"ErrorNum\":2147483647}"), -100000},
    };
    for (auto& c : cases) EXPECT_EQ(AlarmResult(c.kind, c.body.c_str(), nullptr), c.result) << c.body;
}

TEST(AlarmCenter, QueryReplyToTexts) {
    // Four shapes of item: complete, with an overlong event name and JSON in AlarmMsg, without a
    // colon and with plain text in AlarmMsg, and empty.
    std::string items =
        "{\"AlarmID\":\"101\",\"AlarmEvent\":\"MotionDetect:12345\",\"AlarmTime\":\"2026-12-13 10:00:00\","
        "\"Channel\":\"1\",\"Status\":\"Start\"},"
        "{\"AlarmID\":\"102\",\"AlarmEvent\":\"AVeryLongEventNameThatGoesOnAndOn:77\",\"AlarmMsg\":"
        "\"{\\\"MsgType\\\":\\\"Face\\\",\\\"n\\\":1}\"},"
        "{\"AlarmID\":\"103\",\"AlarmEvent\":\"NoColon\",\"AlarmMsg\":\"plain note\"},"
        "{}";
    int total = 0;
    std::vector<std::string> texts;
    ASSERT_EQ(ConvertAlarmQueryReply(QueryReply(items, 9).c_str(), "pmscode", "0123456789abcdef", "127.0.0.1", 8082,
                                     total, texts),
              0);
    // The total is 9 although four items are sent, which shows it is read from AlarmTotal and not
    // counted.
    EXPECT_EQ(total, 9);
    ASSERT_EQ(texts.size(), 4u);
    cJSON* a = Parse(texts[0]);
    EXPECT_STREQ(a->child->string, "ID");
    EXPECT_STREQ(cJSON_GetObjectItem(a, "ID")->valuestring, "101");
    cJSON* info = cJSON_GetObjectItem(a, "AlarmInfo");
    // The event text is split at its colon: the name goes to Event, the number after it to
    // picSize.
    EXPECT_STREQ(cJSON_GetObjectItem(info, "Event")->valuestring, "MotionDetect");
    EXPECT_STREQ(cJSON_GetObjectItem(a, "picSize")->valuestring, "12345");
    EXPECT_STREQ(cJSON_GetObjectItem(info, "Pic")->valuestring,
                 "http://127.0.0.1:8082/download/pmscode/0123456789abcdef/101.jpeg");
    EXPECT_EQ(cJSON_GetObjectItem(info, "ExtInfo"), nullptr);
    cJSON_Delete(a);
    a = Parse(texts[1]);
    info = cJSON_GetObjectItem(a, "AlarmInfo");
    // The name has 33 characters and 29 are kept. The 77 behind the colon is not used either, so
    // picSize is "0", as for an event with no colon.
    EXPECT_EQ(std::string(cJSON_GetObjectItem(info, "Event")->valuestring), std::string("AVeryLongEventNameThatGoesOnAndOn").substr(0, 29));
    EXPECT_STREQ(cJSON_GetObjectItem(a, "picSize")->valuestring, "0");
    // An AlarmMsg that holds a JSON object is embedded as an object; other text, as in the third
    // item, stays a string.
    EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItem(info, "ExtInfo")));
    cJSON_Delete(a);
    a = Parse(texts[2]);
    info = cJSON_GetObjectItem(a, "AlarmInfo");
    EXPECT_STREQ(cJSON_GetObjectItem(a, "picSize")->valuestring, "0");
    EXPECT_STREQ(cJSON_GetObjectItem(info, "ExtInfo")->valuestring, "plain note");
    cJSON_Delete(a);
    // An empty item is not skipped: it still yields a text, filled with default values, so the
    // texts match the items in number.
    a = Parse(texts[3]);
    info = cJSON_GetObjectItem(a, "AlarmInfo");
    EXPECT_STREQ(cJSON_GetObjectItem(a, "ID")->valuestring, "0");
    EXPECT_STREQ(cJSON_GetObjectItem(info, "Event")->valuestring, "invalid event");
    EXPECT_STREQ(cJSON_GetObjectItem(info, "StartTime")->valuestring, "0000-00-00 00:00:00");
    EXPECT_STREQ(cJSON_GetObjectItem(info, "Channel")->valuestring, "00");
    cJSON_Delete(a);

    // Numeric IDs keep every digit (two large ones stay two); one that is no whole number, or
    // beyond what a double holds exactly, is no ID.
    ASSERT_EQ(ConvertAlarmQueryReply(QueryReply("{\"AlarmID\":4000000001},{\"AlarmID\":4000000002},"
                                                "{\"AlarmID\":1.5},{\"AlarmID\":1e300},{\"AlarmID\":-3}")
                                         .c_str(),
                                     "p", "s", "h", 1, total, texts),
              0);
    ASSERT_EQ(texts.size(), 5u);
    // Both large IDs are above 2147483647, where cJSON's valueint saturates; read through it, they
    // would become the same ID.
    const char* ids[] = {"4000000001", "4000000002", "0", "0", "0"};
    for (size_t i = 0; i < 5; i++) {
        a = Parse(texts[i]);
        EXPECT_STREQ(cJSON_GetObjectItem(a, "ID")->valuestring, ids[i]) << i;
        cJSON_Delete(a);
    }

    // No alarms is a success, and the five texts of the previous call are gone: the vector is
    // replaced, not appended to.
    EXPECT_EQ(ConvertAlarmQueryReply(QueryReply("").c_str(), "p", "s", "h", 1, total, texts), 0);
    EXPECT_TRUE(texts.empty());
    // An AlarmArray that is not an array counts as no alarms, not as an error, and without
    // AlarmTotal the total is 0.
    EXPECT_EQ(ConvertAlarmQueryReply("{\"AlarmCenter\":{\"Header\":{\"ErrorNum\":200},\"Body\":{\"AlarmArray\":5}}}",
                                     "p", "s", "h", 1, total, texts),
              0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(texts.empty());
}
