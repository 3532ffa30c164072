// The local device file (fixed records behind a 56-byte head) as read from disk.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include "device/CLocServer.h"
#include "device/CStructDB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + "device_file_fuzz_" + std::to_string(getpid()) + ".db";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CStructDB db(path.c_str());
        TESKSDK_LIB::CLocServer::OpenDeviceFile(db);
        // Whatever was read must be usable as current records.
        for (const auto& d : db.Records()) {
            if (d->len != 300) __builtin_trap();
            volatile size_t n = strnlen((const char*)d->data, 64);
            (void)n;
        }
        db.Save();
    }
    std::remove(path.c_str());
    std::remove((path + ".unknown").c_str());
    std::remove((path + ".damaged").c_str());
    return 0;
}
