/*
 * Takes secrets out of the environment once per name and answers later requests from memory, with
 * one lock around the map.
 */
#include "shell/SecretEnv.h"
#include <cstdlib>
#include "TeskSDK/TeskEnvSecret.h"
#include <map>
#include <mutex>
#include <string>

namespace SecretEnv {

namespace {
const char* const kNames[] = {"TESK_APP_FIRST_PASSWORD", "TESK_DEVICE_PASSWORD"};
std::mutex g_lock;
std::map<std::string, QByteArray>& Taken() {
    static std::map<std::string, QByteArray> m;
    return m;
}
void TakeLocked(const char* name) {
    auto& m = Taken();
    // An unset variable is stored as an empty array, so it also counts as taken.
    if (m.count(name)) return;
    char* v = TESK_TakeEnvSecret(name);
    m[name] = v ? QByteArray(v) : QByteArray();
    TESK_FreeEnvSecret(v);
}
} // namespace

void takeAll() {
    std::lock_guard<std::mutex> g(g_lock);
    for (const char* n : kNames) TakeLocked(n);
}

QByteArray value(const char* name) {
    if (!name) return QByteArray();
    std::lock_guard<std::mutex> g(g_lock);
    // Names outside kNames work too: they are taken on first request.
    TakeLocked(name);
    return Taken()[name];
}

} // namespace SecretEnv
