// What a device's answer must carry, by request and by name: one table of answers a device may
// send, good and bad, and the verdict for each.
#include <gtest/gtest.h>
#include <string>
#include "TeskSDK/TeskRecords.h"
#include "device/RecordSearch.h"
#include "device/ReplyRule.h"
#include "netsdk/NetIPProtocol.h"

namespace {

using ReplyRule::ERequest;

// A read's answer as devices write it: {"Name": member, "Ret": 100, member: value}.
std::string Read(const std::string& member, const std::string& value) {
    // The value goes in as raw JSON, so a caller passes null, NaN, a list or a text with its own
    // quotes. The member's name is also the "Name" of the answer, so the row with another name's
    // member changes both.
    return "{\"Name\":\"" + member + "\",\"Ret\":100,\"SessionID\":\"0x00000001\",\"" + member + "\":" + value + "}";
}
std::string Files(const std::string& list) {
    // The list is raw JSON too: Files("null") is an answer whose member is null, which the rule
    // tells from an answer without the member.
    return "{\"Name\":\"OPFileQuery\",\"Ret\":100,\"SessionID\":\"0x00000001\",\"OPFileQuery\":" + list + "}";
}
// A file entry as devices list it, with one member changed (an empty value leaves it out).
std::string FileWith(const std::string& member = "", const std::string& value = "") {
    // The values hold their own quotes, which is how a row chooses between the number 42 and the
    // text "42" for FileLength. The times are 4 seconds apart and the length 0x0000002A is 42, the
    // size the paging test expects back.
    const std::pair<const char*, const char*> members[] = {
        {"BeginTime", "\"2024-05-01 10:00:00\""}, {"DiskNo", "\"0\""}, {"EndTime", "\"2024-05-01 10:00:04\""},
        {"FileLength", "\"0x0000002A\""}, {"FileName", "\"/idea0/2024-05-01/001/10.00.00-10.00.04[R][@1][0].h264\""}};
    std::string f;
    for (const auto& [k, v] : members) {
        const std::string text = member == k ? value : v;
        // Empty here means no JSON at all; an empty text would be a pair of quotes and would be
        // kept.
        if (text.empty()) continue;
        // The brace goes before the first member that is written, so the entry is well formed even
        // when BeginTime is the one left out.
        f += (f.empty() ? "{\"" : ",\"") + std::string(k) + "\":" + text;
    }
    return f + "}";
}
const std::string kFile = FileWith();

// Both numbers lie inside the bounds that other rows cross: 31 is refused as PreRecord and 0 as
// PacketLength. Rows using this record are thus about its name and channel alone.
const std::string kRecord = "{\"PreRecord\":5,\"PacketLength\":60,\"RecordMode\":\"ConfigRecord\",\"Redundancy\":false}";
// One channel's entry with its numbers in range; quality 4 passes where 7 is refused. The list
// rows repeat it, so their verdict depends on how many channels the list reaches and on what
// stands in the place of one.
const std::string kEncode =
    "{\"MainFormat\":{\"AudioEnable\":true,\"VideoEnable\":true,\"Video\":{\"FPS\":25,\"Quality\":4,\"BitRate\":2048,"
    "\"GOP\":2,\"Resolution\":\"1080P\",\"Compression\":\"H.264\",\"BitRateControl\":\"VBR\"}},"
    "\"ExtraFormat\":{\"AudioEnable\":false,\"VideoEnable\":true,\"Video\":{\"FPS\":10,\"Quality\":3}}}";

// One row of the table. The last two members have defaults, so most rows end with the wanted code;
// a row ending in "0, 0" wants 0 with the channels not known, and "0, 2, false" wants 0 on a later
// page. Rows are filled by position, so a new member belongs at the end with a default of its own.
struct Case {
    const char* what;
    ERequest request;
    // The name as asked for, without a channel suffix. The answer may carry the channel, as in
    // "Record.[1]", or the plain name "Record"; both are taken for channel 1.
    const char* name;
    // Counts from 0, with -1 for the whole device. It changes what the answer must hold:
    // Simplify.Encode asked with -1 needs a list, while Record for channel 1 takes a single
    // record.
    int channel;
    // Hex texts are judged by their value and not by their length: 0x000000001 is 1 and passes,
    // 0x100000001 needs 33 bits and is refused, although its low 32 bits are also 1. Storage sizes
    // and file lengths must fit a signed 32-bit number, so 0xFFFFF000, which would be -4096, and
    // 0xFFFFFFFF, which would be -1, are refused. A text starting with "-0x" reads as 0 for a
    // file's length, since atoi stops at the x, but is refused for a run time or an address.
    std::string body;
    int want;
    // How many channels a per-channel list must reach. With 2, a list of one entry gives
    // EE_NO_VALUES; with 0 the number is unknown and the same list passes. NetWork.NetDHCP passes
    // with one entry because its list does not go by channel.
    int channels = 2;
    // An empty file list is refused on the first page with EE_NO_VALUES, and is a plain end of the
    // list on a later one.
    bool firstPage = true;
};

// The wanted codes fall into three groups. EE_BAD_REPLY is for an answer that can't be taken as
// one: broken JSON, a list at the top, no usable "Ret". EE_NO_VALUES is for a well-formed answer
// whose member is absent, null or empty, or whose list is short of the channels. EE_BAD_VALUES is
// for a member that is there with a value of the wrong kind or range. NaN is no JSON and falls in
// the first group, while 1e999 is valid JSON that overflows to infinity and falls in the third.
TEST(ReplyRule, EveryAnswerByRequestAndName) {
    // The run time 0x00001D66 is 7526, which two later rows send as a plain number and as decimal
    // text. UpdataType is empty and the record still passes: an empty text inside it does not make
    // the record empty.
    const std::string sys = "{\"VideoInChannel\":2,\"DigChannel\":0,\"SerialNo\":\"0123456789abcdef\","
                            "\"DeviceRunTime\":\"0x00001D66\",\"BuildTime\":\"2020-01-01 00:00:00\",\"UpdataType\":\"\"}";
    // The gateway rows compare address and gateway under the mask. The mask 0x00FFFFFF keeps the
    // three low bytes: 0x0A01A8C0 gives 0x0001A8C0, the gateway 0x0102A8C0 gives 0x0002A8C0 and
    // lies outside. 0xFF01A8C0 is inside, but the byte the mask leaves free is all ones, the
    // broadcast address. The mask 0x000000FF keeps only C0, which 0xFE0A0AC0 shares, so it passes.
    // 0x78563412 has ones and zeros mixed and is no mask. A mask of 0xFFFFFFFF leaves no other
    // host in the subnet, so its gateway may lie anywhere, and a gateway of 0 counts as not set.
    const Case cases[] = {
        // Configuration reads: the record of the name, present and not empty.
        {"a record", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"OverWrite\":\"OverWrite\",\"AutoLogout\":0}"), 0},
        {"an unknown name's record", ERequest::ConfigRead, "Test.Fine", -1, Read("Test.Fine", "{\"Enable\":true}"), 0},
        {"an unknown name's number", ERequest::ConfigRead, "Test.Fine", -1, Read("Test.Fine", "-5"), 0},
        {"no member", ERequest::ConfigRead, "General.General", -1, "{\"Name\":\"General.General\",\"Ret\":100}", EE_NO_VALUES},
        {"another name's member", ERequest::ConfigRead, "General.General", -1, Read("General.Location", "{\"TimeZone\":3}"), EE_NO_VALUES},
        {"null", ERequest::ConfigRead, "General.General", -1, Read("General.General", "null"), EE_NO_VALUES},
        {"empty object", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{}"), EE_NO_VALUES},
        {"empty list", ERequest::ConfigRead, "Test.Fine", -1, Read("Test.Fine", "[]"), EE_NO_VALUES},
        {"empty text", ERequest::ConfigRead, "Test.Fine", -1, Read("Test.Fine", "\"\""), EE_NO_VALUES},
        {"not JSON", ERequest::ConfigRead, "General.General", -1, "{\"Name\":\"General.General\",\"Ret\":100,\"General.Gen", EE_BAD_REPLY},
        {"NaN", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"AutoLogout\":NaN}"), EE_BAD_REPLY},
        {"no Ret", ERequest::ConfigRead, "General.General", -1, "{\"Name\":\"General.General\",\"General.General\":{\"LocalNo\":0}}", EE_BAD_REPLY},
        {"a negative Ret", ERequest::ConfigRead, "Test.Fine", -1, "{\"Ret\":-100,\"Test.Fine\":1}", EE_BAD_REPLY},
        {"Ret as text", ERequest::ConfigRead, "Test.Fine", -1, "{\"Ret\":\"100\",\"Test.Fine\":1}", 0},
        {"a list, not an object", ERequest::ConfigRead, "General.General", -1, "[100]", EE_BAD_REPLY},
        {"infinity anywhere", ERequest::ConfigRead, "Test.Fine", -1, Read("Test.Fine", "{\"A\":[1,1e999]}"), EE_BAD_VALUES},
        {"a member of the wrong kind", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"MachineName\":7}"), EE_BAD_VALUES},
        // Numbers in every form devices write them: a JSON number, its decimal text, "0x" text.
        {"a number as its decimal text", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"AutoLogout\":\"0\"}"), 0},
        {"a number as its 0x text", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"0x0000000A\"}"), 0},
        // Spellings the readers take are read: judged by what was read, never by how it was spelled.
        {"a number's text with a tail (read as 12)", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"12abc\"}"), 0},
        {"a number's text after a blank", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\" 12\"}"), 0},
        {"0x and no digit", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"0x\"}"), EE_BAD_VALUES},
        {"0x and nine digits, a small number", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"0x000000001\"}"), 0},
        {"0x and nine digits beyond 32 bits", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"0x100000001\"}"), EE_BAD_VALUES},
        {"a negative decimal text", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"-1\"}"), EE_BAD_VALUES},
        {"a fraction's text (read as 1)", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":\"1.5\"}"), 0},
        {"ext record ability as 0x text", ERequest::ConfigRead, "SupportExtRecord", -1, Read("SupportExtRecord", "{\"AbilityPram\":\"0x00000001\"}"), 0},
        {"ext record ability as decimal text", ERequest::ConfigRead, "SupportExtRecord", -1, Read("SupportExtRecord", "{\"AbilityPram\":\"2\"}"), 0},
        {"encoder budgets as 0x texts", ERequest::ConfigRead, "EncodeCapability", -1,
         Read("EncodeCapability", "{\"MaxEncodePower\":\"0x00032000\",\"MaxEncodePowerPerChannel\":[\"0x00019000\",\"0x00019000\"],\"ChannelMaxSetSync\":\"0\"}"), 0},
        {"encoder budgets as decimal texts", ERequest::ConfigRead, "EncodeCapability", -1,
         Read("EncodeCapability", "{\"MaxEncodePower\":\"204800\",\"MaxEncodePowerPerChannel\":[\"102400\",\"102400\"],\"MaxBitrate\":\"16384\"}"), 0},
        {"an encoder budget negative as text", ERequest::ConfigRead, "EncodeCapability", -1,
         Read("EncodeCapability", "{\"MaxEncodePowerPerChannel\":[\"-5\",\"1\"]}"), EE_BAD_VALUES},
        {"ports as texts", ERequest::ConfigRead, "NetWork.NetCommon", -1, Read("NetWork.NetCommon", "{\"TCPPort\":\"34567\",\"HttpPort\":\"0x00000050\"}"), 0},
        {"a port's 0x text out of range", ERequest::ConfigRead, "NetWork.NetCommon", -1, Read("NetWork.NetCommon", "{\"TCPPort\":\"0x00010000\"}"), EE_BAD_VALUES},
        {"a switch as 0x text", ERequest::ConfigRead, "Detect.MotionDetect", 0, Read("Detect.MotionDetect.[0]", "{\"Enable\":\"0x00000001\"}"), 0},
        {"pre-record as 0x text above the form", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":\"0x0000001F\"}"), EE_BAD_VALUES},
        // "Ret" as the network layer reads it.
        {"Ret after a blank", ERequest::ConfigRead, "Test.Fine", -1, "{\"Ret\":\" 100\",\"Test.Fine\":1}", 0},
        {"Ret as 0x text (no Ret)", ERequest::ConfigRead, "Test.Fine", -1, "{\"Ret\":\"0x64\",\"Test.Fine\":1}", EE_BAD_REPLY},
        {"Ret in other letters", ERequest::ConfigRead, "Test.Fine", -1, "{\"RET\":100,\"Test.Fine\":1}", 0},
        {"Ret with a sign", ERequest::ConfigRead, "Test.Fine", -1, "{\"Ret\":\"+100\",\"Test.Fine\":1}", 0},
        {"a negative number", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"LocalNo\":-1000}"), EE_BAD_VALUES},
        {"a known member null", ERequest::ConfigRead, "General.General", -1, Read("General.General", "{\"OverWrite\":null}"), EE_BAD_VALUES},
        // The session's own record.
        {"SystemInfo", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", sys), 0},
        {"SystemInfo, channels as text", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"VideoInChannel\":\"2\"}"), 0},
        {"SystemInfo, channels as 0x text", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"VideoInChannel\":\"0x00000002\"}"), 0},
        {"SystemInfo, channels as 0x text out of range", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"VideoInChannel\":\"0x00001388\"}"), EE_BAD_VALUES},
        {"SystemInfo, run time as a number", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"DeviceRunTime\":7526}"), 0},
        {"SystemInfo, run time as decimal text", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"DeviceRunTime\":\"7526\"}"), 0},
        {"SystemInfo, channels out of range", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"VideoInChannel\":5000}"), EE_BAD_VALUES},
        {"SystemInfo, run time negative", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"DeviceRunTime\":\"-0x00001D66\"}"), EE_BAD_VALUES},
        {"SystemInfo, fraction (its integer value)", ERequest::ConfigRead, "SystemInfo", -1, Read("SystemInfo", "{\"VideoInChannel\":1.5}"), 0},
        // Per-channel configurations: one channel's member, or the device's list reaching every channel.
        {"a channel's record", ERequest::ConfigRead, "Record", 1, Read("Record.[1]", kRecord), 0},
        {"a channel's record under the plain name", ERequest::ConfigRead, "Record", 1, Read("Record", kRecord), 0},
        {"the list of every channel", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[" + kEncode + "," + kEncode + "]"), 0},
        {"a list short of the channels", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[" + kEncode + "]"), EE_NO_VALUES},
        {"a list as long as channels not known", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[" + kEncode + "]"), 0, 0},
        {"a channel's read, the list short of it", ERequest::ConfigRead, "Simplify.Encode", 1, Read("Simplify.Encode", "[" + kEncode + "]"), EE_NO_VALUES},
        {"a list with an empty channel", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[" + kEncode + ",{}]"), EE_NO_VALUES},
        {"a list with a null channel", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[" + kEncode + ",null]"), EE_NO_VALUES},
        {"the whole device's answer not a list", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", kEncode), EE_BAD_VALUES},
        {"a list of per-interface entries is no channel list", ERequest::ConfigRead, "NetWork.NetDHCP", -1, Read("NetWork.NetDHCP", "[{\"Enable\":true,\"Interface\":\"eth0\"}]"), 0},
        {"channel titles, an empty one", ERequest::ConfigRead, "ChannelTitle", -1, Read("ChannelTitle", "[\"CAM1\",\"\"]"), 0},
        {"channel titles short of the channels", ERequest::ConfigRead, "ChannelTitle", -1, Read("ChannelTitle", "[\"CAM1\"]"), EE_NO_VALUES},
        {"a channel title that is no text", ERequest::ConfigRead, "ChannelTitle", -1, Read("ChannelTitle", "[\"CAM1\",2]"), EE_BAD_VALUES},
        {"channel titles, not a list", ERequest::ConfigRead, "ChannelTitle", -1, Read("ChannelTitle", "\"CAM1\""), EE_BAD_VALUES},
        // Numbers the screens show, in what their forms hold.
        {"pre-record negative", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":-1004}"), EE_BAD_VALUES},
        {"pre-record above the form", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":31}"), EE_BAD_VALUES},
        {"pre-record as decimal text (read so)", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":\"5\"}"), 0},
        {"pre-record as hex text (read so)", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":\"0x5\"}"), 0},
        {"pre-record as other text", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PreRecord\":\"five\"}"), EE_BAD_VALUES},
        {"file length negative", ERequest::ConfigRead, "ExtRecord", 0, Read("ExtRecord.[0]", "{\"PacketLength\":-1060}"), EE_BAD_VALUES},
        {"file length zero", ERequest::ConfigRead, "Record", 0, Read("Record.[0]", "{\"PacketLength\":0}"), EE_BAD_VALUES},
        {"frame rate negative", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[{\"MainFormat\":{\"Video\":{\"FPS\":-1025}}},{\"MainFormat\":{}}]"), EE_BAD_VALUES},
        {"quality beyond the seven", ERequest::ConfigRead, "Simplify.Encode", -1, Read("Simplify.Encode", "[{\"ExtraFormat\":{\"Video\":{\"Quality\":7}}},{\"MainFormat\":{}}]"), EE_BAD_VALUES},
        {"an address", ERequest::ConfigRead, "NetWork.NetCommon", -1, Read("NetWork.NetCommon", "{\"HostIP\":\"0x0100007F\",\"TCPPort\":34567}"), 0},
        {"an address negative", ERequest::ConfigRead, "NetWork.NetCommon", -1, Read("NetWork.NetCommon", "{\"HostIP\":\"-0x0100007F\"}"), EE_BAD_VALUES},
        {"an address as a number", ERequest::ConfigRead, "NetWork.NetDNS", -1, Read("NetWork.NetDNS", "{\"Address\":16777343}"), EE_BAD_VALUES},
        {"an address too long", ERequest::ConfigRead, "NetWork.Wifi", -1, Read("NetWork.Wifi", "{\"GateWay\":\"0x1000000000\"}"), EE_BAD_VALUES},
        {"a port out of range", ERequest::ConfigRead, "NetWork.NetCommon", -1, Read("NetWork.NetCommon", "{\"TCPPort\":70000}"), EE_BAD_VALUES},
        // Address, mask and gateway together (the first dotted part in the lowest byte).
        {"192.168.1.10/24 via 192.168.1.1", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0x0101A8C0\"}"), 0},
        {"a mask that is no mask", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x78563412\",\"GateWay\":\"0x0101A8C0\"}"), EE_BAD_VALUES},
        {"the broadcast address as gateway", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0xFFFFFFFF\"}"), EE_BAD_VALUES},
        {"the subnet's broadcast address as gateway", ERequest::ConfigRead, "NetWork.Wifi", -1,
         Read("NetWork.Wifi", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0xFF01A8C0\"}"), EE_BAD_VALUES},
        {"a gateway outside the subnet", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0x0102A8C0\"}"), EE_BAD_VALUES},
        {"the device itself as gateway", ERequest::ConfigRead, "NetWork.Wifi", -1,
         Read("NetWork.Wifi", "{\"HostIP\":\"0x0100007F\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0x0100007F\"}"), 0},
        {"no address, mask or gateway set", ERequest::ConfigRead, "NetWork.Wifi", -1,
         Read("NetWork.Wifi", "{\"HostIP\":\"0x00000000\",\"Submask\":\"0x00000000\",\"GateWay\":\"0x00000000\"}"), 0},
        {"no gateway", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x00FFFFFF\",\"GateWay\":\"0x00000000\"}"), 0},
        {"a host route's gateway anywhere", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0xFFFFFFFF\",\"GateWay\":\"0x0101000A\"}"), 0},
        {"a whole-range mask", ERequest::ConfigRead, "NetWork.NetCommon", -1,
         Read("NetWork.NetCommon", "{\"HostIP\":\"0x0A01A8C0\",\"Submask\":\"0x000000FF\",\"GateWay\":\"0xFE0A0AC0\"}"), 0},
        {"storage sizes", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"PartNumber\":1,\"Partition\":[{\"TotalSpace\":\"0x00004000\",\"RemainSpace\":4096}]}]"), 0},
        {"storage free space as large as the disk", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"Partition\":[{\"TotalSpace\":\"4096\",\"RemainSpace\":\"0x00001000\"}]}]"), 0},
        {"storage free space above the disk", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"Partition\":[{\"TotalSpace\":0,\"RemainSpace\":\"0x7FFFFFFF\"}]}]"), EE_BAD_VALUES},
        {"storage, one partition of two above its disk", ERequest::ConfigRead, "StorageInfo", -1,
         Read("StorageInfo", "[{\"Partition\":[{\"TotalSpace\":100,\"RemainSpace\":10},{\"TotalSpace\":100,\"RemainSpace\":101}]}]"), EE_BAD_VALUES},
        {"storage size negative as hex", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"Partition\":[{\"TotalSpace\":\"0xFFFFF000\"}]}]"), EE_BAD_VALUES},
        {"storage size negative", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"Partition\":[{\"RemainSpace\":-4096}]}]"), EE_BAD_VALUES},
        {"a partition that is no record", ERequest::ConfigRead, "StorageInfo", -1, Read("StorageInfo", "[{\"Partition\":[5]}]"), EE_BAD_VALUES},
        {"image flags as hex or numbers", ERequest::ConfigRead, "Camera.Param", 0, Read("Camera.Param.[0]", "{\"PictureFlip\":\"0x00000001\",\"PictureMirror\":1,\"ElecLevel\":50}"), 0},
        {"an image flag as a word", ERequest::ConfigRead, "Camera.Param", 0, Read("Camera.Param.[0]", "{\"PictureFlip\":\"on\"}"), EE_BAD_VALUES},
        {"alarm switch as text", ERequest::ConfigRead, "Detect.MotionDetect", 0, Read("Detect.MotionDetect.[0]", "{\"Enable\":\"true\"}"), EE_BAD_VALUES},
        {"alarm switch as number", ERequest::ConfigRead, "Detect.MotionDetect", 0, Read("Detect.MotionDetect.[0]", "{\"Enable\":1}"), 0},
        // Writes and PTZ: the device's "Ret" and nothing else.
        {"write taken", ERequest::ConfigWrite, "General.General", -1, "{\"Name\":\"General.General\",\"Ret\":100}", 0},
        {"write answered with text", ERequest::ConfigWrite, "General.General", -1, "ERROR 500", EE_BAD_REPLY},
        {"write answered with {}", ERequest::ConfigWrite, "General.General", -1, "{}", EE_BAD_REPLY},
        {"write, Ret null", ERequest::ConfigWrite, "General.General", -1, "{\"Ret\":null}", EE_BAD_REPLY},
        {"write, Ret a list", ERequest::ConfigWrite, "General.General", -1, "{\"Ret\":[]}", EE_BAD_REPLY},
        {"write, Ret true", ERequest::ConfigWrite, "General.General", -1, "{\"Ret\":true}", EE_BAD_REPLY},
        // A device command's answer: JSON with its "Ret", or bytes that are no JSON (a picture).
        {"command taken", ERequest::Command, "OPConsumerProCmd", -1, "{\"Name\":\"OPConsumerProCmd\",\"Ret\":\"100\"}", 0},
        {"command answered with a picture", ERequest::Command, "OPCompressPic", -1, "\xFF\xD8\xFF\xE0JFIF", 0},
        {"command answered with a list", ERequest::Command, "OPConsumerProCmd", -1, "[100]", EE_BAD_REPLY},
        {"command answered without Ret", ERequest::Command, "OPConsumerProCmd", -1, "{\"Name\":\"OPConsumerProCmd\"}", EE_BAD_REPLY},
        {"PTZ taken", ERequest::Ptz, "", -1, "{\"Name\":\"OPPTZControl\",\"Ret\":100}", 0},
        {"PTZ, Ret empty text", ERequest::Ptz, "", -1, "{\"Name\":\"OPPTZControl\",\"Ret\":\"\"}", EE_BAD_REPLY},
        {"PTZ, Ret negative", ERequest::Ptz, "", -1, "{\"Name\":\"OPPTZControl\",\"Ret\":-100}", EE_BAD_REPLY},
        // The file list: no member is a day without files; anything else a list of files.
        {"files", ERequest::FileQuery, "", -1, Files("[" + kFile + "," + kFile + "]"), 0},
        {"no files (no member)", ERequest::FileQuery, "", -1, "{\"Name\":\"OPFileQuery\",\"Ret\":100}", 0},
        {"file list not JSON", ERequest::FileQuery, "", -1, "<html>busy</html>", EE_BAD_REPLY},
        {"file list null", ERequest::FileQuery, "", -1, Files("null"), EE_NO_VALUES},
        {"file list {}", ERequest::FileQuery, "", -1, Files("{}"), EE_NO_VALUES},
        {"file list \"\"", ERequest::FileQuery, "", -1, Files("\"\""), EE_NO_VALUES},
        {"file list [] first", ERequest::FileQuery, "", -1, Files("[]"), EE_NO_VALUES},
        {"file list [] after files", ERequest::FileQuery, "", -1, Files("[]"), 0, 2, false},
        {"file list a text", ERequest::FileQuery, "", -1, Files("\"files\""), EE_BAD_VALUES},
        {"a file without its name", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileName", "") + "]"), EE_NO_VALUES},
        {"a file without its length", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "") + "]"), 0},
        {"a file's name null", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileName", "null") + "]"), EE_NO_VALUES},
        {"a file {}", ERequest::FileQuery, "", -1, Files("[{}]"), EE_NO_VALUES},
        {"a file's length a number", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "42") + "]"), 0},
        {"a file's length a decimal text", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "\"42\"") + "]"), 0},
        {"a file's length a word", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "\"big\"") + "]"), EE_BAD_VALUES},
        {"a file's length negative", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "\"-42\"") + "]"), EE_BAD_VALUES},
        {"a file's length -0x..., atoi's 0", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "\"-0x0000002A\"") + "]"), 0},
        {"a file's length beyond 32 bits signed", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "\"0xFFFFFFFF\"") + "]"), EE_BAD_VALUES},
        {"a file's time no date", ERequest::FileQuery, "", -1, Files("[" + FileWith("BeginTime", "\"2024-13-40 10:00:00\"") + "]"), EE_BAD_VALUES},
        {"a day the month has not", ERequest::FileQuery, "", -1, Files("[" + FileWith("BeginTime", "\"2026-02-31 24:00:60\"") + "]"), EE_BAD_VALUES},
        {"29 February of a common year", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "\"2023-02-29 10:00:04\"") + "]"), EE_BAD_VALUES},
        {"a file ending before it begins", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "\"2024-05-01 09:59:59\"") + "]"), EE_BAD_VALUES},
        {"hour 24", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "\"2024-05-01 24:00:00\"") + "]"), EE_BAD_VALUES},
        {"a time with a tail (not read)", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "\"2024-05-01 10:00:04Z\"") + "]"), 0},
        {"a time with a zone (not read)", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "\"2024-05-01 10:00:04+08:00\"") + "]"), 0},
        {"one file of three with no date: the others listed", ERequest::FileQuery, "", -1,
         Files("[" + kFile + "," + FileWith("BeginTime", "\"2026-02-31 24:00:60\"") + "," + kFile + "]"), 0},
        {"a file's time a number", ERequest::FileQuery, "", -1, Files("[" + FileWith("EndTime", "1714557604") + "]"), EE_BAD_VALUES},
        {"a file's length NaN", ERequest::FileQuery, "", -1, Files("[" + FileWith("FileLength", "NaN") + "]"), EE_BAD_REPLY},
    };
    for (const Case& c : cases) {
        ReplyRule::SAsked a;
        a.request = c.request;
        a.name = c.name;
        a.channel = c.channel;
        a.channels = c.channels;
        a.firstPage = c.firstPage;
        std::string body = c.body;
        // Counts the terminating zero in the size passed below, so the rule has to accept one zero
        // byte after the JSON. Without this line the zero would still be there, but outside the
        // size.
        body.push_back('\0');
        EXPECT_EQ(ReplyRule::Check(a, body.data(), body.size()), c.want) << c.what << ": " << c.body;
    }
}

