// The JSON record file and the stored-password texts as read from disk.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include "device/CJSONDB.h"
#include "device/StoredPwd.h"

// Writes the input to a per-process file, opens it as a record store and reads one device and one
// upgrade record. The inner scope destroys the store before the file is removed. The password
// decoder then gets the same bytes, and the run traps unless its output ends inside the 128-byte
// buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + "device_jsondb_fuzz_" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CJSONDB db(path.c_str());
        SDeviceDB rec;
        db.GetItem("0123456789abcdef", &rec);
        rec.GetBuildTime();
        SUpgradeInfo up;
        db.GetItem("fw", &up);
        up.GetDate();
        db.ToString();
    }
    std::remove(path.c_str());
    std::string text((const char*)data, size);
    char out[128];
    StoredPwdDecode(out, text.c_str());
    if (strnlen(out, sizeof(out)) >= sizeof(out)) __builtin_trap();
    UrlDecode(text.c_str());
    return 0;
}
