// What a write sends, at every place that writes a record it read (each configuration screen's
// save, the live view's picture flip): the device's own record with the user's change and
// nothing else. Each place is crossed with a write that changes nothing (nothing is sent, a
// save still ends as taken), one change (only that member differs from the device's record, it
// holds the value chosen, in the form the device wrote it in) and a read that carried only some
// members (no member the read did not carry is sent), and with each form a device writes its
// numbers in (as kept, JSON numbers, decimal texts, "0x" texts, a mix).
// Outside the rule, as they send no record they read: the password change ("ModifyPassword"),
// the device clock ("OPTimeSettingNoRTC", also the add screen's), the peripherals' commands
// ("OPConsumerProCmd") and the Wi-Fi record the add screen's deep configuration makes from what
// the user typed.
#include <QJsonArray>
#include <QPointer>
#include <QTest>
#include <functional>
#include <set>
#include "AnalyzeFixture.h"
#include "ScreenFixture.h"
#include "alarm/AlarmViewController.h"
#include "analysis/SmartAnalyticsViewController.h"
#include "shell/ConfigWrite.h"
#include "encode/EncodeCapabilityData.h"
#include "encode/PictureSettingViewController.h"
#include "entry/ConfigScreens.h"
#include "form/UISlider.h"
#include "shell/UISwitch.h"
#include "LiveDeviceRecords.h"
#include "image/ImageSettingViewController.h"
#include "network/NetworkSettingViewController.h"
#include "shell/PlayerAdapter.h"
#include "record/RecordSettingViewController.h"
#include "storage/StorageSettingViewController.h"
#include "wifi/WiFiSettingViewController.h"
#include "form/NetworkSettingTableViewCell.h"
#include "devvalue/Readers.h"
#include <QRegularExpression>
#include "simdevice/SimDevice.h"
#include <cjson/cJSON.h>
#include <optional>

namespace {

const char* kDev = "192.168.1.70";

// ---- the rule itself -----------------------------------------------------------------------

QJsonValue J(const char* text) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return d.array().at(0);
}

