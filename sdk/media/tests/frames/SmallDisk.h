#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mediatest {

// The test process gets a mount namespace of its own before any thread starts (unshare
// refuses a process with threads), so the small disks below never show outside it.
inline const bool g_privateMounts = [] {
    if (unshare(CLONE_NEWNS) != 0) return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// A tmpfs of a few pages: writes to it meet a full disk (ENOSPC) as on a real device.
// ok is false without a private mount namespace (not root): callers skip.
struct SmallDisk {
    std::string path;
    bool ok = false;
    explicit SmallDisk(size_t bytes) {
        char tmpl[] = "/tmp/xmedia_disk_XXXXXX";
        if (!g_privateMounts || !mkdtemp(tmpl)) return;
        path = tmpl;
        const std::string opts = "size=" + std::to_string(bytes) + ",mode=0700";
        ok = mount("tmpfs", path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    }
    ~SmallDisk() {
        if (ok) umount2(path.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

} // namespace mediatest
