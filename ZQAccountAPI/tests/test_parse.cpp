// Reply parsing and the small helpers, without a server.
#include <gtest/gtest.h>

#include <string>

#include "ZQAccountAPI/DevListWebService.h"
#include "ZQAccountAPI/IZQAccount.h"
#include "ZQAccountAPI/ZQUtil.h"

using namespace ZQAccountAPI;

namespace {

// Builds one device object with a fixed 16-character mac. The argument is pasted in raw behind
// that member, so a non-empty one must begin with a comma; an empty one gives a device with
// nothing but its mac.
std::string Item(const std::string& members) { return "{\"mac\":\"0123456789abcdef\"" + members + "}"; }

// The items go between the brackets unescaped and the caller supplies the commas between them; an
// empty string gives an empty data array. The USERID is fixed to u1, which the tests below compare
// with.
std::string ListReply(int code, const std::string& items) {
    return "{\"code\":" + std::to_string(code) + ",\"USERID\":\"u1\",\"data\":[" + items + "]}";
}

}  // namespace

TEST(MiCodes, TablesMapServerCodes) {
    // A row holds a server code and what each of the two mappers makes of it. They differ on
    // success: 10001 is 0 for the list mapper and -100000 for the reminder mapper, while 12 is the
    // reverse. Code 0 is no success in either, and an unlisted code such as 99999 ends as -100000
    // in both.
    struct Case { int server; int list; int reminder; } cases[] = {
        {10001, 0, -100000}, {103, 0, -100000}, {106, 0, -100000}, {108, 0, -100000}, {40002, 0, -100000},
        {101, -213600, -100000}, {113, -213608, -100000}, {10003, -213610, -100000}, {10002, -213620, -100000},
        {40001, -213621, -100000}, {50000, -213630, -213630}, {102, -200004, -100000}, {41001, -200001, -213000},
        {1411, -604017, -100000}, {1412, -661412, -100000}, {1427, -661427, -100000}, {12, -100000, 0},
        {13, -100000, -213001}, {0, -100000, -100000}, {99999, -100000, -100000},
    };
    for (auto& c : cases) {
        EXPECT_EQ(MapMiCode(c.server), c.list) << c.server;
        EXPECT_EQ(MapReminderCode(c.server), c.reminder) << c.server;
    }
}

TEST(MiCodes, ActionRepliesWithoutCodeOrJsonAreUnparsable) {
    // The flag picks the mapper: with false the code goes through the list values, with true
    // through the reminder values, which is why 10001 gives 0 here and -100000 further down.
    EXPECT_EQ(ParseMiActionReply("{\"code\":10001}", false), 0);
    // A code sent as quoted text counts like the number: "10002" gives the -213620 that the table
    // above lists for 10002.
    EXPECT_EQ(ParseMiActionReply("{\"code\":\"10002\"}", false), -213620);
    // A missing code and text that is no JSON share -100000 with unknown codes, so a caller cannot
    // tell these cases apart by the result.
    EXPECT_EQ(ParseMiActionReply("{\"msg\":\"ok\"}", false), -100000);
    EXPECT_EQ(ParseMiActionReply("not json", false), -100000);
    EXPECT_EQ(ParseMiActionReply("{\"code\":12}", true), 0);
    EXPECT_EQ(ParseMiActionReply("{\"code\":10001}", true), -100000);
    // Escaped quotes and slashes inside other members do not disturb the code.
    EXPECT_EQ(ParseMiActionReply("{\"msg\":\"a\\\"b\\/c\",\"code\":10001}", false), 0);
}