TEST(ConfigWriteRule, TheDevicesRecordWithTheChangesOverIt) {
    struct Case {
        const char* what;
        const char* read;
        const char* written;
        const char* sent;
    } cases[] = {
        {"a changed member", R"({"A":1,"B":"x"})", R"({"A":2,"B":"x"})", R"({"A":2,"B":"x"})"},
        {"members the read did not carry", R"({"A":1})", R"({"A":1,"B":0,"C":{"D":0}})", R"({"A":1})"},
        {"a nested group the read did not carry", R"({"A":{"X":1}})", R"({"A":{"X":1,"Y":0},"G":{"L":0}})", R"({"A":{"X":1}})"},
        {"members the writer left out", R"({"A":1,"B":2})", R"({"A":3})", R"({"A":3,"B":2})"},
        {"the device's hexadecimal form kept", R"({"M":"0x0000000a"})", R"({"M":10})", R"({"M":"0x0000000a"})"},
        {"upper and lower case digits", R"({"M":"0x0a01a8c0"})", R"({"M":"0x0A01A8C0"})", R"({"M":"0x0a01a8c0"})"},
        {"a switch as 0 or 1", R"({"E":0,"F":true})", R"({"E":false,"F":1})", R"({"E":0,"F":true})"},
        {"a decimal text", R"({"N":"12"})", R"({"N":12})", R"({"N":"12"})"},
        {"all bits set", R"({"M":"0xFFFFFFFF"})", R"({"M":-1})", R"({"M":"0xFFFFFFFF"})"},
        {"a changed hexadecimal value", R"({"M":"0x00000001"})", R"({"M":"0x00000003"})", R"({"M":"0x00000003"})"},
        {"a text that is no number", R"({"T":"Close"})", R"({"T":"Manual"})", R"({"T":"Manual"})"},
        {"a text the screens read as the number written", R"({"T":"12abc","U":"abc"})", R"({"T":12,"U":0})",
         R"({"T":"12abc","U":"abc"})"},
        {"a text against another number", R"({"T":"abc"})", R"({"T":5})", R"({"T":5})"},
        {"two texts, the screens read the device's as the other", R"({"T":"12abc"})", R"({"T":"12"})", R"({"T":"12abc"})"},
        {"another spelling the screens read as the number written", R"({"T":"+12","U":" 7"})", R"({"T":12,"U":7})", R"({"T":"+12","U":" 7"})"},
        {"a changed number the device spelled with a sign", R"({"T":"+12"})", R"({"T":13})", R"({"T":"13"})"},
        {"a text the screens read no number from", R"({"T":"abc"})", R"({"T":"12"})", R"({"T":"12"})"},
        {"list entries beyond the read", R"([1,2])", R"([1,5,7,9])", R"([1,5])"},
        {"list entries the writer left out", R"([[1,2],[3]])", R"([[1,4]])", R"([[1,4],[3]])"},
        {"a member of another kind", R"({"R":[1,2],"O":{"a":1},"S":3})", R"({"R":7,"O":[1],"S":{"x":1}})", R"({"R":[1,2],"O":{"a":1},"S":3})"},
        {"a null the device sent", R"({"N":null})", R"({"N":5})", R"({"N":null})"},
        // A changed number goes back in the device's form too.
        {"a changed number the device wrote as hex", R"({"M":"0x0000000a"})", R"({"M":11})", R"({"M":"0x0000000B"})"},
        {"a changed number the device wrote as decimal text", R"({"N":"12"})", R"({"N":13})", R"({"N":"13"})"},
        {"a changed number the device wrote as a number", R"({"N":5})", R"({"N":"0x00000007"})", R"({"N":7})"},
        {"a changed hex value wider than the device's digits", R"({"M":"0x1F"})", R"({"M":300})", R"({"M":"0x12C"})"},
        {"a changed switch the device wrote as decimal text", R"({"E":"0"})", R"({"E":true})", R"({"E":true})"},
        {"a changed address", R"({"A":"0x0a01a8c0"})", R"({"A":"0x1401a8c0"})", R"({"A":"0x1401A8C0"})"},
        {"a dotted address is no number: sent as written", R"({"A":"0x0a01a8c0"})", R"({"A":"192.168.1.20"})",
         R"({"A":"192.168.1.20"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(configwrite::onto(J(c.read), J(c.written)), J(c.sent)) << c.what;
    }
    EXPECT_TRUE(configwrite::sameValue(J("\"0x10\""), J("16")));
    EXPECT_FALSE(configwrite::sameValue(J("\"0x10\""), J("\"16x\"")));
    // A fraction the screens read as its integer: a save that leaves it sends nothing.
    EXPECT_TRUE(configwrite::sameValue(J("1.5"), J("1")));
    EXPECT_FALSE(configwrite::sameValue(J("1.5"), J("2")));
    EXPECT_TRUE(configwrite::sameValue(J("\"\""), J("0")));
    EXPECT_FALSE(configwrite::sameValue(J("\"\""), J("\"0\"")));
    EXPECT_TRUE(configwrite::sameValue(J("\"10\""), J("\"0xa\"")));
}

// ---- every place that writes ----------------------------------------------------------------

// Where two values differ ("A.B", "[0].Enable"): members or entries only one side has, and
// values not equal as JSON.
void Diff(const QJsonValue& a, const QJsonValue& b, const QString& at, std::set<std::string>& out) {
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        QStringList keys = x.keys() + y.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) Diff(x.value(k), y.value(k), at.isEmpty() ? k : at + "." + k, out);
        return;
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i)
            Diff(i < x.size() ? x.at(i) : QJsonValue(QJsonValue::Undefined), i < y.size() ? y.at(i) : QJsonValue(QJsonValue::Undefined),
                 at + QStringLiteral("[%1]").arg(i), out);
        return;
    }
    if (a != b) out.insert(at.toStdString());
}

