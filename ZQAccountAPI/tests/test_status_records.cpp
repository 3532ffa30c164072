// Status records, the status and DNS protocol texts, without a server.
#include <gtest/gtest.h>
#include <cjson/cJSON.h>

#include "ZQAccountAPI/IZQCloud.h"
#include "ZQAccountAPI/SDevStatus.h"
#include "cloud/CCloudSettings.h"

using namespace ZQCloudAPI;

namespace {
// Returns a record parsed from json, holding one reference that the caller gives back with
// Release(). The cJSON tree is deleted before the return, so whatever a test reads afterwards must
// be the record's own copy, not a pointer into the tree.
template <class T>
T* Parsed(const char* json) {
    T* r = new T();
    r->AddRef();
    cJSON* j = cJSON_Parse(json);
    r->Parse(j);
    cJSON_Delete(j);
    return r;
}
}  // namespace

// Each row is a whole reply and the status it must give. "Online" counts in either case and also
// behind "Device ". An unknown word, an empty text, a missing key and a number instead of a string
// all end at -1; only "notallowed" has its own code, -3.
TEST(StatusRecord, StatusTexts) {
    struct Case { const char* json; int value; } cases[] = {
        {"{\"Status\":\"Online\"}", 1},       {"{\"Status\":\"Device Online\"}", 1},
        {"{\"Status\":\"online\"}", 1},       {"{\"Status\":\"Offline\"}", -1},
        {"{\"Status\":\"notallowed\"}", -3},  {"{\"Status\":\"NotAllowed\"}", -3},
        {"{\"Status\":\"Sleep\"}", -1},       {"{\"Status\":\"\"}", -1},
        {"{}", -1},                           {"{\"Status\":1}", -1},
    };
    for (auto& c : cases) {
        SDevStatus* r = Parsed<SDevStatus>(c.json);
        // The reply is streamed into the message because the loop would otherwise not show which
        // row failed.
        EXPECT_EQ(r->GetStatus(), c.value) << c.json;
        r->Release();
    }
}

TEST(StatusRecord, ServerFieldsAndTexts) {
    // The port comes as a string here and NatType as a number, and both have to show up in the
    // text.
    SDevP2PStatus* p = Parsed<SDevP2PStatus>("{\"Status\":\"Online\",\"ServerIP\":\"127.0.0.5\",\"ServerPort\":\"7000\",\"NatType\":3}");
    EXPECT_STREQ(p->ToString().c_str(), "Online[127.0.0.5:7000][NatType:3]");
    p->Release();
    SDevStatusInfo* s = Parsed<SDevStatusInfo>("{\"Status\":\"Offline\"}");
    EXPECT_STREQ(s->ToString().c_str(), "Offline");
    s->SetStatus(-3);
    // The misspelt word is what ToString() has to return for -3, so correcting it on one side only
    // breaks the test.
    EXPECT_STREQ(s->ToString().c_str(), "Unkown");
    s->Release();
}

TEST(StatusRecord, RelayProxyKeepsItsLastOnlineAddress) {
    SDevRPSStatus* r = Parsed<SDevRPSStatus>("{\"Status\":\"Online\",\"ServerIP\":\"127.0.0.9\"}");
    // The reply names no ports, so these two values are the record's defaults.
    EXPECT_EQ(r->GetServerPort(), 6608);
    EXPECT_EQ(r->GetDevicePort(), 34567);
    cJSON* j = cJSON_Parse("{\"Status\":\"Offline\",\"ServerIP\":\"127.0.0.10\",\"ServerPort\":1,\"DevicePort\":2}");
    r->Parse(j);
    cJSON_Delete(j);
    EXPECT_EQ(r->GetStatus(), -1);
    EXPECT_STREQ(r->GetServerIP().c_str(), "127.0.0.9");
    EXPECT_EQ(r->GetDevicePort(), 34567);
    r->SetStatus(2);
    EXPECT_STREQ(r->ToString().c_str(), "Sleep");
    r->Release();
}

TEST(StatusRecord, WakeUpDevice) {
    // A DevStatus of 0 turns "Online" into status 2. A missing DevStatus, or the string "1",
    // leaves it at 1, as the next two records show.
    SDevIDRStatus* r = Parsed<SDevIDRStatus>("{\"Status\":\"Online\",\"DevStatus\":0}");
    EXPECT_EQ(r->GetStatus(), 2);
    // Status 2 has no text of its own in this record, unlike the relay record, which prints
    // "Sleep" for it.
    EXPECT_STREQ(r->ToString().c_str(), "Unkown");
    r->Release();
    r = Parsed<SDevIDRStatus>("{\"Status\":\"Online\"}");
    EXPECT_EQ(r->GetStatus(), 1);
    r->Release();
    r = Parsed<SDevIDRStatus>("{\"Status\":\"Online\",\"DevStatus\":\"1\"}");
    EXPECT_EQ(r->GetStatus(), 1);
    r->Release();
}

