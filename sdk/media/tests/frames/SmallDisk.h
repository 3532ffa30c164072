#pragma once
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
    // Fills the disk with one more file until at most leave bytes are free (0: until a write
    // fails). Returns whether it got there.
    bool FillUp(size_t leave = 0) const {
        std::FILE* f = std::fopen((path + "/filler" + std::to_string(m_fillers++)).c_str(), "wb");
        if (!f) return false;
        std::vector<char> block(4096, 'x');
        bool ok = true;
        for (;;) {
            struct statvfs st;
            if (leave > 0 && ::statvfs(path.c_str(), &st) == 0 &&
                (uint64_t)st.f_bavail * st.f_frsize <= leave + block.size())
                break;
            if (std::fwrite(block.data(), 1, block.size(), f) != block.size() || std::fflush(f) != 0) {
                ok = leave == 0;
                break;
            }
        }
        std::fclose(f);
        return ok;
    }

private:
    mutable int m_fillers = 0;
};

} // namespace mediatest