// The minute map is binary: at least the head and the first channel's block, at most the
// block the answer is copied into, and no text in its place.
TEST(ReplyRule, MinuteMapIsAMapOrNothing) {
    ReplyRule::SAsked a;
    a.request = ERequest::MinuteMap;
    // The shortest map that passes: 4 bytes of head and 724 for one channel, 728 in all. The row
    // cut to 100 bytes lies below that, and a block of kMinuteMapBlockSize bytes is the longest
    // that passes.
    std::string map(4 + 724, '\0');
    map[0] = 1;
    map[8] = 0x11;
    // The 800 letters make this JSON longer than 728 bytes, so it is not too short for a map and
    // its content has to give it away.
    const std::string json = Read("OPFileQuery", "\"" + std::string(800, 'A') + "\"");
    // The last row keeps the map's bytes but for the first, which becomes a brace, 0x7B or 123. It
    // must still pass, so a leading brace is no proof of a JSON answer; what follows it has to
    // count. The row with nothing has a size of 0 and is refused, not taken as a day without
    // recordings.
    struct {
        const char* what;
        std::string body;
        int want;
    } cases[] = {
        {"a map", map, 0},
        {"a map of every channel", std::string(kMinuteMapBlockSize, '\x01'), 0},
        {"nothing", "", EE_BAD_REPLY},
        {"cut short", map.substr(0, 100), EE_BAD_REPLY},
        {"longer than any", std::string(kMinuteMapBlockSize + 1, '\0'), EE_BAD_REPLY},
        {"a JSON answer as long as a map", json, EE_BAD_REPLY},
        {"a map whose count reads as a brace", std::string("{") + map.substr(1), 0},
    };
    // Here the size is the body's own, without a terminating zero: one more byte would push the
    // full block past its limit.
    for (const auto& c : cases)
        EXPECT_EQ(ReplyRule::Check(a, c.body.data(), c.body.size()), c.want) << c.what;
}