// The value at "A.B" or "[0].Enable"; undefined when there is none.
QJsonValue At(const QJsonValue& v, const std::string& path) {
    QJsonValue at = v;
    const QString p = QString::fromStdString(path);
    qsizetype i = 0;
    while (i < p.size()) {
        if (p[i] == u'.') ++i;
        if (p[i] == u'[') {
            const qsizetype end = p.indexOf(u']', i);
            if (!at.isArray()) return QJsonValue(QJsonValue::Undefined);
            at = at.toArray().at(p.mid(i + 1, end - i - 1).toInt());
            i = end + 1;
            continue;
        }
        qsizetype end = i;
        while (end < p.size() && p[end] != u'.' && p[end] != u'[') ++end;
        if (!at.isObject()) return QJsonValue(QJsonValue::Undefined);
        at = at.toObject().value(p.mid(i, end - i));
        i = end;
    }
    return at;
}

// A device's number in any of its forms, or a switch.
std::optional<long long> NumberIn(const QJsonValue& v) {
    if (v.isBool()) return v.toBool() ? 1 : 0;
    if (v.isDouble()) return (long long)v.toDouble();
    const QByteArray t = v.toString().toUtf8();
    const devvalue::Reading r = devvalue::ScreenText(t.constData(), (size_t)t.size());
    if (v.isString() && r.number) return r.whole;
    return std::nullopt;
}

// The sent value means the one the user chose: the same text, or the same number (a switch as
// true/false or 1/0) in whatever form.
bool Means(const QJsonValue& sent, const QJsonValue& chosen) {
    if (chosen.isString()) return sent == chosen;
    const std::optional<long long> a = NumberIn(sent), b = NumberIn(chosen);
    return a && b && (*a == *b || (chosen.isBool() && (*a != 0) == (*b != 0)));
}

// Two values in one form: both JSON numbers, both switches, both decimal texts, both "0x" texts
// of as many digits; any other text against a text.
bool SameForm(const QJsonValue& a, const QJsonValue& b) {
    if (a.isString() != b.isString()) return false;
    if (!a.isString()) return a.type() == b.type();
    // The forms the simulated device writes: "0x" and hex digits, or decimal digits.
    const auto form = [](const QByteArray& t) {
        static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]+$")), dec(QStringLiteral("^-?[0-9]+$"));
        return hex.match(QString::fromUtf8(t)).hasMatch() ? 2 : dec.match(QString::fromUtf8(t)).hasMatch() ? 1 : 0;
    };
    const QByteArray x = a.toString().toUtf8(), y = b.toString().toUtf8();
    const int fx = form(x), fy = form(y);
    return fx == fy && (fx != 2 || x.size() == y.size());
}

// A record as a device writing its numbers in `form` sends it (the simulated device's writer).
std::string InForm(const std::string& name, const std::string& text, simdevice::NumberForm form) {
    cJSON* v = cJSON_Parse(text.c_str());
    if (!v) return text;
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, "Name", name.c_str());
    cJSON_AddItemToObject(o, name.c_str(), v);
    simdevice::WriteNumbers(o, form, 7);
    char* t = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(o, name.c_str()));
    std::string r = t ? t : text;
    cJSON_free(t);
    cJSON_Delete(o);
    return r;
}

struct WriteCase {
    const char* screen;
    // The device's records by name (channel reads answered under "<name>.[n]"), once whole and
    // once with members left out.
    std::map<std::string, std::string> full;
    std::map<std::string, std::string> subset;
    // The place: a screen on the stack, or an object of a screen's (deleted after its cell).
    std::function<QObject*(QWidget*)> open;
    std::function<void(QObject*)> change; // one change by the user
    std::function<void(QObject*)> save;
    // What the change writes: the configuration, the member(s) that differ from the device's and
    // the value each holds then (a number in the form the device wrote that member in).
    std::map<std::string, std::map<std::string, QJsonValue>> changed;
    // The record a write of a name goes over (for a channel's entry of a device-wide list).
    std::function<QJsonValue(const std::string& name, const QJsonValue& read)> entry = nullptr;
    // Where every write changes something (the flip turns the picture), the write that changes
    // nothing is the same action over a read that carried nothing it changes: these records.
    std::map<std::string, std::string> unchanged = {};
};