TEST(DevListReply, MapsMembersWithDefaults) {
    std::vector<SDevListEntry> out;
    SZString uid;
    std::string reply = ListReply(10001, Item(",\"name\":\"Door\",\"username\":\"admin\",\"password\":\"pw\","
                                              "\"ip\":\"10.0.0.5\",\"port\":34567,\"dss\":\"dsscode12\","
                                              "\"rps\":\"rpscode12\""));
    ASSERT_EQ(ParseDevListReply(reply.c_str(), out, uid), 0);
    // This has to be an ASSERT: out[0] is read below and would lie outside an empty vector.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_STREQ(uid.c_str(), "u1");
    const SDevListItem& d = out[0].item;
    EXPECT_STREQ(d.serial, "0123456789abcdef");
    EXPECT_STREQ(d.name, "Door");
    EXPECT_STREQ(d.user, "admin");
    EXPECT_STREQ(d.password, "pw");
    EXPECT_STREQ(d.host, "10.0.0.5");
    EXPECT_STREQ(d.port, "34567");  // a number becomes its decimal text
    EXPECT_STREQ(d.type, "0");      // missing type
    EXPECT_EQ(out[0].error, 0);
    // The codes land in a record beside the item, not among the item's own fields; one the reply
    // leaves out, like pms, reads as an empty string.
    EXPECT_STREQ(out[0].codes.dss, "dsscode12");
    EXPECT_STREQ(out[0].codes.rps, "rpscode12");
    EXPECT_STREQ(out[0].codes.pms, "");
}

TEST(DevListReply, SuccessCodesAndEmptyData) {
    // Three blank entries stand in the list beforehand. A successful parse replaces the content
    // instead of appending, so an empty data array has to leave none of them.
    std::vector<SDevListEntry> out(3);
    SZString uid;
    EXPECT_EQ(ParseDevListReply(ListReply(10001, "").c_str(), out, uid), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_STREQ(uid.c_str(), "u1");
    // 103 is a success as well, and its items are read just as with 10001.
    EXPECT_EQ(ParseDevListReply(ListReply(103, Item("")).c_str(), out, uid), 0);
    EXPECT_EQ(out.size(), 1u);
}

TEST(DevListReply, FailureLeavesOutputAlone) {
    // The outputs start out filled, so a parser that cleared them before it had accepted the reply
    // would be noticed in the last two checks.
    std::vector<SDevListEntry> out(2);
    SZString uid("keep");
    // The item in this reply is well formed, but the code decides: with 41001 nothing is taken
    // from data.
    EXPECT_EQ(ParseDevListReply(ListReply(41001, Item("")).c_str(), out, uid), -200001);
    EXPECT_EQ(ParseDevListReply("garbage", out, uid), -100000);
    // A data array without a code is unparsable, not an empty list.
    EXPECT_EQ(ParseDevListReply("{\"data\":[]}", out, uid), -100000);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_STREQ(uid.c_str(), "keep");
}

TEST(DevListReply, LongFields) {
    std::vector<SDevListEntry> out;
    SZString uid;
    std::string longName(200, 'n');
    // Two-byte characters: a cut never leaves half a character behind.
    std::string wide;
    for (int i = 0; i < 100; i++) wide += "\xc3\xa9";
    // The five items are, by index: a name of 200 bytes; a wide name with a user of 19 characters;
    // a password of 17; a login of 15 and 15; a login of 16 and 16.
    std::string items = Item(",\"name\":\"" + longName + "\"") + "," +
                        Item(",\"name\":\"" + wide + "\",\"username\":\"a-user-name-of-20ch\"") + "," +
                        Item(",\"password\":\"0123456789abcdefg\"") + "," +
                        Item(",\"username\":\"fifteen-chars-x\",\"password\":\"fifteen-chars-y\"") + "," +
                        // The device record holds 16 bytes: such a login comes whole.
                        Item(",\"username\":\"sixteen-chars-xx\",\"password\":\"0123456789abcdef\"");
    // The result is 0 although two of the five items have a field that is too long: such an error
    // belongs to its entry and does not fail the list.
    ASSERT_EQ(ParseDevListReply(ListReply(10001, items).c_str(), out, uid), 0);
    ASSERT_EQ(out.size(), 5u);
    // A long name is shortened to 127 bytes, unlike the user and password below, which are never
    // shortened.
    EXPECT_EQ(std::string(out[0].item.name), longName.substr(0, 127));
    // The 100 characters take 200 bytes. A cut at 127 would split the 64th character, so the text
    // ends after 63 of them, at 63 * 2 = 126 bytes.
    EXPECT_EQ(std::string(out[1].item.name), wide.substr(0, 126));
    // A user over 16 bytes is dropped and flagged, since a shortened one would be a different
    // login. The rest of the entry stays usable, as the name checked just above shows.
    EXPECT_EQ(out[1].error, EZQ_ITEM_FIELD_TOO_LONG);
    // tooLong tells which field was at fault: 1 goes with the user here, 2 with the password in
    // the next entry.
    EXPECT_EQ(out[1].tooLong, 1);
    EXPECT_STREQ(out[1].item.user, "");
    EXPECT_EQ(out[2].error, EZQ_ITEM_FIELD_TOO_LONG);
    EXPECT_EQ(out[2].tooLong, 2);
    EXPECT_STREQ(out[2].item.password, "");
    EXPECT_EQ(out[3].error, 0);
    EXPECT_STREQ(out[3].item.user, "fifteen-chars-x");
    EXPECT_STREQ(out[3].item.password, "fifteen-chars-y");
    EXPECT_EQ(out[4].error, 0);
    // Comparing as a C string needs a NUL after the 16th character, so the item's field must have
    // room for at least 17 bytes.
    EXPECT_STREQ(out[4].item.user, "sixteen-chars-xx");
    EXPECT_STREQ(out[4].item.password, "0123456789abcdef");
}

TEST(LoginReply, CookieFromTwoHeaders) {
    // The cookie is the part before the first ";" of two Set-Cookie headers, joined by ";", so
    // a=1;path=/ and b=2;path=/ give a=1;b=2. One header alone is a failure, not a shorter cookie.
    struct Case { const char* head; int result; const char* cookie; } cases[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1;path=/\r\nSet-Cookie: b=2;path=/\r\n\r\n", 0, "a=1;b=2"},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1;path=/\r\n\r\n", EZQ_NO_COOKIE, ""},
        {"HTTP/1.1 200 OK\r\n\r\n", EZQ_NO_COOKIE, ""},
        // A value without its ";" must not borrow one from a later line.
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2;path=/\r\nX: c;d\r\n\r\n", EZQ_NO_COOKIE, ""},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1;path=/\r\nSet-Cookie: b=2\r\nX: y;z\r\n\r\n", EZQ_NO_COOKIE, ""},
    };
    for (auto& c : cases) {
        // The old text shows that a failed extraction empties its output, where the list parser
        // above leaves its outputs alone.
        SZString cookie("stale");
        EXPECT_EQ(ExtractLoginCookie(c.head, cookie), c.result) << c.head;
        EXPECT_STREQ(cookie.c_str(), c.cookie) << c.head;
    }
}

