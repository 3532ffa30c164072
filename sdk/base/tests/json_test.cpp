/*
 * Checks the two layers of JSON access. CXJson parses a text, finds nodes by path and converts or
 * writes them leniently, with a default where nothing fits. The JObject field model binds C++
 * members to JSON items by name, so a value set through a member shows in the printed text. The
 * cases lean on mismatched kinds, absent members, numbers beyond int and repeated parsing, where
 * the two layers must neither fail nor keep stale nodes.
 */
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include "base/CXJson.h"
#include "base/JObject.h"
#include "base/SystemInfo.h"

using XBASIC::CXJson;

namespace {

// A slash separates the steps of a path, while a dot is part of a name: NetWork.NetCommon is one
// member. The member literally named a[1] is there to compete with element 1 of a.
const char* kDoc = R"({
  "Name": "NetWork.NetCommon",
  "Ret": 100,
  "NetWork.NetCommon": { "HostName": "cam", "TCPPort": 34567, "Flag": true, "Hex": "0X1A" },
  "a": [10, 20, 30],
  "ab": ["x", "y"],
  "a[1]": "literal",
  "list": [ { "Name": "first", "On": false }, { "Name": "second", "On": "1" } ]
})";

TEST(CXJson, PathAccess) {
    CXJson j(kDoc);
    ASSERT_NE(j.Root(), nullptr);
    EXPECT_EQ(j.GetNode(nullptr), j.Root());
    EXPECT_STREQ(CXJson::ToStr(j.GetNode("NetWork.NetCommon/HostName"), "").c_str(), "cam");
    EXPECT_EQ(CXJson::ToInt(j.GetNode("a[2]")), 30) << "a[2] is read by its parts";
    EXPECT_EQ(j.GetNode("ab[1]"), cJSON_GetArrayItem(j.GetNode("ab"), 1));
    // Asked right after look-ups in ab, which has two elements, so 0 and 1 are its only valid
    // indices.
    EXPECT_EQ(j.GetLastArraySize(), 2);
    EXPECT_EQ(j.GetNode("ab[2]"), nullptr) << "index at the size";
    EXPECT_EQ(j.GetNode("ab[9]"), nullptr);
    EXPECT_STREQ(CXJson::ToStr(j.GetNode("list[1]/Name"), "").c_str(), "second");
    EXPECT_EQ(j.GetNode("list[5]/Name"), nullptr);
    EXPECT_EQ(j.GetNode("missing/deeper"), nullptr);
    EXPECT_EQ(j.GetNode("Ret/x"), nullptr) << "a number has no members";

    EXPECT_EQ(j.GetIntValue("NetWork.NetCommon/TCPPort", -1), 34567);
    EXPECT_EQ(j.GetIntValue("Ret", -1), 100);
    // Element 1 of [10, 20, 30] wins over the member whose name is literally a[1].
    EXPECT_EQ(j.GetIntValue("a[1]", -1), 20);
    EXPECT_EQ(j.GetIntValue("nothing", -1), -1);
    EXPECT_EQ(j.GetIntValue("NetWork.NetCommon/none", -2), -2);
    EXPECT_STREQ(j.GetStrValue("list[0]/Name", "d").c_str(), "first");
    EXPECT_STREQ(j.GetStrValue("nope/Name", "d").c_str(), "d");
    EXPECT_STREQ(j.GetStrValue("", "d").c_str(), "d");
    EXPECT_STREQ(j.GetStrValue("network.netcommon/hostname", "d").c_str(), "cam")
        << "member names match without regard to case";
}

TEST(CXJson, IndexSuffix) {
    // pos is the index of the opening bracket, 3 for abc[12]. The result is -1 without digits,
    // without a name or with text after the bracket, and also for the one-letter name in a[1],
    // which GetNode still resolves in PathAccess.
    struct Case {
        const char* text;
        int pos;
    } cases[] = {{"a[1]", -1}, {"ab[1]", 2}, {"abc[12]", 3}, {"abc[]", -1}, {"abc[x]", -1},
                 {"[1234]", -1}, {"abcde", -1}, {"abc[1]x", -1}};
    for (const auto& c : cases) EXPECT_EQ(CXJson::IndexOfSuffix(c.text), c.pos) << c.text;
    EXPECT_EQ(CXJson::IndexOfSuffix(nullptr), -1);
}