TEST(StatusRecord, CloudMediaChannelsAndLevels) {
    SDevDSSStatus* d = Parsed<SDevDSSStatus>("{\"Status\":\"Online\",\"StreamStatus\":\"1:0:1\",\"StreamLevel\":\"0_9:1_8_5\"}");
    EXPECT_EQ(d->GetChannelCount(), 1);
    // From "1:0:1" the first two values are read back as 1 and 0. An index past the end or below
    // zero must give -1 and not read outside the table.
    EXPECT_EQ(d->GetChnState(0, 0), 1);
    EXPECT_EQ(d->GetChnState(0, 1), 0);
    EXPECT_EQ(d->GetChnState(1, 0), -1);
    EXPECT_EQ(d->GetChnState(0, 2), -1);
    EXPECT_EQ(d->GetChnState(-1, 0), -1);
    // In "0_9:1_8_5" the values behind each group's leading number come back in text order: 9, 8,
    // 5, then -1 when they run out. GetLevelStream() gives the leading number itself, 0 for the 9
    // and 1 for the 8.
    EXPECT_EQ(d->GetStreamLevel(0, 0), 9);
    EXPECT_EQ(d->GetStreamLevel(0, 1), 8);
    EXPECT_EQ(d->GetStreamLevel(0, 2), 5);
    EXPECT_EQ(d->GetStreamLevel(0, 3), -1);
    EXPECT_EQ(d->GetLevelStream(0, 0), 0);
    EXPECT_EQ(d->GetLevelStream(0, 1), 1);
    // An empty StreamLevel clears the levels of the previous answer.
    cJSON* j = cJSON_Parse("{\"Status\":\"Online\",\"StreamStatus\":\"1:1\"}");
    d->Parse(j);
    cJSON_Delete(j);
    EXPECT_EQ(d->GetStreamLevel(0, 0), -1);
    d->Release();
    // A level of 0 reads back as -1, just like a level that was not sent.
    d = Parsed<SDevDSSStatus>("{\"Status\":\"Online\",\"StreamLevel\":\"0_0\"}");
    EXPECT_EQ(d->GetStreamLevel(0, 0), -1);
    d->Release();
    // 400 characters are more than the text may hold; ToString() has to cut the result to 255.
    std::string longText(400, '1');
    d = Parsed<SDevDSSStatus>(("{\"Status\":\"Online\",\"StreamStatus\":\"" + longText + "\"}").c_str());
    EXPECT_EQ(d->ToString().Length(), 255);
    d->Release();
}

TEST(StatusRecord, ServersOutsideTheServiceDomainsAreDropped) {
    SDevStatusInfo* s = Parsed<SDevStatusInfo>("{\"Status\":\"Online\",\"ServerIP\":\"203.0.113.7\",\"ServerPort\":1}");
    // Only the address is dropped; the status of the same reply is still taken over.
    EXPECT_EQ(s->GetStatus(), 1);
    EXPECT_STREQ(s->GetServerIP().c_str(), "");
    s->Release();
    // The settings object is shared by the whole process, so the list is set to localhost again at
    // the end to keep cloud.test out of later tests.
    CCloudSettings::Instance().Set("Cloud.AllowedDomains", "cloud.test");
    EXPECT_TRUE(IsAllowedServer("a.cloud.test"));
    // A domain has to match from a dot onwards: "a.cloud.test" ends in ".cloud.test", while
    // "evilcloud.test" merely ends in the same letters.
    EXPECT_FALSE(IsAllowedServer("evilcloud.test"));
    EXPECT_TRUE(IsAllowedServer("127.3.2.1"));
    EXPECT_FALSE(IsAllowedServer("10.0.0.1"));
    CCloudSettings::Instance().Set("Cloud.AllowedDomains", "localhost");
}

TEST(StatusSet, OnlineMask) {
    CDevStatusSet set;
    set.Get(STATUS_DSS)->SetStatus(1);
    set.Get(STATUS_IDR)->SetStatus(2);
    set.Get(STATUS_P2P)->SetStatus(-1);
    // Status 2 counts as online as well as 1, and -1 does not, so two bits are set: 8 + 256 = 264.
    EXPECT_EQ(set.GetOnlineMask(), (1 << 3) | (1 << 8));
    EXPECT_NE(set.Get(STATUS_TPS), set.Get(STATUS_P2P));
}

