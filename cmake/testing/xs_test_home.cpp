// Tests find this checkout's folders and programs through the links "xs-src" and "xs-bin" in
// the folder they run in (CTest starts them there). Started from another folder, a test moves
// to its own folder, where the links are, before anything else runs.
#include <climits>
#include <string>
#include <unistd.h>

namespace {
struct MoveToTestFolder {
    MoveToTestFolder()
    {
        if (access("xs-src", F_OK) == 0)
            return;
        char path[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return;
        std::string dir(path, static_cast<size_t>(n));
        dir.erase(dir.rfind('/'));
        std::string links = dir + "/xs-src";
        if (access(links.c_str(), F_OK) != 0)
            return;
        // On failure it stays where it is: the test then names the file it could not open.
        if (chdir(dir.c_str()) != 0)
            return;
    }
} moveToTestFolder;
} // namespace