// The network layer's result comes first: refusals keep the device's code; an unknown "Ret" is
// a refusal unless no device would send it.
TEST(ReplyRule, VerdictKeepsTheNetworkLayersCodes) {
    ReplyRule::SAsked a;
    a.request = ERequest::ConfigWrite;
    // With a result of 0 the body goes through the rule, as ok does. With -1 the body's "Ret"
    // decides, 999 being taken as a refusal and -7 as no proper reply.
    const std::string ok = "{\"Ret\":100}", unknown = "{\"Ret\":999}", negative = "{\"Ret\":-7}";
    EXPECT_EQ(ReplyRule::Verdict(a, 0, ok.c_str(), ok.size()), 0);
    // For this result and the two after it the number alone settles the verdict, so a null body of
    // size 0 has to be allowed.
    EXPECT_EQ(ReplyRule::Verdict(a, 17, nullptr, 0), -11301);  // "Ret" 106
    EXPECT_EQ(ReplyRule::Verdict(a, 1, nullptr, 0), -10005);   // no answer in time
    EXPECT_EQ(ReplyRule::Verdict(a, MNetSDK::NET_RESULT_MALFORMED, nullptr, 0), EE_BAD_REPLY);
    // The refusal comes out as -100000; the 999 itself is not passed on.
    EXPECT_EQ(ReplyRule::Verdict(a, -1, unknown.c_str(), unknown.size()), -100000);
    EXPECT_EQ(ReplyRule::Verdict(a, -1, negative.c_str(), negative.size()), EE_BAD_REPLY);
}