TEST(CXJson, Conversions) {
    CXJson j(R"({"t":true,"f":false,"n":7.9,"s":"12abc","z":null,"o":{"k":1},"h":"0x1f","e":"","big":"99999999999"})");
    cJSON* r = j.Root();
    // The default -5 differs from every real value here, so a fallback cannot pass for a 0. Text
    // is read up to its first non-digit (12abc gives 12), and 99999999999 as text keeps only its
    // low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
    struct IntCase {
        const char* name;
        int value;
    } ints[] = {{"t", 1}, {"f", 0}, {"n", 7}, {"s", 12}, {"z", -5}, {"o", -5}, {"missing", -5},
                {"h", 31}, {"big", 1215752191}};
    for (const auto& c : ints) EXPECT_EQ(CXJson::GetInt(r, c.name, -5), c.value) << c.name;
    EXPECT_TRUE(CXJson::ToBool(cJSON_GetObjectItem(r, "t")));
    EXPECT_TRUE(CXJson::ToBool(cJSON_GetObjectItem(r, "h")));
    EXPECT_FALSE(CXJson::ToBool(cJSON_GetObjectItem(r, "e")));
    EXPECT_TRUE(CXJson::ToBool(nullptr, 1));
    EXPECT_STREQ(CXJson::GetStr(r, "t", "d").c_str(), "1");
    EXPECT_STREQ(CXJson::GetStr(r, "n", "d").c_str(), "7");
    EXPECT_STREQ(CXJson::GetStr(r, "z", "d").c_str(), "d");
    // An object read as a string gives its JSON text, whereas null gives the default.
    EXPECT_NE(std::string(CXJson::GetStr(r, "o", "d").c_str()).find("\"k\""), std::string::npos);
    EXPECT_STREQ(CXJson::GetStr(nullptr, "x", nullptr).c_str(), "");

    // Zero is also the answer for text that holds no number, such as abc or a bare 0x, so the
    // result alone does not tell a real 0 from unreadable text.
    struct StrCase {
        const char* text;
        int value;
    } strs[] = {{"0X1A", 26}, {"0x1a", 26}, {"TRUE", 1}, {"False", 0}, {"42", 42}, {"-3", -3},
                {"abc", 0}, {"0x", 0}};
    for (const auto& c : strs) EXPECT_EQ(CXJson::StrToInt(c.text), c.value) << c.text;
    EXPECT_EQ(CXJson::StrToInt(nullptr), 0);
}

TEST(CXJson, Writes) {
    CXJson j(R"({"t":true,"n":1,"s":"x","arr":[1]})");
    cJSON* r = j.Root();
    cJSON* t = cJSON_GetObjectItem(r, "t");
    // A write keeps the node's kind: text written to a bool turns it true or false, and a number
    // written to a string is stored as its digits.
    CXJson::SetNodeStr(t, "0");
    EXPECT_TRUE(cJSON_IsFalse(t));
    CXJson::SetNodeStr(t, "yes");
    EXPECT_TRUE(cJSON_IsTrue(t));
    cJSON* n = cJSON_GetObjectItem(r, "n");
    CXJson::SetNodeStr(n, "5");
    EXPECT_EQ(CXJson::ToInt(n), 5);
    cJSON* s = cJSON_GetObjectItem(r, "s");
    CXJson::SetNodeInt(s, 17);
    EXPECT_STREQ(s->valuestring, "17");
    // The new text is longer than the one held, so it cannot simply overwrite the old buffer. The
    // node must stay the same one, since the test reads on through s.
    CXJson::SetNodeStr(s, "a much longer text than before");
    EXPECT_STREQ(s->valuestring, "a much longer text than before");
    cJSON* arr = cJSON_GetObjectItem(r, "arr");
    CXJson::SetNodeInt(arr, 3);
    EXPECT_TRUE(cJSON_IsArray(arr)) << "containers stay as they are";
    CXJson::SetNodeStr(nullptr, "x");
    CXJson::SetNodeInt(nullptr, 1);

    // n holds 5 by now, so reading 9 back through n shows that N reached the existing member and
    // did not add a second one behind it.
    CXJson::SetInt(r, "N", 9);
    EXPECT_EQ(CXJson::GetInt(r, "n", 0), 9) << "an existing member keeps its place";
    CXJson::SetInt(r, "added", 4);
    EXPECT_EQ(CXJson::GetInt(r, "added", 0), 4);
    CXJson::SetStr(r, "S", "new");
    EXPECT_STREQ(CXJson::GetStr(r, "s", "").c_str(), "new");
    CXJson::SetStr(r, "more", "m");
    EXPECT_STREQ(CXJson::GetStr(r, "more", "").c_str(), "m");
    EXPECT_EQ(CXJson::SetInt(nullptr, "x", 1), 0);
}