TEST(LoginReply, Codes) {
    // Both 2000 and 4025 count as a successful login. Another code is reported as -600000 minus
    // the code, so 4001 gives -604001; without a code or without JSON it is -500000.
    EXPECT_EQ(ParseLoginReply("{\"code\":2000}"), 0);
    EXPECT_EQ(ParseLoginReply("{\"code\":4025}"), 0);
    EXPECT_EQ(ParseLoginReply("{\"code\":4001}"), -604001);
    EXPECT_EQ(ParseLoginReply("{\"msg\":1}"), -500000);
    EXPECT_EQ(ParseLoginReply("<html>"), -500000);
}

TEST(Helpers, Encoding) {
    EXPECT_EQ(UrlEncode("ab-_.@Z9"), "ab-_.@Z9");
    // A space becomes %20 and not "+", and the hex digits are written in upper case.
    EXPECT_EQ(UrlEncode("a b&c/\r\n%"), "a%20b%26c%2F%0D%0A%25");
    // The decoder takes lower-case hex too. A "%" that is not followed by two hex digits is copied
    // as it stands, so %zz and the cut-off %4 come through unchanged.
    EXPECT_EQ(UrlDecode("a%20b%2fc%zz%4"), "a b/c%zz%4");
    EXPECT_EQ(UrlDecode(UrlEncode("x&y=z\xe4\xb8\xad").c_str()), "x&y=z\xe4\xb8\xad");
    // A field that is already escaped must not be escaped twice, which would turn %40 into %2540.
    // A "%" that starts no valid escape, as in 50%, is still encoded.
    EXPECT_EQ(EncodePathField("user%40mail.com"), "user%40mail.com");
    EXPECT_EQ(EncodePathField("a&b/c"), "a%26b%2Fc");
    EXPECT_EQ(EncodePathField("50%"), "50%25");
    EXPECT_TRUE(IsSerialNumber("0123456789abcdef"));
    EXPECT_FALSE(IsSerialNumber("0123456789ABCDEF"));
    EXPECT_FALSE(IsSerialNumber("192.168.1.10"));
}