// The paging of the file list ends with the rule's error, never with a day of nothing, and
// keeps the files of the pages before a bad one.
TEST(ReplyRule, FileSearchEndsWithTheRulesError) {
    // Zeroed apart from the times, which span the whole day kFile lies on. kFile ends at 10:00:04,
    // well before 23:59:59, so a page holding just that file leaves the search asking for more.
    H264_DVR_FINDINFO f{};
    f.startTime = SDVRTime6{2024, 5, 1, 0, 0, 0};
    f.endTime = SDVRTime6{2024, 5, 1, 23, 59, 59};
    {
        RecordSearch::CFileSearch s(f, 64);
        // True means that the search is over, not that it succeeded; how it ended is in Error().
        EXPECT_TRUE(s.OnAnswer(0, "<html>", 6));
        EXPECT_EQ(s.Error(), EE_BAD_REPLY);
        EXPECT_TRUE(s.Files().empty());
    }
    {
        RecordSearch::CFileSearch s(f, 64);
        // null is refused even after a good page, where an empty list would be a normal end. The
        // search stops with the error and still has the one file of the first page, so an error
        // does not mean that Files() is empty.
        const std::string first = Files("[" + kFile + "]"), second = Files("null");
        EXPECT_FALSE(s.OnAnswer(0, first.c_str(), first.size()));
        EXPECT_TRUE(s.OnAnswer(0, second.c_str(), second.size()));
        EXPECT_EQ(s.Error(), EE_NO_VALUES);
        EXPECT_EQ(s.Files().size(), 1u);
    }
    {
        // An entry whose times are no dates is left out; its neighbours are listed.
        RecordSearch::CFileSearch s(f, 64);
        // The three entries are good, no date, good. The last has its own end time, 10:00:09, so
        // that Files()[1] can be recognised as the page's third entry and not as a copy of the
        // first.
        const std::string page = Files("[" + kFile + "," + FileWith("BeginTime", "\"2026-02-31 24:00:60\"") + "," +
                                       FileWith("EndTime", "\"2024-05-01 10:00:09\"") + "]");
        s.OnAnswer(0, page.c_str(), page.size());
        EXPECT_EQ(s.Error(), 0);
        ASSERT_EQ(s.Files().size(), 2u);
        EXPECT_EQ(s.Files()[1].stEndTime.second, 9);
        EXPECT_EQ(s.Files()[0].size, 42);
        EXPECT_EQ(s.Skipped(), 1) << "how many were left out is kept";
    }
    {
        // Every entry left out counts, also past the last one taken; a page of nothing readable
        // is the rule's error, not a day of nothing.
        RecordSearch::CFileSearch s(f, 1);
        const std::string bad = FileWith("BeginTime", "\"2026-02-31 24:00:60\"");
        // With a maximum of 1, the two entries before the good one must not use up the place: they
        // go into Skipped() and the third entry is taken.
        const std::string page = Files("[" + bad + "," + bad + "," + kFile + "]");
        s.OnAnswer(0, page.c_str(), page.size());
        EXPECT_EQ(s.Skipped(), 2);
        EXPECT_EQ(s.Files().size(), 1u);
        RecordSearch::CFileSearch t(f, 64);
        // One dateless entry among good ones costs only itself, but with nothing else on the page
        // the search ends in EE_BAD_VALUES, so a caller can tell an unreadable day from an empty
        // one.
        const std::string onlyBad = Files("[" + bad + "]");
        EXPECT_TRUE(t.OnAnswer(0, onlyBad.c_str(), onlyBad.size()));
        EXPECT_EQ(t.Error(), EE_BAD_VALUES);
        EXPECT_TRUE(t.Files().empty());
    }
    {
        RecordSearch::CFileSearch s(f, 64);
        // Without the OPFileQuery member the answer says that the day has no files, so the search
        // ends at once with no error. With the member null or empty, the same first page would be
        // an error.
        const std::string none = "{\"Name\":\"OPFileQuery\",\"Ret\":100}";
        EXPECT_TRUE(s.OnAnswer(0, none.c_str(), none.size()));
        EXPECT_EQ(s.Error(), 0) << "a day without recordings";
    }
}

