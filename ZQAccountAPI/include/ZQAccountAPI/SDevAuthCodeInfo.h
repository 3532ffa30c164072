#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace ZQAccountAPI {

// Cloud services a device needs an authorisation code for.
enum EAuthType {
    AUTH_DSS = 1,  // cloud media playback
    AUTH_PMS = 2,  // alarm push
    AUTH_ALC = 3,  // stored only
    AUTH_CSS = 4,  // cloud storage
    AUTH_TPS = 5,  // transport relay
    AUTH_P2P = 6,  // stored only
    AUTH_RPS = 7,  // relay proxy
};

// One device's codes: seven NUL-terminated texts of 64 bytes, slot of type t at (t-1)*64.
struct SDevAuthCodeInfo {
    char dss[64];
    char pms[64];
    char alc[64];
    char css[64];
    char tps[64];
    char p2p[64];
    char rps[64];
};
static_assert(sizeof(SDevAuthCodeInfo) == 448, "record layout");

// The slot a type reads: types 1 to 4 and 7 their own, every other number the tps slot.
char* AuthSlot(SDevAuthCodeInfo& info, int type);
const char* AuthSlot(const SDevAuthCodeInfo& info, int type);
// Type of a service name of a grant list: css 4, tps 5, alc 3, pms 2, dss 1, rps 7, other 5.
int AuthTypeOfName(const char* name);
// Name of a type for a grant ("dss", "pms", "alc", "css", "tps", "rps"); null for 6 and others.
const char* AuthTypeName(int type);
// Type a grant list stands for: one name its own type, several names (comma-separated) 5.
int AuthTypeOfList(const char* list);
// A code counts only when it is longer than 6 characters.
bool AuthCodePresent(const char* code);

// Map from a device id text to an owned copy of a fixed-size block.
template <class T>
class MapStrData {
public:
    MapStrData() {}
    virtual ~MapStrData() {}
    void Set(const char* key, const T& block) { m_map[key ? key : ""] = block; }
    const T* Find(const char* key) const {
        auto it = m_map.find(key ? key : "");
        return it == m_map.end() ? nullptr : &it->second;
    }
    void Remove(const char* key) { m_map.erase(key ? key : ""); }
    void Clear() { m_map.clear(); }
    size_t Size() const { return m_map.size(); }

private:
    std::map<std::string, T> m_map;
};

}  // namespace ZQAccountAPI
