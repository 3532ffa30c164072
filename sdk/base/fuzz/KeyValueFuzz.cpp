// The key/value loader on any text a settings or cloud file may hold, then the edits and the
// lookups its owners make.
#include <cstddef>
#include <cstdint>
#include <string>
#include "base/CKeyValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    CKeyValue kv;
    kv.ParseText(text.c_str());
    unsigned sum = (unsigned)kv.Count();
    for (const auto& e : kv.Entries()) {
        sum += (unsigned)kv.GetIntValue(e.first.c_str(), 0);
        (void)kv.GetValue(e.first.c_str(), "");
    }
    (void)kv.Has("Host.Web");
    kv.SetValue("added", "value");
    kv.SetValue(text.c_str(), "x");  // refused when the text cannot be a key
    kv.SetIntValue("n", (int)(sum & 0x7fffffff));
    if (!kv.Entries().empty()) kv.Remove(kv.Entries().begin()->first.c_str());
    return 0;
}