// Every spelling of a number devices use, crossed with every kind of place the rule reads
// numbers at (read by the SDK, by the screens, by both; a single value, a list's entries, a
// switch): read when every reader of the place reads a number from it and holds it whole;
// refused otherwise, the words naming the member. "" says nothing to any reader: refused.
TEST(ReplyRule, SpellingsAtEveryPlace) {
    // A place where a number is read. The test puts every spelling into it, asks for the record by
    // name and channel, and checks the words of a refusal. A new row therefore needs a form that
    // holds 12, 0 and 1, the values that accepted spellings give.
    struct Place {
        const char* what;
        const char* name;
        int channel;
        const char* member;  // the answer's member
        const char* value;   // the record, with $ for the value
        // A path: members are joined with a slash, list entries follow their member as [0]. The
        // ".[0]" of "Record.[0]" belongs to the member's own name and is no list index.
        const char* words;   // the member as the words name it
        // A set of bits. A spelling passes only if every reader in the set can read the number, so
        // a place with kBoth is the strictest.
        unsigned readers;
        bool aSwitch = false;  // any number is on or off, a negative one too
    };
    // The rows keep the other rules out of the way. Simplify.Encode is a per-channel list and two
    // channels are asked for, so a second entry with an empty MainFormat is there to reach the
    // second one; without it the list would be short and end in EE_NO_VALUES. The budget's list
    // passes with a single entry, as it is not measured against the channels.
    const Place places[] = {
        {"General's AutoLogout (SDK)", "General.General", -1, "General.General", "{\"AutoLogout\":$}", "General.General/AutoLogout", ReplyRule::kSdk},
        {"the TCP port (SDK)", "NetWork.NetCommon", -1, "NetWork.NetCommon", "{\"TCPPort\":$}", "NetWork.NetCommon/TCPPort", ReplyRule::kSdk},
        {"pre-record (screens)", "Record", 0, "Record.[0]", "{\"PreRecord\":$}", "Record.[0]/PreRecord", ReplyRule::kScreens},
        {"a partition's size (screens, in lists)", "StorageInfo", -1, "StorageInfo", "[{\"Partition\":[{\"TotalSpace\":$}]}]",
         "StorageInfo[0]/Partition[0]/TotalSpace", ReplyRule::kScreens},
        {"frame rate of a channel's list (screens)", "Simplify.Encode", -1, "Simplify.Encode",
         "[{\"MainFormat\":{\"Video\":{\"FPS\":$}}},{\"MainFormat\":{}}]", "Simplify.Encode[0]/MainFormat/Video/FPS", ReplyRule::kScreens},
        {"an encoder budget, a list's entry (screens)", "EncodeCapability", -1, "EncodeCapability",
         "{\"MaxEncodePowerPerChannel\":[$]}", "EncodeCapability/MaxEncodePowerPerChannel[0]", ReplyRule::kScreens},
        {"channels (SDK and screens)", "SystemInfo", -1, "SystemInfo", "{\"VideoInChannel\":$}", "SystemInfo/VideoInChannel", ReplyRule::kBoth},
        {"an alarm's switch (screens)", "Detect.MotionDetect", 0, "Detect.MotionDetect.[0]", "{\"Enable\":$}", "Detect.MotionDetect.[0]/Enable",
         ReplyRule::kScreens, true},
    };
    struct Spelling {
        const char* what;
        const char* json;
        unsigned takenBy;  // the readers that read a number from it, held whole and in range
    };
    // There is no set for the screens alone: no spelling in the table is read by them and not by
    // the SDK.
    const unsigned all = ReplyRule::kBoth, sdk = ReplyRule::kSdk, none = 0;
    // 0x10000000C has 12 in its low 32 bits, so a reader that dropped the rest would see a good
    // value; the rule must refuse it. 99999999999 needs more than 32 bits as well. "  0x0C" goes
    // through atoi, which skips the blanks and stops at the x with 0. "0X0C" passes everywhere
    // although the screens get 0 from it: what counts is that each reader reads a number, not that
    // they agree on it. Tails and fractions are cut, so "12ab" and 12.5 give 12.
    const Spelling spellings[] = {
        {"a JSON number", "12", all},       {"its decimal text", "\"12\"", all},  {"a sign", "\"+12\"", all},
        {"a blank before", "\" 12\"", all}, {"a blank after", "\"12 \"", all},    {"a tail", "\"12ab\"", all},
        {"0x", "\"0x0C\"", all},            {"0X (0 on the screens)", "\"0X0C\"", all}, {"a fraction", "12.5", all},
        {"a fraction's text", "\"12.5\"", all}, {"true", "true", all},          {"false", "false", all},
        {"the word true", "\"true\"", sdk}, {"0x after blanks (atoi's 0)", "\"  0x0C\"", sdk},
        {"empty", "\"\"", none},            {"a word", "\"twelve\"", none},       {"0x alone", "\"0x\"", none},
        {"null", "null", none},             {"a list", "[12]", none},             {"an object", "{\"v\":12}", none},
        {"negative", "\"-12\"", none},      {"beyond 32 bits", "\"0x10000000C\"", none},
        {"saturated on the screens", "\"99999999999\"", none},
    };
    for (const Place& p : places) {
        for (const Spelling& sp : spellings) {
            SCOPED_TRACE(std::string(p.what) + ", " + sp.what);
            std::string value = p.value;
            // Replaces one $, the first. A value without any makes find return npos and replace
            // throw, which fails the test.
            value.replace(value.find('$'), 1, sp.json);
            std::string body = Read(p.member, value);
            ReplyRule::SAsked a;
            a.request = ERequest::ConfigRead;
            a.name = p.name;
            a.channel = p.channel;
            a.channels = 2;
            std::string why;
            // The size counts the zero that ends c_str(). why starts empty for each pair, so what
            // is found in it afterwards belongs to this answer.
            const int got = ReplyRule::Check(a, body.c_str(), body.size() + 1, &why);
            // Take the quoted "true", read by kSdk: at AutoLogout, a place of the SDK, the masked
            // set equals kSdk and the value passes; at VideoInChannel, read by both, the mask
            // leaves only kSdk and it is refused; at PreRecord, read by the screens, nothing is
            // left and it is refused too. The second half lets "-12" pass at a switch, where it
            // just means on. It finds the spelling by its what text, so renaming the "negative"
            // row would make that pair fail.
            const bool read = (sp.takenBy & p.readers) == p.readers || (p.aSwitch && std::string(sp.what) == "negative");
            if (read) {
                EXPECT_EQ(got, 0) << body << "\n" << why;
                EXPECT_EQ(why, "");
            } else {
                // Null and empty text give EE_BAD_VALUES here and not EE_NO_VALUES, because the
                // record around the value is not empty.
                EXPECT_EQ(got, EE_BAD_VALUES) << body;
                // rfind from position 0 tests the beginning only: the path and the colon are
                // fixed, the reason after them is free.
                EXPECT_EQ(why.rfind(std::string(p.words) + ": ", 0), 0u) << why;
            }
        }
    }
}