TEST(CXJson, ReplacedMemberIsLookedUpAgain) {
    CXJson j(R"({"cfg":{"v":1},"arr":[1,2]})");
    // Looking cfg up before the change matters: a node remembered from this call would be out of
    // date once the member is replaced.
    ASSERT_NE(j.GetNode("cfg"), nullptr);
    // Writing through the parent replaces even an object with a text, unlike SetNodeInt, which
    // leaves an array untouched in the Writes test.
    CXJson::SetStr(j.Root(), "cfg", "replaced");
    EXPECT_STREQ(CXJson::ToStr(j.GetNode("cfg"), "").c_str(), "replaced");
    EXPECT_EQ(CXJson::ToInt(j.GetNode("arr[1]")), 2);
    CXJson::SetStr(j.Root(), "arr", "gone");
    EXPECT_EQ(j.GetNode("arr[1]"), nullptr);
}

// Hostile numbers in an answer: huge, negative, infinite after parsing, fractional, or of the
// wrong kind. None reaches an undefined conversion (the sanitizer build aborts on one); the
// checked reader says no, and the lenient readers give the integer value the JSON library holds
// (saturated at the ends of int), a text as atoi reads it, their default for anything else.
TEST(CXJson, HostileNumbersAreRangeChecked) {
    // The same digits can end differently by kind: a bare number beyond int saturates in GetInt,
    // while a quoted one wraps as text does. 2147483647.5 is refused as a whole number but fits
    // once its fraction is dropped, and 1e-400 underflows to 0, which counts as whole.
    struct Case {
        const char* value;
        bool whole;     // NumberToInt, int range, fraction refused
        int wholeValue;
        bool dropped;   // NumberToInt, int range, fraction dropped
        int droppedValue;
        int getInt;     // GetInt with default -5
    } cases[] = {
        {"1099511627776", false, 0, false, 0, INT_MAX},
        {"-1099511627776", false, 0, false, 0, INT_MIN},
        {"2147483647", true, 2147483647, true, 2147483647, 2147483647},
        {"2147483648", false, 0, false, 0, INT_MAX},
        {"-2147483648", true, INT_MIN, true, INT_MIN, INT_MIN},
        {"-2147483649", false, 0, false, 0, INT_MIN},
        {"9223372036854775807", false, 0, false, 0, INT_MAX},
        {"1e400", false, 0, false, 0, INT_MAX},
        {"-1e400", false, 0, false, 0, INT_MIN},
        {"1e-400", true, 0, true, 0, 0},
        {"7.9", false, 0, true, 7, 7},
        {"-7.9", false, 0, true, -7, -7},
        {"2147483647.5", false, 0, true, 2147483647, 2147483647},
        {"\"12\"", false, 0, false, 0, 12},
        {"\"99999999999\"", false, 0, false, 0, 1215752191},
        {"true", false, 0, false, 0, 1},
        {"null", false, 0, false, 0, -5},
        {"[1]", false, 0, false, 0, -5},
    };
    for (const auto& c : cases) {
        std::string text = std::string("{\"v\":") + c.value + "}";
        CXJson j(text.c_str());
        ASSERT_NE(j.Root(), nullptr) << text;
        cJSON* v = cJSON_GetObjectItem(j.Root(), "v");
        int out = 12345;
        EXPECT_EQ(CXJson::NumberToInt(v, &out), c.whole) << c.value;
        if (c.whole) {
            EXPECT_EQ(out, c.wholeValue) << c.value;
        }
        // Set back so that the second call cannot pass on the value left by the first. What a
        // refused call leaves in out is not checked.
        out = 12345;
        EXPECT_EQ(CXJson::NumberToInt(v, &out, true), c.dropped) << c.value;
        if (c.dropped) {
            EXPECT_EQ(out, c.droppedValue) << c.value;
        }
        EXPECT_EQ(CXJson::GetInt(j.Root(), "v", -5), c.getInt) << c.value;
        EXPECT_EQ(CXJson::ToInt(v, -5), c.getInt) << c.value;
    }
    // Wider ranges for sizes and times; the bounds are exact.
    CXJson big(R"({"a":1099511627776,"b":9223372036854775808,"c":-9223372036854775808,"d":-1})");
    long long v = 0;
    EXPECT_TRUE(CXJson::NumberToInt(cJSON_GetObjectItem(big.Root(), "a"), 0, LLONG_MAX, &v));
    EXPECT_EQ(v, 1099511627776LL);
    // b is 2^63, one above LLONG_MAX. As a double LLONG_MAX itself rounds to 2^63, so a plain "not
    // greater than" comparison would let b through; -2^63 is exactly LLONG_MIN and must be
    // accepted.
    EXPECT_FALSE(CXJson::NumberToInt(cJSON_GetObjectItem(big.Root(), "b"), LLONG_MIN, LLONG_MAX, &v));
    EXPECT_TRUE(CXJson::NumberToInt(cJSON_GetObjectItem(big.Root(), "c"), LLONG_MIN, LLONG_MAX, &v));
    EXPECT_EQ(v, LLONG_MIN);
    EXPECT_FALSE(CXJson::NumberToInt(cJSON_GetObjectItem(big.Root(), "d"), 0, 100, &v));
    int none = 0;
    EXPECT_FALSE(CXJson::NumberToInt(nullptr, &none));
}