class WriteRuleTest : public ConfigScreenFixture {
protected:
    void TearDown() override {
        EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
        ConfigScreenFixture::TearDown();
    }
    // Every read answered from `records` under the name the device uses; every write taken.
    static void answer(const std::map<std::string, std::string>& records) {
        capidouble::Respond(TeskMsg::EMSG_DEV_GET_CONFIG_JSON, [records](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            auto it = records.find(c.arg(2));
            if (it == records.end()) return std::nullopt;
            const int channel = std::stoi(c.arg(4));
            const std::string member = channel >= 0 ? c.arg(2) + ".[" + std::to_string(channel) + "]" : c.arg(2);
            return capidouble::Answer{.param1 = 1, .str = c.arg(2), .data = Reply(member, it->second)};
        });
        capidouble::Respond(TeskMsg::EMSG_DEV_SET_CONFIG_JSON, [](const capidouble::Call& c) -> std::optional<capidouble::Answer> {
            return capidouble::Answer{.param1 = 1, .str = c.arg(2)};
        });
    }
    // The record a write carries (also when the screen sends a whole answer around it).
    static QJsonValue record(const capidouble::Call& c) {
        // With its terminating NUL or without (the binding's screens send the length without).
        std::string text = c.arg(3);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        if (d.isArray()) return d.array();
        const QJsonObject o = d.object();
        const QString n = o.value("Name").toString();
        if (!n.isEmpty() && o.contains(n)) return o.value(n);
        return o;
    }
};