// A member given twice in one record: the readers would take different copies (the field model
// the first, others the last), so no copy is taken; the words name it. Also in other letters
// (the field model finds members with letter case ignored), and where both copies agree.
TEST(ReplyRule, AMemberGivenTwiceIsNoValue) {
    struct Case {
        const char* what;
        std::string body;
        const char* words;
    };
    // A double is reported ahead of a bad value: the first row also holds 9999 for PreRecord, yet
    // the words speak of the double. In the second row a good last copy does not rescue the
    // answer. Doubles are found at the top of the answer, in the record and inside a list's entry,
    // with the path down to them. For PreRecord beside prerecord the words use the spelling that
    // came first.
    const Case cases[] = {
        {"the record twice", "{\"Name\":\"Record.[0]\",\"Ret\":100,\"Record.[0]\":{\"PreRecord\":4},\"Record.[0]\":{\"PreRecord\":9999,\"PacketLength\":\"+7\"}}",
         "Record.[0]: given twice"},
        {"the record twice, the good one last", "{\"Name\":\"Record.[0]\",\"Ret\":100,\"Record.[0]\":{\"PreRecord\":9999},\"Record.[0]\":{\"PreRecord\":4}}",
         "Record.[0]: given twice"},
        {"a value twice", Read("Record.[0]", "{\"PreRecord\":4,\"PacketLength\":60,\"PreRecord\":5}"), "Record.[0]/PreRecord: given twice"},
        {"twice in other letters", Read("Record.[0]", "{\"PreRecord\":4,\"prerecord\":5}"), "Record.[0]/PreRecord: given twice"},
        {"twice, the same", Read("Record.[0]", "{\"PreRecord\":4,\"PreRecord\":4}"), "Record.[0]/PreRecord: given twice"},
        {"twice inside a list", Read("Record.[0]", "{\"TimeSection\":[{\"a\":1,\"a\":2}]}"), "Record.[0]/TimeSection[0]/a: given twice"},
        {"Ret twice", "{\"Name\":\"Record.[0]\",\"Ret\":100,\"Ret\":106,\"Record.[0]\":{\"PreRecord\":4}}", "Ret: given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReplyRule::SAsked a;
        a.request = ERequest::ConfigRead;
        a.name = "Record";
        a.channel = 0;
        std::string why;
        // The code is the same as for a number out of range; only the words tell the two apart.
        EXPECT_EQ(ReplyRule::Check(a, c.body.c_str(), c.body.size() + 1, &why), EE_BAD_VALUES);
        EXPECT_EQ(why, c.words);
    }
    // A command's answer too (the peripherals read their list from one).
    ReplyRule::SAsked cmd;
    cmd.request = ERequest::Command;
    cmd.name = "OPConsumerProCmd";
    // Both copies say 100, which as a single "Ret" would be a success, and the answer is still
    // refused. The call leaves out the words, as that argument is optional.
    const std::string twice = "{\"Name\":\"OPConsumerProCmd\",\"Ret\":100,\"Ret\":100}";
    EXPECT_EQ(ReplyRule::Check(cmd, twice.c_str(), twice.size() + 1), EE_BAD_VALUES);
}

} // namespace