TEST(StatusProtocol, RequestText) {
    // Zeroing the items leaves the second authCode empty, which the check on the second body entry
    // relies on.
    SStatusQueryItem items[2] = {};
    std::snprintf(items[0].serial, 64, "0123456789abcdef");
    std::snprintf(items[0].authCode, 64, "code-1");
    std::snprintf(items[1].serial, 64, "1111222233334444");
    std::string text = ZQCloudAPI::IZQCloud::BuildStatusRequest(items, 2, 0);
    cJSON* doc = cJSON_Parse(text.c_str());
    ASSERT_TRUE(doc);
    cJSON* sp = cJSON_GetObjectItem(doc, "StatusProtocol");
    ASSERT_TRUE(sp);
    // child is the first member of a cJSON object, so this fixes the order of the members and not
    // just their presence.
    EXPECT_STREQ(sp->child->string, "Header");
    cJSON* h = cJSON_GetObjectItem(sp, "Header");
    EXPECT_STREQ(h->child->string, "Version");
    EXPECT_STREQ(cJSON_GetObjectItem(h, "Version")->valuestring, "1.0");
    EXPECT_STREQ(cJSON_GetObjectItem(h, "CSeq")->valuestring, "1");
    EXPECT_STREQ(cJSON_GetObjectItem(h, "MessageType")->valuestring, "MSG_STATUS_LOCALQUERY_REQ");
    cJSON* body = cJSON_GetObjectItem(sp, "Body");
    ASSERT_EQ(cJSON_GetArraySize(body), 2);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(body, 0), "AuthCode")->valuestring, "code-1");
    // An empty code leaves the key out altogether; it is not sent as an empty string.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetArrayItem(body, 1), "AuthCode"), nullptr);
    cJSON_Delete(doc);
    // The last argument picks the message type: 0 gave the local query above, 1 gives the multi
    // query.
    EXPECT_NE(ZQCloudAPI::IZQCloud::BuildStatusRequest(items, 1, 1).find("MSG_STATUS_MULTIQUERY_REQ"),
              std::string::npos);
}

TEST(StatusProtocol, ReplyRules) {
    SStatusQueryItem items[1] = {};
    std::snprintf(items[0].serial, 64, "0123456789abcdef");
    SDevStatusInfo* rec = new SDevStatusInfo();
    rec->AddRef();
    SDevStatus* recs[1] = {rec};
    // An ErrorNum other than 200 comes back negated, and text that is not JSON gives -404. Neither
    // may touch the records, so the status is still 0 afterwards.
    EXPECT_EQ(IZQCloud::ApplyStatusReply("{\"StatusProtocol\":{\"Header\":{\"ErrorNum\":500}}}", items, recs, 1), -500);
    EXPECT_EQ(IZQCloud::ApplyStatusReply("<html>", items, recs, 1), -404);
    EXPECT_EQ(rec->GetStatus(), 0);
    // A serial listed twice updates the record twice, in reply order; unknown serials are ignored.
    EXPECT_EQ(IZQCloud::ApplyStatusReply(
                  "{\"StatusProtocol\":{\"Header\":{\"ErrorNum\":200},\"Body\":["
                  "{\"SerialNumber\":\"0123456789abcdef\",\"Status\":\"Online\",\"ServerIP\":\"127.0.0.1\"},"
                  "{\"SerialNumber\":\"ffffffffffffffff\",\"Status\":\"Online\"},"
                  "{\"SerialNumber\":\"0123456789abcdef\",\"Status\":\"Offline\",\"ServerIP\":\"127.0.0.2\"}]}}",
                  items, recs, 1),
              0);
    EXPECT_EQ(rec->GetStatus(), -1);
    // The later entry wins, and this record takes the address of an offline reply too, unlike the
    // relay record.
    EXPECT_STREQ(rec->GetServerIP().c_str(), "127.0.0.2");
    rec->Release();
}

TEST(DnsProtocol, RequestAndReply) {
    const char* serials[] = {"a1", "b2"};
    std::string text = IZQCloud::BuildDnsRequest("dss.cloud.test", serials, 2, "");
    EXPECT_EQ(text.find("OemID"), std::string::npos);
    EXPECT_NE(text.find("MSG_ZQ_DNS_MULTIQUERY_REQ"), std::string::npos);
    EXPECT_NE(IZQCloud::BuildDnsRequest("d", serials, 1, "oem").find("\"OemID\""), std::string::npos);
    DnsEntryList list;
    // "Not found" in any mix of cases stands in the address field but is no address, so b2 gets no
    // entry and the list holds a1 alone.
    EXPECT_EQ(IZQCloud::ApplyDnsReply("{\"CfgProtocol\":{\"Header\":{\"ErrorNum\":200},\"Body\":["
                                      "{\"SerialNumber\":\"a1\",\"ServerIP\":\"127.0.0.7\"},"
                                      "{\"SerialNumber\":\"b2\",\"ServerIP\":\"nOt FoUnD\"}]}}",
                                      list),
              0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list.front().server.c_str(), "127.0.0.7");
    EXPECT_EQ(IZQCloud::ApplyDnsReply("{}", list), -404);
    DnsEntryList none;
    std::vector<const char*> many(1001, "a1");
    // Too many serials and none at all are both refused with -1; the vector really holds 1001
    // pointers, so the count passed is true.
    EXPECT_EQ(IZQCloud::DNSQuery(none, "127.0.0.1", 1, "d", many.data(), 1001, "", 1000), -1);
    EXPECT_EQ(IZQCloud::DNSQuery(none, "127.0.0.1", 1, "d", many.data(), 0, "", 1000), -1);
}
