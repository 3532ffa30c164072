#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace mediatest {

// A fresh folder under the system temp folder, removed with its contents at scope end.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/xmedia_test_XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

} // namespace mediatest