TEST(Helpers, AuthTypes) {
    // The pms type comes out when pms is the sole name, with or without a trailing comma. A list
    // that also names css, and the unknown name xyz, fall back to the tps type.
    EXPECT_EQ(AuthTypeOfList("pms"), AUTH_PMS);
    EXPECT_EQ(AuthTypeOfList("pms,"), AUTH_PMS);
    EXPECT_EQ(AuthTypeOfList("css,tps,"), AUTH_TPS);
    EXPECT_EQ(AuthTypeOfList("css,pms"), AUTH_TPS);
    EXPECT_EQ(AuthTypeOfList("xyz"), AUTH_TPS);
    EXPECT_EQ(AuthTypeOfName("rps"), AUTH_RPS);
    SDevAuthCodeInfo rec{};
    // AuthSlot returns a pointer into rec, so these lines compare addresses, not texts. P2P shares
    // the tps slot, and the unknown type 99 ends there as well.
    EXPECT_EQ(AuthSlot(rec, AUTH_P2P), rec.tps);
    EXPECT_EQ(AuthSlot(rec, 99), rec.tps);
    EXPECT_EQ(AuthSlot(rec, AUTH_RPS), rec.rps);
    // Seven characters is the shortest text that counts as a code; six are treated as no code.
    EXPECT_FALSE(AuthCodePresent("123456"));
    EXPECT_TRUE(AuthCodePresent("1234567"));
}

#include "ZQAccountAPI/AccountActions.h"
#include "ZQAccountAPI/SquareServices.h"

TEST(AppAction, ErrorRule) {
    // The results follow -(base + code % 100) with the base 210000: 10002 gives -210002, 10100
    // leaves remainder 0 and gives -210000, and -5 gives -(210000 - 5) = -209995. Text is read up
    // to its first non-digit, so "12abc" counts as 12, and a missing code counts as 0.
    struct Case { const char* body; int result; } cases[] = {
        {"{\"code\":10001}", 0},
        {"{\"code\":\"10001\"}", 0},
        {"{\"code\":10002}", -210002},
        {"{\"code\":10100}", -210000},
        {"{\"code\":-5}", -209995},
        {"{\"code\":\"12abc\"}", -210012},
        {"{\"msg\":\"no code\"}", -210000},
        {"<html>500</html>", -210000},
        {"", -210000},
    };
    for (auto& c : cases) EXPECT_EQ(AppActionResult(c.body, 210000), c.result) << c.body;
    EXPECT_EQ(AppActionResult("{\"code\":10005,\"msg\":\"x\"}", 213700), -213705);
}

TEST(AppAction, BodyIsCompactEscapedJson) {
    // The members keep the order of the list and each value is written as a string, the time
    // included. With a null extend the member is left out.
    EXPECT_EQ(BuildAppActionBody({{"time", "1700000000"}, {"token", "tok"}, {"username", "u"}, {"pwd", "p"}}, nullptr),
              "data={\"time\":\"1700000000\",\"token\":\"tok\",\"username\":\"u\",\"pwd\":\"p\"}");
    EXPECT_EQ(BuildAppActionBody({{"time", "1"}, {"token", "t"}}, nullptr), "data={\"time\":\"1\",\"token\":\"t\"}");
    // A value cannot add members or split the form.
    EXPECT_EQ(BuildAppActionBody({{"pwd", "\",\"username\":\"victim"}}, nullptr),
              "data={\"pwd\":\"\\\",\\\"username\\\":\\\"victim\"}");
    // Two layers are at work: the JSON escape doubles the backslash, then the characters with a
    // meaning in a form are percent-encoded. Quotes and backslashes stay unencoded.
    EXPECT_EQ(BuildAppActionBody({{"pwd", "a&b=c%d+e f\\"}}, nullptr),
              "data={\"pwd\":\"a%26b%3Dc%25d%2Be%20f\\\\\"}");
    // The extra data follows the pairs as a nested object. An apostrophe needs no escape in JSON
    // and stays.
    SRegisterExtend ext{"src", "CN", "Xi'an"};
    EXPECT_EQ(BuildAppActionBody({{"username", "u"}}, &ext),
              "data={\"username\":\"u\",\"extend\":{\"source\":\"src\",\"country\":\"CN\",\"city\":\"Xi'an\"}}");
}

