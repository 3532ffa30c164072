// The JSON field model and the tree helpers on texts from devices and servers: a record
// with typed members, a nested record and an array of records is bound to the text, read,
// written in place and printed; path lookups run on the same tree.
#include <cstddef>
#include <cstdint>
#include <string>
#include "base/CXJson.h"
#include "base/JObject.h"

namespace {

struct Channel : JObject {
    Channel() : JObject(nullptr, nullptr) {}
    JStrObj name{this, "ChannelTitle"};
    JIntObj index{this, "Channel"};
    JBoolObj enabled{this, "Enable"};
};

struct Reply : JObject {
    Reply() : JObject(nullptr, nullptr) {}
    JIntObj ret{this, "Ret"};
    JIntHex session{this, "SessionID"};
    JStrObj name{this, "Name"};
    JObject info{this, "SystemInfo"};
    JStrObj serial{&info, "SerialNo"};
    JIntObj channels{&info, "VideoInChannel"};
    JObjArray<Channel> list{this, "ChannelTitle"};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);  // NUL-terminated copy
    Reply r;
    if (r.Parse(text.c_str()) != 0) return 0;
    unsigned sum = (unsigned)r.ret.Value() + (unsigned)r.session.Value() + (unsigned)r.channels.Value() + (unsigned)r.list.Size();
    (void)r.name.Value();
    (void)r.serial.Value();
    for (int i = 0; i < r.list.Size(); i++) {
        Channel* c = r.list.Get(i);
        sum += (unsigned)c->index.Value() + (unsigned)c->enabled.Value();
        (void)c->name.Value();
        c->name.SetValue("renamed");
        c->index.SetValue(i);
    }
    r.ret.SetValue((int)(sum & 0x7fffffff));
    r.session.SetValue(0x1234);
    r.name.SetValue("x\"y\\z");
    (void)r.ToString();
    cJSON* root = r.Node();
    (void)XBASIC::CXJson::GetIntByPath(root, "SystemInfo/VideoInChannel", 0);
    (void)XBASIC::CXJson::GetStrByPath(root, "ChannelTitle/[0]/ChannelTitle", "");
    (void)XBASIC::CXJson::GetStrByPath(root, "a/b/c/d/e/f", "");
    (void)XBASIC::CXJson::Print(root, "");
    return 0;
}
