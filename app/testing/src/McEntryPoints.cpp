// The alarm-push entry points of the double. Records are kept byte for byte (hex) so tests
// can check layouts; the queue end each request goes to is recorded as its last argument.
// The init record's password is never recorded (the client does not keep it either).
#include <cstring>
#include <string>
#include "CApiDoubleImpl.h"
#include "ZQAccountAPI/MCApi.h"

using capidouble::impl::A;
using capidouble::impl::Hex;
using capidouble::impl::Rec;

namespace {
std::string Field(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }
}  // namespace

extern "C" {

int MC_Init(int hUser, const SMCInitInfo* info, int seq) {
    if (!info) return Rec(__func__, 0, hUser, seq, -1, {A(hUser), "(null)"});
    return Rec(__func__, 6011, hUser, seq, 0,
               {A(hUser), Field(info->userName, sizeof info->userName), info->pwd[0] ? "***" : "",
                Field(info->token, sizeof info->token), A(info->lan), A(info->appTypeId),
                Field(info->szAppType, sizeof info->szAppType)});
}
int MC_LinkDev(int hUser, const char* devId, const char* user, const char* pwd, int seq, const char* devName,
               const char* voice) {
    if (!devId) return Rec(__func__, 0, hUser, seq, -1, {A(hUser), A(devId)});
    return Rec(__func__, 6000, hUser, seq, 0,
               {A(hUser), A(devId), A(user), pwd && *pwd ? "***" : A(pwd), A(devName), A(voice)});
}
int MC_UnlinkDev(int hUser, const char* devId, int seq) {
    if (!devId) return Rec(__func__, 0, hUser, seq, -1, {A(hUser), A(devId)});
    return Rec(__func__, 6001, hUser, seq, 0, {A(hUser), A(devId)});
}
int MC_SearchAlarmInfo(int hUser, const SMCSearchAlarmInfo* info, int seq) {
    if (!info) return Rec(__func__, 0, hUser, seq, -1, {A(hUser), "(null)", "front"});
    return Rec(__func__, 6003, hUser, seq, 0, {A(hUser), Hex(info, (int)sizeof *info), "front"});
}
int MC_SearchAlarmPic(int hUser, const char* path, const SMCAlarmPicInfo* info, int seq) {
    if (!path) return Rec(__func__, 0, hUser, seq, -1, {A(hUser), A(path), Hex(info, info ? (int)sizeof *info : 0), "back"});
    return Rec(__func__, 6004, hUser, seq, 0,
               {A(hUser), A(path), Hex(info, info ? (int)sizeof *info : 0), "back"});
}

}  // extern "C"