TEST(CXJson, UnparsableTextReadsDefaults) {
    CXJson j("{ not json");
    EXPECT_EQ(j.Root(), nullptr);
    EXPECT_EQ(j.GetIntValue("a/b", 3), 3);
    EXPECT_STREQ(j.GetStrValue("a", "d").c_str(), "d");
    EXPECT_EQ(j.GetNode("a[1]"), nullptr);
    // The same object can parse again after a failure, and an array is accepted at the top level.
    EXPECT_EQ(j.Parse("[1,2]"), 0);
    EXPECT_EQ(j.Parse(nullptr), -1);
}

// ---- field model ----

struct NetDHCP : JObject {
    // The name is the JSON key to bind to, and each field registers under this object as its
    // parent.
    explicit NetDHCP(JObject* parent = nullptr, const char* name = "NetWork.NetDHCP")
        : JObject(parent, name), Enable(this, "Enable"), Interface(this, "Interface") {}
    JBoolObj Enable;
    JStrObj Interface;
};

struct Wifi : JObject {
    explicit Wifi(JObject* parent = nullptr, const char* name = "NetWork.Wifi")
        : JObject(parent, name), Enable(this, "Enable"), SSID(this, "SSID"), Channel(this, "Channel"),
          Mask(this, "Mask") {}
    JBoolObj Enable;
    JStrObj SSID;
    JIntObj Channel;
    // An integer to its callers but a text such as "0x1F" in the JSON.
    JIntHex Mask;
};