TEST_F(WriteRuleTest, EveryWritingPlaceSendsTheDevicesRecordWithTheChangeOnly) {
    const QString id = QString::fromLatin1(kDev);
    QJsonObject ch0{{"MainFormat", QJsonObject{{"AudioEnable", true}, {"VideoEnable", true},
                                               {"Video", QJsonObject{{"BitRate", 1024}, {"BitRateControl", "VBR"}, {"Compression", "H.264"},
                                                                     {"FPS", 4}, {"GOP", 2}, {"Quality", 4}, {"Resolution", "1080P"}}}}},
                    {"ExtraFormat", QJsonObject{{"AudioEnable", true}, {"VideoEnable", true},
                                                {"Video", QJsonObject{{"BitRate", 256}, {"BitRateControl", "CBR"}, {"Compression", "H.264"},
                                                                      {"FPS", 4}, {"GOP", 2}, {"Quality", 3}, {"Resolution", "D1"}}}}}};
    QJsonObject ch0Part{{"MainFormat", QJsonObject{{"AudioEnable", true}, {"Video", QJsonObject{{"FPS", 4}, {"Resolution", "1080P"}}}}},
                        {"ExtraFormat", QJsonObject{{"VideoEnable", true}, {"Video", QJsonObject{{"Resolution", "D1"}}}}}};
    QJsonObject ch1{{"MainFormat", QJsonObject{{"AudioEnable", false}}}};
    const auto list = [](const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString(); };
    QJsonArray ex;
    for (int i = 0; i < 19; ++i) ex.append("0x19");
    const std::string capability = QJsonDocument(QJsonObject{{"MaxEncodePowerPerChannel", QJsonArray{10000000, 10000000}},
                                                             {"ImageSizePerChannel", QJsonArray{"0x4809", "0x4809"}},
                                                             {"ExImageSizePerChannelEx", QJsonArray{ex, ex}}})
                                       .toJson(QJsonDocument::Compact)
                                       .toStdString();
    const std::string week = [] {
        std::string day = "[\"1 00:00:00-24:00:00\",\"0 00:00:00-24:00:00\",\"0 00:00:00-24:00:00\",\"0 00:00:00-24:00:00\","
                          "\"0 00:00:00-24:00:00\",\"0 00:00:00-24:00:00\"]";
        std::string w = "[" + day;
        for (int i = 1; i < 7; ++i) w += "," + day;
        return w + "]";
    }();
    const std::string mask = "[[\"0x00000007\",\"0x00000000\",\"0x00000000\",\"0x00000000\",\"0x00000000\",\"0x00000000\"]]";
    const std::string analyze = [] {
        std::string b = AnalyzeBody();
        b.replace(b.find("\"InterfereEnable\":1"), 19, "\"InterfereEnable\":0");
        return b;
    }();
    const std::string analyzePart =
        R"({"Enable":true,"EventHandler":{"RecordEnable":true},"ModuleType":0,"RuleConfig":{"AVDRule":{"ChangeEnable":1,"InterfereEnable":0}}})";
    const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
    const std::string camera = "{\"AeSensitivity\":5,\"ApertureMode\":\"0x00000001\",\"BLCMode\":\"0x00000000\",\"DayNightColor\":\"0x00000002\","
                               "\"DncThr\":30,\"ElecLevel\":50,\"EsShutter\":\"0x00000002\",\"ExposureParam\":{\"LeastTime\":\"0x00000100\","
                               "\"Level\":0,\"MostTime\":\"0x00010000\"},\"GainParam\":{\"AutoGain\":1,\"Gain\":50},\"IRCUTMode\":0,"
                               "\"IrcutSwap\":0,\"Night_nfLevel\":\"3\",\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000000\","
                               "\"RejectFlicker\":\"0x00000000\",\"WhiteBalance\":0,\"Style\":\"type1\"}";
    int diagnosis = 1; // the row the analysis rules' save chooses: 1 is the device's

    const WriteCase cases[] = {
        {"image",
         {{"Camera.Param", "{\"AeSensitivity\":5,\"ApertureMode\":\"0x00000001\",\"BLCMode\":\"0x00000000\",\"DayNightColor\":\"0x00000002\","
                           "\"DncThr\":30,\"ElecLevel\":50,\"EsShutter\":\"0x00000002\",\"ExposureParam\":{\"LeastTime\":\"0x00000100\","
                           "\"Level\":0,\"MostTime\":\"0x00010000\"},\"GainParam\":{\"AutoGain\":1,\"Gain\":50},\"IRCUTMode\":0,"
                           "\"IrcutSwap\":0,\"Night_nfLevel\":3,\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000000\","
                           "\"RejectFlicker\":\"0x00000000\",\"WhiteBalance\":\"0x00000000\",\"Style\":\"type1\"}"}},
         {{"Camera.Param", "{\"DayNightColor\":\"0x00000002\",\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000000\"}"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openImageSettings(f, id, 0); },
         [&](QObject* s) { click(static_cast<ImageSettingViewController*>(s)->switchView()); },
         [](QObject* s) { static_cast<ImageSettingViewController*>(s)->saveChange(); },
         {{"Camera.Param", {{"PictureMirror", 1}}}}},
        {"network",
         {{"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":false,\"Interface\":\"eth0\"},{\"Enable\":false,\"Interface\":\"wlan0\"}]"},
          {"NetWork.NetCommon", "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"HostName\":\"cam\",\"HttpPort\":80,"
                                "\"MAC\":\"00:12:34:56:78:9a\",\"Submask\":\"0x00FFFFFF\",\"TCPPort\":34567,\"UseHSDownLoad\":false}"}},
         {{"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":false}]"},
          {"NetWork.NetCommon", "{\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x0a01a8c0\",\"Submask\":\"0x00FFFFFF\"}"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openNetworkSettings(f, id); },
         // The switch and the address: a dotted address written where the device keeps "0x" would
         // show as a value other than the one below.
         [&](QObject* s) {
             auto* vc = static_cast<NetworkSettingViewController*>(s);
             click(vc->autoGetSwitch());
             ASSERT_TRUE(vc->getCurrenCellWith(1));
             vc->getCurrenCellWith(1)->detailTF()->setText("192.168.1.20");
         },
         [](QObject* s) { static_cast<NetworkSettingViewController*>(s)->saveConfig(); },
         {{"NetWork.NetDHCP", {{"[0].Enable", true}}}, {"NetWork.NetCommon", {{"HostIP", "0x1401A8C0"}}}}},
        {"wifi",
         {{"NetWork.Wifi", "{\"Auth\":\"WPA2\",\"Channel\":6,\"Enable\":true,\"EncrypType\":\"AES\",\"GateWay\":\"0x0101A8C0\","
                           "\"HostIP\":\"0x6401A8C0\",\"KeyType\":1,\"Keys\":\"k\",\"NetType\":\"Infra\",\"SSID\":\"home\","
                           "\"Submask\":\"0x00FFFFFF\"}"},
          {"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":true,\"Interface\":\"wlan0\"},{\"Enable\":false,\"Interface\":\"eth0\"}]"}},
         {{"NetWork.Wifi", "{\"Enable\":true,\"GateWay\":\"0x0101A8C0\",\"HostIP\":\"0x6401A8C0\",\"Submask\":\"0x00FFFFFF\"}"},
          {"NetWork.NetDNS", "{\"Address\":\"0x08080808\",\"SpareAddress\":\"0x04040808\"}"},
          {"NetWork.NetDHCP", "[{\"Enable\":true}]"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openWifiSettings(f, id, 0); },
         [&](QObject* s) { click(static_cast<WiFiSettingViewController*>(s)->autoGetSwitch()); },
         [](QObject* s) { static_cast<WiFiSettingViewController*>(s)->saveConfig(); },
         {{"NetWork.NetDHCP", {{"[0].Enable", false}}}}},
        {"storage",
         {{"StorageInfo", "[{\"Partition\":[{\"TotalSpace\":\"0x1D1A\",\"RemainSpace\":\"0x0400\"}]}]"},
          {"General.General", "{\"AutoLogout\":0,\"FontSize\":24,\"MachineName\":\"cam\",\"OverWrite\":\"OverWrite\"}"}},
         {{"StorageInfo", "[{\"Partition\":[{\"TotalSpace\":\"0x1D1A\",\"RemainSpace\":\"0x0400\"}]}]"},
          {"General.General", "{\"OverWrite\":\"OverWrite\"}"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openStorageSettings(f, id, 0); },
         [&](QObject* s) { click(static_cast<StorageSettingViewController*>(s)->coverSwitch()); },
         [](QObject* s) { static_cast<StorageSettingViewController*>(s)->btnSaveClicked(); },
         {{"General.General", {{"OverWrite", "StopRecord"}}}}},
        {"encode",
         {{"Simplify.Encode", list({ch0, ch1})}, {"EncodeCapability", capability}},
         {{"Simplify.Encode", list({ch0Part, ch1})}, {"EncodeCapability", capability}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openEncodeSettings(f, id, 0, 2); },
         [&](QObject* s) { click(static_cast<PictureSettingViewController*>(s)->mainVoiceSwitch()); },
         [](QObject* s) { static_cast<PictureSettingViewController*>(s)->btnSaveClicked(); },
         {{"Simplify.Encode", {{"MainFormat.AudioEnable", false}}}},
         [](const std::string& name, const QJsonValue& read) { return name == "Simplify.Encode" ? read.toArray().at(0) : read; }},
        {"alarm",
         {{"Detect.MotionDetect", "{\"Enable\":true,\"Level\":3,\"Region\":[\"0x003FFFFF\"],\"EventHandler\":{\"RecordMask\":\"0x00000001\","
                                  "\"SnapShotMask\":\"0x0\",\"RecordEnable\":true,\"SnapEnable\":false,\"MessageEnable\":true,"
                                  "\"RecordLatch\":30,\"PtzLink\":[[\"None\",0]],\"TimeSection\":" + week + "}}"},
          {"Detect.BlindDetect", "{\"Enable\":false,\"Level\":3,\"EventHandler\":{\"RecordMask\":\"0x00000000\",\"MessageEnable\":false}}"},
          {"Detect.LossDetect", "{\"Enable\":true,\"EventHandler\":{\"RecordMask\":\"0x00000000\",\"MessageEnable\":true,\"AlarmInfo\":\"x\"}}"}},
         {{"Detect.MotionDetect", "{\"Enable\":true,\"EventHandler\":{\"RecordEnable\":true}}"},
          {"Detect.BlindDetect", "{\"Enable\":false,\"EventHandler\":{}}"},
          {"Detect.LossDetect", "{\"Enable\":true,\"EventHandler\":{\"MessageEnable\":true}}"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openAlarmSettings(f, id, 0, 1, false); },
         [&](QObject* s) { static_cast<AlarmViewController*>(s)->swch()->setOn(false); },
         [](QObject* s) { static_cast<AlarmViewController*>(s)->saveChange(); },
         {{"Detect.LossDetect", {{"Enable", false}}}}},
        {"record",
         {{"SupportExtRecord", "{\"AbilityPram\":0}"},
          {"Record", "{\"PreRecord\":5,\"PacketLength\":60,\"RecordMode\":\"Manual\",\"Redundancy\":false,\"Mask\":" + mask +
                         ",\"TimeSection\":[[\"1 08:30:00-17:00:00\"]],\"NewMember\":{\"a\":1}}"}},
         {{"SupportExtRecord", "{\"AbilityPram\":0}"}, {"Record", "{\"PreRecord\":5,\"PacketLength\":60}"}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openRecordSettings(f, id, 0); },
         [&](QObject* s) { static_cast<RecordSettingViewController*>(s)->timeSlider()->setValue(6); },
         [](QObject* s) { static_cast<RecordSettingViewController*>(s)->saveDone(); },
         {{"Record", {{"PreRecord", 6}}}}},
        // A video diagnosis row is saved as it is chosen: the change is choosing another one
        // than the device has (which switches the two); choosing the device's changes nothing.
        {"analysis rules",
         {{"Detect.Analyze", analyze}},
         {{"Detect.Analyze", analyzePart}},
         [&](QWidget* f) -> QObject* { return ConfigScreens::openSmartAnalytics(f, id, 0); },
         [&](QObject*) { diagnosis = 2; },
         [&](QObject* s) {
             static_cast<SmartAnalyticsViewController*>(s)->didSelectRow(3, diagnosis);
             diagnosis = 1;
         },
         {{"Detect.Analyze", {{"RuleConfig.AVDRule.ChangeEnable", 0}, {"RuleConfig.AVDRule.InterfereEnable", 1}}}}},
        // The live view's flip key: the first press asks for the camera's values, each later
        // one turns flip and mirror on the device.
        {"live view's picture flip",
         {{"Camera.Param", camera}},
         {{"Camera.Param", "{\"DayNightColor\":\"0x00000002\",\"PictureFlip\":\"0x00000001\",\"PictureMirror\":\"0x00000000\"}"}},
         [&](QWidget*) -> QObject* {
             auto* answers = new PlayerAdapter();
             auto* records = new LiveDeviceRecords(answers, answers);
             records->setCount(1);
             records->setDevice(0, kDev, 0);
             EXPECT_EQ(records->flip(kDev), LiveDeviceRecords::Flip::Asked);
             pump();
             EXPECT_NE(records->getDevCameraParamInfo(kDev), nullptr) << "the camera's values read";
             return answers;
         },
         [](QObject*) {},
         [](QObject* answers) { answers->findChild<LiveDeviceRecords*>()->flip(kDev); },
         {{"Camera.Param", {{"PictureFlip", 0}, {"PictureMirror", 1}}}},
         nullptr,
         {{"Camera.Param", "{\"DayNightColor\":\"0x00000002\",\"ElecLevel\":50}"}}},
    };
    enum Kind { NoChange, OneChange, Subset };
    // The device writes its numbers in each form devices use; every record is read in it, and
    // what a save sends keeps it for every member, changed or not.
    const simdevice::NumberForm forms[] = {simdevice::NumberForm::AsKept, simdevice::NumberForm::Number,
                                           simdevice::NumberForm::Decimal, simdevice::NumberForm::Hex,
                                           simdevice::NumberForm::Mix};
    for (simdevice::NumberForm form : forms)
    for (const WriteCase& c : cases) {
        for (Kind kind : {NoChange, OneChange, Subset}) {
            const char* kinds[] = {"no change", "one change", "a read of some members"};
            SCOPED_TRACE(std::string(c.screen) + ", " + kinds[kind] + ", numbers " + simdevice::NumberFormName(form));
            capidouble::Reset();
            ProgressHUD::instance().dismiss();
            const std::map<std::string, std::string>& plain =
                kind == Subset ? c.subset : kind == NoChange && !c.unchanged.empty() ? c.unchanged : c.full;
            std::map<std::string, std::string> records;
            for (const auto& [name, text] : plain) records[name] = InForm(name, text, form);
            answer(records);
            QObject* vc = c.open(nav.currentWidget());
            const QPointer<QObject> held(vc); // a screen closes itself after its save
            pump();
            pump();
            ASSERT_TRUE(vc);
            if (auto* cs = qobject_cast<ConfigScreen*>(vc)) ASSERT_TRUE(cs->valuesRead()) << "every read brought its values";
            if (kind != NoChange) c.change(vc);
            c.save(vc);
            pump();
            pump();
            const auto writes = capidouble::CallsNamed("TESK_DevSetConfigJson");
            EXPECT_NE(ProgressHUD::instance().kind(), ProgressHUD::Error) << ProgressHUD::instance().text().toStdString();
            if (kind == NoChange) {
                EXPECT_TRUE(writes.empty()) << "sent: " << (writes.empty() ? "" : writes[0].arg(2) + " " + writes[0].arg(3));
            } else {
                std::set<std::string> names;
                for (const capidouble::Call& w : writes) {
                    names.insert(w.arg(2));
                    const auto kept = records.find(w.arg(2));
                    ASSERT_NE(kept, records.end()) << "a write of a configuration never read: " << w.arg(2);
                    QJsonValue read = QJsonDocument::fromJson(QByteArray::fromStdString("[" + kept->second + "]")).array().at(0);
                    if (c.entry) read = c.entry(w.arg(2), read);
                    const QJsonValue sent = record(w);
                    std::set<std::string> differs;
                    Diff(read, sent, QString(), differs);
                    const auto want = c.changed.find(w.arg(2));
                    std::set<std::string> paths;
                    if (want != c.changed.end())
                        for (const auto& [path, value] : want->second)
                            if (At(read, path) != QJsonValue(QJsonValue::Undefined)) paths.insert(path);
                    // Only the members changed differ: the others go back as the device wrote them.
                    EXPECT_EQ(differs, paths) << w.arg(2) << ": " << w.arg(3);
                    // Each changed member holds its new value, in the form the device wrote it in.
                    for (const std::string& path : paths) {
                        const QJsonValue now = At(sent, path), before = At(read, path), value = want->second.at(path);
                        EXPECT_TRUE(Means(now, value)) << w.arg(2) << " " << path << ": " << w.arg(3);
                        EXPECT_TRUE(SameForm(before, now)) << w.arg(2) << " " << path << " was "
                                                           << QJsonDocument(QJsonArray{before}).toJson().toStdString() << ": " << w.arg(3);
                    }
                }
                std::set<std::string> want;
                for (const auto& [n, members] : c.changed)
                    for (const auto& [path, value] : members)
                        if (const auto r = records.find(n); r != records.end()) {
                            QJsonValue read = QJsonDocument::fromJson(QByteArray::fromStdString("[" + r->second + "]")).array().at(0);
                            if (c.entry) read = c.entry(n, read);
                            if (At(read, path) != QJsonValue(QJsonValue::Undefined)) want.insert(n);
                        }
                EXPECT_EQ(names, want) << "only the changed configurations are written";
            }
            if (held && !held->isWidgetType()) delete held;
            while (nav.depth() > 1) nav.pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

} // namespace