TEST(SquareReply, ErrorRule) {
    // The third argument is the result for code 20001 alone; 10005 still gives -(210900 + 5). With
    // 0 there, 20001 follows the general rule: 20001 % 100 = 1, so the base 211600 gives -211601.
    EXPECT_EQ(SquareResult("{\"code\":10001}", 210900, -210902), 0);
    EXPECT_EQ(SquareResult("{\"code\":20001}", 210900, -210902), -210902);
    EXPECT_EQ(SquareResult("{\"code\":10005}", 210900, -210902), -210905);
    EXPECT_EQ(SquareResult("{\"code\":20001}", 211600, 0), -211601);
    EXPECT_EQ(SquareResult("{}", 212400, 0), -212400);
    EXPECT_EQ(SquareResult("not json", 212400, 0), -212400);
}

#include "ZQAccountAPI/CssRequests.h"

TEST(CloudStorage, NamesAndKeys) {
    // Channels count from 0 but are written from 1 with two digits, so 11 becomes ch12.
    EXPECT_EQ(CssStreamName(0, 0, 0), "ch01mainNormal");
    EXPECT_EQ(CssStreamName(11, 1, 1), "ch12subMark");
    EXPECT_EQ(CssObjectKey("0123456789abcdef", "ch01mainNormal", "n", "2017-05-20", "3", "08-15-30"),
              "0123456789abcdef_css_ch01mainNormal_n_2017-05-20_seg=3_08-15_sec=30.dat");
    // The key needs the seconds for its sec= part, so a time without them gives an empty key
    // instead of a partial one.
    EXPECT_EQ(CssObjectKey("s", "ch01mainNormal", "n", "2017-05-20", "3", "08-15"), "");
    EXPECT_EQ(CssIndexKey("ch01mainNormal", "n", "2017-05-20", "3"), "_plt_ch01mainNormal_n_2017-05-20_seg=3.dat");
    // The result is seconds since midnight, here 28800 + 900 + 30 = 29730. Missing seconds count
    // as 0, and a text without dashes gives 0.
    EXPECT_EQ(CssTimeToSeconds("08-15-30"), 8 * 3600 + 15 * 60 + 30);
    EXPECT_EQ(CssTimeToSeconds("08-15"), 8 * 3600 + 15 * 60);
    EXPECT_EQ(CssTimeToSeconds("0815"), 0);
}

TEST(CloudStorage, Signatures) {
    // For css_sig_common the verb and the bucket follow on lines of their own. When the JSON lacks
    // them their lines stay, empty, hence the two newlines at the end.
    EXPECT_EQ(CssStringToSign("s", "css_sig_common", "d", "{}"), "s\ncss_sig_common\nd\n\n");
    EXPECT_EQ(CssStringToSign("s", "css_sig_common", "d", "{\"verb\":\"GET\",\"bucket\":\"b\"}"),
              "s\ncss_sig_common\nd\nGET\nb");
    // This command adds no verb and bucket lines, not even empty ones.
    EXPECT_EQ(CssStringToSign("s", "css_list_seg", "d", "{}"), "s\ncss_list_seg\nd");
    // The text to sign is limited to 127 bytes, so here the long first part fills it and the other
    // parts are lost.
    EXPECT_EQ(CssStringToSign(std::string(200, 'x').c_str(), "c", "d", "{}").size(), 127u);
    // RFC 2202-style check of the HMAC-SHA1 and its Base64 form.
    EXPECT_EQ(CssSign("key", "The quick brown fox jumps over the lazy dog"), "3nybhbi3iqa8ino29wqQcBydtNk=");
    // The text depends on the current time, so only its shape is checked: a date like "Sat, 20 May
    // 2017 08:15:30 GMT" has 29 characters.
    std::string date = CssDateText();
    EXPECT_TRUE(date.size() == 29 && date.substr(date.size() - 4) == " GMT") << date;
}