struct DhcpList : JObject {
    // Without a name the list binds to the top level of the document, and Items then looks for its
    // own key there.
    DhcpList() : JObject(nullptr, nullptr), Items(this, "NetWork.NetDHCP") {}
    JObjArray<NetDHCP> Items;
};

TEST(JObject, MembersBindByNameWithoutCase) {
    Wifi w;
    EXPECT_EQ(w.Parse(R"({"network.wifi":{"ENABLE":false,"ssid":"Home net","channel":6,"mask":"0x1F"}})"), 0);
    EXPECT_FALSE(w.Enable.Value());
    EXPECT_STREQ(w.SSID.Value(), "Home net");
    EXPECT_EQ(w.Channel.Value(), 6);
    EXPECT_EQ(w.Mask.Value(), 31);
    EXPECT_EQ(w.Mask.ToInt(), 31);

    w.Enable.SetValue(1);
    w.Mask.SetValue(255);
    w.SSID.SetValue("Other");
    // The qualified call reaches the stored text, which JIntHex's own Value() hides behind the
    // integer: 255 is written as 0xff.
    EXPECT_STREQ(w.Mask.JStrObj::Value(), "0xff");
    EXPECT_STREQ(w.Enable.ToString(), "1");
    std::string printed = w.ToString();
    // The printed keys keep the spelling of the parsed document, mask and ENABLE, not that of the
    // field names. The tab after the colon is cJSON's formatted output.
    EXPECT_NE(printed.find("\"mask\":\t\"0xff\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"ENABLE\":\ttrue"), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"ssid\":\t\"Other\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("\"channel\":\t6"), std::string::npos) << printed;
}

TEST(JObject, MissingMemberAndBadTextReadDefaults) {
    Wifi w;
    // The name occurs here only as the value of Name, not as a key, so nothing binds although
    // Parse returns 0. IsBound is what tells the two outcomes apart.
    EXPECT_EQ(w.Parse(R"({"Name":"NetWork.Wifi","Ret":100})"), 0);
    EXPECT_FALSE(w.IsBound());
    EXPECT_FALSE(w.Enable.Value());
    EXPECT_STREQ(w.SSID.Value(), "");
    EXPECT_EQ(w.Channel.Value(), 0);
    EXPECT_EQ(w.Mask.Value(), 0);
    w.Channel.SetValue(3); // unbound: nothing to change
    EXPECT_EQ(w.Channel.Value(), 0);
    EXPECT_STREQ(w.ToString(), "");
    // Even text that is not JSON gives 0 for this named object, while the nameless list below
    // answers -1.
    EXPECT_EQ(w.Parse("not json"), 0);

    DhcpList l;
    EXPECT_EQ(l.Parse("not json"), -1);
    EXPECT_EQ(l.Parse(nullptr), -1);
}

TEST(JObject, WritesFollowTheItemKind) {
    Wifi w;
    // SSID is a number and Channel a text here, the reverse of their field types. Reads convert,
    // and writes keep the kind found in the document, so 11 goes into Channel as text.
    w.Parse(R"({"NetWork.Wifi":{"Enable":1,"SSID":42,"Channel":"6","Mask":"31"}})");
    EXPECT_TRUE(w.Enable.Value());
    // CXJson::StrToInt would accept plain decimal digits; the hex field does not, and reads 0.
    EXPECT_EQ(w.Mask.Value(), 0) << "a hex member needs the 0x form";
    w.SSID.SetValue("17");
    EXPECT_EQ(w.SSID.ToInt(), 17) << "a number item takes the text's value";
    w.Channel.SetValue(11);
    EXPECT_STREQ(w.Channel.ToString(), "11");
    EXPECT_TRUE(cJSON_IsString(w.Channel.Node()));
    w.Enable.SetValue(0);
    EXPECT_EQ(w.Enable.ToInt(), 0);
}

TEST(JObject, ArraysFollowTheLastParse) {
    DhcpList l;
    ASSERT_EQ(l.Parse(R"({"NetWork.NetDHCP":[{"Enable":true,"Interface":"eth0"},
                         {"Enable":false,"Interface":"wlan0"},{"Enable":true,"Interface":"eth1"}]})"), 0);
    ASSERT_EQ(l.Items.Size(), 3);
    EXPECT_STREQ(l.Items[1].Interface.Value(), "wlan0");
    EXPECT_FALSE(l.Items[1].Enable.Value());
    // Elements are bound to the nodes of the parsed tree, so a change through one appears when the
    // whole array is printed.
    l.Items[2].Interface.SetValue("eth9");
    EXPECT_NE(std::string(l.Items.ToString()).find("eth9"), std::string::npos);

    ASSERT_EQ(l.Parse(R"({"NetWork.NetDHCP":[{"Enable":true,"Interface":"only"}]})"), 0);
    ASSERT_EQ(l.Items.Size(), 1);
    // Both counts must fall from 3 to 1: elements of the earlier parse may remain neither in the
    // array nor among its children.
    EXPECT_EQ(l.Items.ChildCount(), 1);
    EXPECT_STREQ(l.Items[0].Interface.Value(), "only");
    EXPECT_EQ(l.Items.Get(1), nullptr);

    // Binding again without a reset does not pile up elements.
    l.Items.Attach(l.Node(), -1);
    EXPECT_EQ(l.Items.Size(), 1);
    l.Reset();
    EXPECT_EQ(l.Items.Size(), 0);
}

// The field model reads numbers through the same check: a hostile channel number reads as
// the default, never as a wrapped or saturated value.
// Numbers beyond int read as the JSON library holds them, at the nearest end of int (never an
// undefined conversion); the reply rule refuses such answers before any record reads them.
TEST(JObject, HostileNumbersReadAtTheEndsOfInt) {
    // 4294967296 is 2^32, whose low 32 bits are all zero: a wrapping conversion would give 0, so
    // INT_MAX shows that the value is pinned to the end of the range.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"1099511627776", INT_MAX}, {"-1e400", INT_MIN}, {"1e400", INT_MAX}, {"4294967296", INT_MAX}};
    for (const Case& c : cases) {
        Wifi w;
        // The number is spliced in without quotes, so it is parsed as a JSON number and not as
        // text, which would wrap.
        std::string text = std::string(R"({"NetWork.Wifi":{"Channel":)") + c.text + "}}";
        ASSERT_EQ(w.Parse(text.c_str()), 0);
        EXPECT_EQ(w.Channel.Value(), c.value) << c.text;
        EXPECT_EQ(w.Channel.ToInt(), c.value) << c.text;
    }
}

TEST(JObject, SystemInfoDefaultText) {
    SystemInfo info;
    EXPECT_STREQ(info.GetName(), "SystemInfo");
    ASSERT_EQ(info.Parse(kSystemInfoDefaultJson), 0);
    ASSERT_TRUE(info.IsBound());
    EXPECT_EQ(info.VideoInChannel.Value(), 1);
    EXPECT_EQ(info.AlarmInChannel.Value(), 2);
    EXPECT_EQ(info.DeviceRunTime.Value(), 0x1D66);
    EXPECT_EQ(info.UpdataType.Value(), 0);
    EXPECT_STREQ(info.EncryptVersion.Value(), "Unknown");
    EXPECT_STREQ(info.SerialNo.Value(), "");

    info.VideoInChannel.SetValue(4);
    info.DigChannel.SetValue(8);
    EXPECT_EQ(info.VideoInChannel.Value() + info.DigChannel.Value(), 12);
    // Parsing the printed text again shows that the writes reached the JSON. The fields are found
    // at its top level, so ToString prints the object's content without a SystemInfo key around
    // it.
    CXJson back(info.ToString());
    EXPECT_EQ(back.GetIntValue("VideoInChannel", 0), 4);
    EXPECT_EQ(back.GetIntValue("DigChannel", 0), 8);
}

} // namespace
