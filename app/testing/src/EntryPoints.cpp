// The entry points of the double: same symbols as the SDK's C API. Each records its
// arguments and returns at once; answers come only from scripts (see CApiDouble.h).
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include "CApiDoubleImpl.h"
#include "TeskSDK/TeskSDK.h"
#include "ZQAccountAPI/CMApi.h"
#include "ZQAccountAPI/MCApi.h"

using capidouble::impl::A;
using capidouble::impl::Hex;
using capidouble::impl::Rec;

namespace {

// Handles the opening entry points hand out: non-zero, distinct, never a live SDK handle.
std::atomic<int> g_nextHandle{0x7f000001};

// The double's own text table, read from the same "key=value" files the SDK reads.
std::mutex g_textMu;
// Guarded by g_textMu. TESK_TS hands out pointers into these strings, so a returned text lasts
// until the next LoadTexts clears the table.
std::map<std::string, std::string> g_texts;

// Turns backslash pairs into single characters: the four characters a, backslash, t, b become
// three, with a tab in the middle. A backslash before a character other than n, t or r just drops
// out, and one at the very end of the value has no partner and is kept.
std::string Unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            // Stepping i past the escaped character keeps it from being read again: two
            // backslashes followed by n give one backslash and the letter n, not a line break.
            char n = v[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Returns 1 when the file could be opened, even if it held no texts, and 0 for a null path or a
// file that does not open. The old table is cleared first in each case, so a failed load leaves no
// texts from the previous language behind.
int LoadTexts(const char* path) {
    std::lock_guard<std::mutex> g(g_textMu);
    g_texts.clear();
    if (!path) return 0;
    std::ifstream in(path);
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        // Files with Windows line ends leave a carriage return after getline; without this it
        // would end up at the end of each text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The first equals sign splits the line, so a value may hold more of them: "url=a=b" gives
        // the key "url" and the value "a=b". Lines without one are skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        // Only the value is unescaped; the key is stored exactly as written, spaces included. When
        // a key appears twice, the later line wins.
        g_texts[line.substr(0, eq)] = Unescape(line.substr(eq + 1));
    }
    return 1;
}

// Devmac is a fixed-size field that may be filled to its last byte without a closing zero, so the
// length is bounded by the field instead of trusting a terminator.
std::string RecordId(const SDBDeviceInfo* d) {
    if (!d) return "(null)";
    return std::string(d->Devmac, strnlen(d->Devmac, sizeof d->Devmac));
}

// Shared by the calls that open something. It draws a fresh handle and passes it to Rec as the
// call's result, so the first opening gets 0x7f000001 and the next 0x7f000002. The increment is
// atomic, so openings from several threads get different numbers.
int Opened(const char* name, int receiver, int seq, std::vector<std::string> args, int answerId) {
    int h = g_nextHandle++;
    return Rec(name, answerId, receiver, seq, h, std::move(args));
}

}  // namespace

extern "C" {

// ---- start, stop, attributes, texts ----
int Tesk_LogInit(int receiver, const char* logServer, int logPort, const char* logFile, int flags) {
    // Rec takes the name, answer number, receiver, sequence number, result and arguments, in that
    // order. Here the receiver goes in among the arguments while the record's own answer, receiver
    // and sequence fields stay 0.
    return Rec(__func__, 0, 0, 0, 0, {A(receiver), A(logServer), A(logPort), A(logFile), A(flags)});
}
// Records seven arguments whether or not init is given: reserved is 0, the three init fields are 1
// to 3, and loginMode, server and port are 4 to 6.
int TESK_Init(const void* reserved, const SInitParam* init, int loginMode, const char* server, int port) {
    std::vector<std::string> a{A(reserved)};
    if (init) {
        a.push_back(A(init->appType));
        a.push_back(std::string(init->source, strnlen(init->source, sizeof init->source)));
        a.push_back(std::string(init->language, strnlen(init->language, sizeof init->language)));
    } else {
        // Three placeholders stand in for the three fields of a null init, so loginMode stays at
        // index 4 and tests can use fixed positions.
        a.insert(a.end(), {"(null)", "(null)", "(null)"});
    }
    a.insert(a.end(), {A(loginMode), A(server), A(port)});
    return Rec(__func__, 0, 0, 0, 0, a);
}
void TESK_UnInit(int flags) { Rec(__func__, 0, 0, 0, 0, {A(flags)}); }
int TESK_InitNetSDK(int option) { return Rec(__func__, 0, 0, 0, 0, {A(option)}); }
int TESK_UnInitNetSDK() { return Rec(__func__, 0, 0, 0, 0, {}); }
int TESK_CrashLog(const char* report) { return Rec(__func__, 0, 0, 0, 0, {A(report)}); }
// LoadTexts runs while Rec's arguments are being evaluated, so the new table is in place before
// the call is recorded. Its 1 or 0 is passed on as the result.
int TESK_InitLanguage(const char* path) { return Rec(__func__, 0, 0, 0, LoadTexts(path), {A(path)}); }
// A key that is not in the table falls back to dflt, and without dflt to the key pointer itself,
// so a missing translation shows up on screen as its key. The result is therefore either the
// caller's own pointer or one into g_texts, and the caller must not free it.
const char* TESK_TS(const char* key, const char* dflt) {
    // Not recorded: screens look texts up all the time.
    if (!key) return dflt ? dflt : "";
    std::lock_guard<std::mutex> g(g_textMu);
    auto it = g_texts.find(key);
    if (it != g_texts.end()) return it->second.c_str();
    return dflt ? dflt : key;
}
// The id comes from IOS_RegisterReceiver, and the double then files the object under that same id.
// The dynamic_cast yields null for an object that is not an ITeskSDKReceiver, and that null is
// handed to AddReceiver. An id of 0 or less is not filed, but the call is still recorded with it.
int TESK_RegisterReceiver(IUIObject* obj) {
    int id = IOS_RegisterReceiver(obj, TESK_RESULT_SELECTOR);
    if (id > 0) capidouble::impl::AddReceiver(id, dynamic_cast<ITeskSDKReceiver*>(obj));
    return Rec(__func__, 0, 0, 0, id, {A(id)});
}
// Undoes registration in reverse order: the double drops its own entry first, while the id is
// still registered, and then the id itself is given up.
void TESK_UnRegisterReceiver(int receiver) {
    capidouble::impl::RemoveReceiver(receiver);
    IOS_UnRegisterReceiver(receiver);
    Rec(__func__, 0, 0, 0, 0, {A(receiver)});
}
int TESK_GetIntAttr(int handle, int attr) { return Rec(__func__, 0, 0, 0, 0, {A(handle), A(attr)}); }
int TESK_SetIntAttr(int handle, int attr, int value) {
    return Rec(__func__, 0, 0, 0, 0, {A(handle), A(attr), A(value)});
}
int TESK_SetTeskIntAttr(int attr, int value) { return Rec(__func__, 0, 0, 0, 0, {A(attr), A(value)}); }
int TESK_SetTeskStrAttr(int attr, const char* text) { return Rec(__func__, 0, 0, 0, 0, {A(attr), A(text)}); }
int TESK_SysInitServer(const char* serverList, int port) {
    return Rec(__func__, 0, 0, 0, 0, {A(serverList), A(port)});
}
int TESK_SysInitLocalServer(const char* path) { return Rec(__func__, 0, 0, 0, 0, {A(path)}); }
int TESK_SysInitAPServer(const char* path) { return Rec(__func__, 0, 0, 0, 0, {A(path)}); }
// The callbacks and their context pointer are unnamed because they are neither stored nor called
// here; a test can see that the call was made, but not with what.
void TESK_SetSecretKeeper(TESK_SecretKeep, TESK_SecretOpen, TESK_SecretForget, void*) { Rec(__func__, 0, 0, 0, 0, {}); }

// ---- account and system ----
#define XS_ACCOUNT(fn, id, ...) return Rec(#fn, id, receiver, seq, 0, {A(receiver), __VA_ARGS__})
// XS_ACCOUNT picks up the parameters receiver and seq by name and contains the return, so a
// function using it must name them exactly so. The first macro argument becomes the recorded name
// and must match the function. The receiver is recorded as argument 0, which puts user at 1 and
// pwd at 2; seq goes into the record's own field, not among the arguments.
int TESK_SysLoginGetDevList(int receiver, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysLoginGetDevList, 5000, A(user), A(pwd));
}
int TESK_SysRegisterUser(int receiver, const char* user, const char* pwd, const char* email, int seq) {
    XS_ACCOUNT(TESK_SysRegisterUser, 5001, A(user), A(pwd), A(email));
}
int TESK_SysModifyPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq) {
    XS_ACCOUNT(TESK_SysModifyPwd, 5003, A(user), A(oldPwd), A(newPwd));
}
// The device appears twice: its id as readable text at index 1, and the whole struct as hex at
// index 4 for checks on layout. With a null dev the hex length is 0; sizeof does not evaluate its
// operand, so nothing is read through the pointer.
int TESK_SysAdd_Device(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysAdd_Device, 5004, RecordId(dev), A(user), A(pwd), Hex(dev, dev ? (int)sizeof *dev : 0));
}
int TESK_SysChangeDevInfo(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysChangeDevInfo, 5005, RecordId(dev), A(user), A(pwd), Hex(dev, dev ? (int)sizeof *dev : 0));
}
int TESK_SysDeleteDev(int receiver, const char* devId, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysDeleteDev, 5006, A(devId), A(user), A(pwd));
}
// The ids are recorded as the one string the caller passed, not split into single devices.
int TESK_SysGetDevState(int receiver, const char* devIds, int seq) { XS_ACCOUNT(TESK_SysGetDevState, 5009, A(devIds)); }
int TESK_SysSendPhoneCode(int receiver, const char* user, const char* phone, int seq) {
    XS_ACCOUNT(TESK_SysSendPhoneCode, 5010, A(user), A(phone));
}
int TESK_SysUserRegisterByPhone(int receiver, const char* user, const char* pwd, const char* code, const char* phone,
                                int seq) {
    XS_ACCOUNT(TESK_SysUserRegisterByPhone, 5011, A(user), A(pwd), A(code), A(phone));
}
int TESK_SysEditPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq) {
    XS_ACCOUNT(TESK_SysEditPwd, 5013, A(user), A(oldPwd), A(newPwd));
}
int TESK_SysForgetPwd(int receiver, const char* phone, int seq) { XS_ACCOUNT(TESK_SysForgetPwd, 5014, A(phone)); }
int TESK_SysResetPwdCheck(int receiver, const char* phone, const char* code, int seq) {
    XS_ACCOUNT(TESK_SysResetPwdCheck, 5015, A(phone), A(code));
}
int TESK_SysResetPwd(int receiver, const char* phone, const char* newPwd, int seq) {
    XS_ACCOUNT(TESK_SysResetPwd, 5016, A(phone), A(newPwd));
}
// Shares answer number 5016 with TESK_SysResetPwd, so a handler chosen by number sees both calls.
// The recorded name tells them apart, and so does the extra code at index 3.
int TESK_SysResetPwdByCode(int receiver, const char* phone, const char* newPwd, const char* code, int seq) {
    XS_ACCOUNT(TESK_SysResetPwdByCode, 5016, A(phone), A(newPwd), A(code));
}
int TESK_SysSendEmailCode(int receiver, const char* email, int seq) { XS_ACCOUNT(TESK_SysSendEmailCode, 5041, A(email)); }
int TESK_SysRegisterByEmail(int receiver, const char* user, const char* pwd, const char* email, const char* code,
                            int seq) {
    XS_ACCOUNT(TESK_SysRegisterByEmail, 5042, A(user), A(pwd), A(email), A(code));
}
int TESK_SysSendEmailForCode(int receiver, const char* email, int seq) {
    XS_ACCOUNT(TESK_SysSendEmailForCode, 5043, A(email));
}
int TESK_SysCheckCodeForEmail(int receiver, const char* email, const char* code, int seq) {
    XS_ACCOUNT(TESK_SysCheckCodeForEmail, 5044, A(email), A(code));
}
int TESK_SysPswChangeByEmail(int receiver, const char* email, const char* newPwd, int seq) {
    XS_ACCOUNT(TESK_SysPswChangeByEmail, 5045, A(email), A(newPwd));
}
// Uses answer number 5045 just as TESK_SysPswChangeByEmail does; the difference is in the recorded
// name and the code at index 3.
int TESK_SysPswChangeByEmailCode(int receiver, const char* email, const char* newPwd, const char* code, int seq) {
    XS_ACCOUNT(TESK_SysPswChangeByEmailCode, 5045, A(email), A(newPwd), A(code));
}
int TESK_SysCheckUserName(int receiver, const char* user, int seq) { XS_ACCOUNT(TESK_SysCheckUserName, 5046, A(user)); }
int TESK_SysGetUserInfo(int receiver, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysGetUserInfo, 5049, A(user), A(pwd));
}
// Mind the order: the phone comes before user and pwd here and is argument 1, while
// TESK_SysBindingPhone takes it after them, as argument 3.
int TESK_SysSendBindingPhoneCode(int receiver, const char* phone, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysSendBindingPhoneCode, 5050, A(phone), A(user), A(pwd));
}
int TESK_SysBindingPhone(int receiver, const char* user, const char* pwd, const char* phone, const char* code,
                         int seq) {
    XS_ACCOUNT(TESK_SysBindingPhone, 5051, A(user), A(pwd), A(phone), A(code));
}
// The email is argument 1 here but argument 3 in TESK_SysBindingEmail, the same swap as in the
// phone pair.
int TESK_SysSendBindingEmailCode(int receiver, const char* email, const char* user, const char* pwd, int seq) {
    XS_ACCOUNT(TESK_SysSendBindingEmailCode, 5054, A(email), A(user), A(pwd));
}
int TESK_SysBindingEmail(int receiver, const char* user, const char* pwd, const char* email, const char* code,
                         int seq) {
    XS_ACCOUNT(TESK_SysBindingEmail, 5055, A(user), A(pwd), A(email), A(code));
}
int TESK_SysRegisterUserExtend(int receiver, const char* user, const char* pwd, const char* source,
                               const char* country, const char* city, int seq) {
    XS_ACCOUNT(TESK_SysRegisterUserExtend, 5058, A(user), A(pwd), A(source), A(country), A(city));
}
int TESK_SysLocalLogin(int receiver, const char* path, int seq) { XS_ACCOUNT(TESK_SysLocalLogin, 5060, A(path)); }
int TESK_SysWXLogin(int receiver, const char* code, int seq) { XS_ACCOUNT(TESK_SysWXLogin, 8504, A(code)); }

// ---- one device ----
#define XS_DEVICE(fn, id, ...) return Rec(#fn, id, receiver, seq, 0, {A(receiver), A(devId), __VA_ARGS__})
// XS_DEVICE works like XS_ACCOUNT but also picks up devId by name and records it as argument 1, so
// a function's own values start at index 2.
int TESK_DevGetChnName(int receiver, const char* devId, const char* user, const char* pwd, int seq) {
    XS_DEVICE(TESK_DevGetChnName, 5100, A(user), A(pwd));
}
int TESK_DevFindFileByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* query, int maxCount,
                           int timeoutMs, int seq) {
    XS_DEVICE(TESK_DevFindFileByTime, 5101, Hex(query, query ? (int)sizeof *query : 0), A(maxCount), A(timeoutMs));
}
// The query arrives as an untyped pointer, so its size cannot be taken from a type. The record
// reads 88 bytes, and a caller must pass at least that many.
int TESK_DevFindFile(int receiver, const char* devId, const void* query, int timeoutMs, int seq) {
    XS_DEVICE(TESK_DevFindFile, 5102, Hex(query, query ? 88 : 0), A(timeoutMs));
}
int TESK_DevPTZControl(int receiver, const char* devId, int channel, int command, int stop, int speed, int seq) {
    XS_DEVICE(TESK_DevPTZControl, 5105, A(channel), A(command), A(stop), A(speed));
}
// The bytes are turned into hex during the call, so the caller may reuse its buffer afterwards.
// The stated length is recorded separately at index 4: a null data with a length of 40 still shows
// the 40.
int TESK_DevSetConfig(int receiver, const char* devId, int cmdId, const void* data, int length, int channel,
                      int timeoutMs, int seq) {
    XS_DEVICE(TESK_DevSetConfig, 5108, A(cmdId), Hex(data, data ? length : 0), A(length), A(channel), A(timeoutMs));
}
// There is no output buffer in this call; bufSize is recorded as a plain number and nothing is
// allocated for it.
int TESK_DevGetAttr(int receiver, const char* devId, int cmdId, int bufSize, int channel, int timeoutMs, int seq) {
    XS_DEVICE(TESK_DevGetAttr, 5109, A(cmdId), A(bufSize), A(channel), A(timeoutMs));
}
// The pointer goes to A without its length, so the record holds no copy of the bytes, just that a
// block of this length was sent. There is no receiver or seq to record.
int TESK_DevSendTalkData(const char* devId, const void* data, int length) {
    return Rec(__func__, 0, 0, 0, 0, {A(devId), A(data), A(length)});
}
int TESK_DevStartUpgrade(int receiver, const char* devId, int mode, int seq) {
    XS_DEVICE(TESK_DevStartUpgrade, 5119, A(mode));
}
// Has no values beyond devId, so it calls Rec directly, with the same two leading arguments that
// XS_DEVICE would record.
int TESK_DevCheckUpgrade(int receiver, const char* devId, int seq) {
    return Rec(__func__, 5125, receiver, seq, 0, {A(receiver), A(devId)});
}
int TESK_DevGetConfigJson(int receiver, const char* devId, const char* name, int bufSize, int channel, int timeoutMs,
                          int seq) {
    XS_DEVICE(TESK_DevGetConfigJson, 5128, A(name), A(bufSize), A(channel), A(timeoutMs));
}
// Goes straight to DeliveredWords without Rec, so asking for the words of a reply leaves no entry
// among the recorded calls.
const char* TESK_ReplyProblem(const MsgContent* msg) { return capidouble::impl::DeliveredWords(msg); }
// Takes exactly length bytes of json: a length of 3 records the first three characters even if
// more follow. A length of 0 or less gives an empty text; the clamp is needed because a negative
// int cast to size_t would become a huge count. TESK_DevCmdGeneral treats 0 differently.
int TESK_DevSetConfigJson(int receiver, const char* devId, const char* name, const char* json, int length,
                          int channel, int timeoutMs, int seq) {
    XS_DEVICE(TESK_DevSetConfigJson, 5129, A(name), json ? std::string(json, (size_t)(length > 0 ? length : 0)) : "(null)",
              A(length), A(channel), A(timeoutMs));
}
// A negative length is handled like 0, so in both cases body must end in a zero byte. The text is
// argument 6 and the length as passed is argument 7, which lets a test see whether the caller
// counted the text or left that to the call.
int TESK_DevCmdGeneral(int receiver, const char* devId, int cmdId, const char* cmdName, int bufSize, int timeoutMs,
                       const char* body, int length, int channel, int seq) {
    // A length of 0 asks the entry point to take the text up to its end.
    XS_DEVICE(TESK_DevCmdGeneral, 5131, A(cmdId), A(cmdName), A(bufSize), A(timeoutMs),
              body ? (length > 0 ? std::string(body, (size_t)length) : std::string(body)) : "(null)", A(length),
              A(channel));
}

// ---- downloads ----
int TESK_DevDownloadByFile(int receiver, const char* devId, const H264_DVR_FILE_DATA* file, const char* path,
                           int seq) {
    // The result is a handle for TESK_DevStopDownload. Both ways of starting a download use answer
    // number 5116, so the recorded name shows whether a file or a time span was asked for.
    return Opened(__func__, receiver, seq, {A(receiver), A(devId), Hex(file, file ? (int)sizeof *file : 0), A(path)},
                  5116);
}
int TESK_DevDownloadByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* span, const char* path, int seq) {
    return Opened(__func__, receiver, seq, {A(receiver), A(devId), Hex(span, span ? (int)sizeof *span : 0), A(path)},
                  5116);
}
// The handle is recorded as given and not checked against those handed out, so a test compares it
// with the result of the download call itself.
int TESK_DevStopDownload(int hDownload) { return Rec(__func__, 0, 0, 0, 0, {A(hDownload)}); }

// ---- media ----
int TESK_MediaStartRealPlay(int receiver, const char* devId, int channel, int streamType, TESK_VIEW view,
                            int seq) {
    // The view is recorded as a bare pointer and nothing here draws into it. All five calls that
    // open a player use answer number 5501: live, by file, by file from another player, local file
    // and cloud.
    return Opened(__func__, receiver, seq, {A(receiver), A(devId), A(channel), A(streamType), A((const void*)view)},
                  5501);
}
// Though query is not const, it is just read here; the caller's struct comes back unchanged.
int TESK_MediaPlayByFile(int receiver, const char* devId, H264_DVR_FINDINFO* query, TESK_VIEW view, int seq) {
    return Opened(__func__, receiver, seq,
                  {A(receiver), A(devId), Hex(query, query ? (int)sizeof *query : 0), A((const void*)view)}, 5501);
}
int TESK_MediaPlayByFileFrom(int receiver, const char* devId, H264_DVR_FINDINFO* query, TESK_VIEW view, int fromPlayer,
                             int seq) {
    return Opened(__func__, receiver, seq,
                  {A(receiver), A(devId), Hex(query, query ? (int)sizeof *query : 0), A((const void*)view), A(fromPlayer)},
                  5501);
}
// The handle returned here is the one TESK_DevStopTalk expects; it comes from the same counter as
// players and downloads, so the three kinds do not collide.
int TESK_DevStartTalk(int receiver, const char* devId, int seq) {
    return Opened(__func__, receiver, seq, {A(receiver), A(devId)}, 5111);
}
// Works on an existing decoder and so hands out no new handle; the result is 0.
int TESK_MediaCreateDraw(int receiver, int decoder, TESK_VIEW view) {
    return Rec(__func__, 0, 0, 0, 0, {A(receiver), A(decoder), A((const void*)view)});
}
int TESK_MediaStop(int player, int value) { return Rec(__func__, 0, 0, 0, 0, {A(player), A(value)}); }
int TESK_DevStopTalk(int talkPlayer) { return Rec(__func__, 0, 0, 0, 0, {A(talkPlayer)}); }
// Calls on an open player have no receiver parameter, so the record carries seq in its own field,
// with receiver and answer number 0. seq is not repeated among the arguments.
int TESK_MediaSetPlaySpeed(int player, int speed, int seq) { return Rec(__func__, 0, 0, seq, 0, {A(player), A(speed)}); }
int TESK_MediaPause(int player, int pause, int value) { return Rec(__func__, 0, 0, 0, 0, {A(player), A(pause), A(value)}); }
int TESK_MediaStartRecord(int player, const char* path, int seq) { return Rec(__func__, 0, 0, seq, 0, {A(player), A(path)}); }
int TESK_MediaStopRecord(int player, int seq) { return Rec(__func__, 0, 0, seq, 0, {A(player)}); }
int TESK_MediaSnapImage(int player, const char* path, int seq) { return Rec(__func__, 0, 0, seq, 0, {A(player), A(path)}); }
int TESK_MediaSetSound(int player, int volume, int seq) { return Rec(__func__, 0, 0, seq, 0, {A(player), A(volume)}); }
int TESK_MediaRefresh(int player, int value) { return Rec(__func__, 0, 0, 0, 0, {A(player), A(value)}); }
int TESK_MediaSetIntelPlay(int player, const char* eventFilter, int value, int seq) {
    return Rec(__func__, 0, 0, seq, 0, {A(player), A(eventFilter), A(value)});
}
int TESK_MediaSeekToTime(int player, int time, int value, int seq) {
    return Rec(__func__, 0, 0, seq, 0, {A(player), A(time), A(value)});
}
int TESK_MediaGetThumbnail(int player, const char* path, int seq) {
    return Rec(__func__, 0, 0, seq, 0, {A(player), A(path)});
}
// What SetAttr gave the attribute, else nothing to read.
int TESK_GetAttr(int handle, int attr, void* out) {
    // Recorded before out is looked at, so a call with a null out shows up too. The -1 is the
    // result passed for an attribute that has no bytes set.
    const int r = Rec(__func__, 0, 0, 0, -1, {A(handle), A(attr), A(out)});
    std::string bytes;
    if (!out || !capidouble::impl::AttrBytes(attr, &bytes)) return r;
    // Copies as many bytes as were set for the attribute; out carries no size, so the bytes a test
    // sets must match the type the caller reads.
    std::memcpy(out, bytes.data(), bytes.size());
    return 0;
}
// No file is touched: the folder, the age in days and the ending are recorded and nothing is
// deleted.
int TESK_DeleteOldFiles(const char* folder, long days, const char* ending) {
    return Rec(__func__, 0, 0, 0, 0, {A(folder), A(days), A(ending)});
}
// The result is -1 and params is left unwritten, so callers have to look at the result before
// reading it.
int TESK_GetFishParamFromJpeg(const char* path, FisheyeExifParams* params) {
    return Rec(__func__, 0, 0, 0, -1, {A(path), A((const void*)params)});
}
// The file is not opened; the result passed is 0 even for a path that does not exist.
int TESK_MediaFileCheck(const char* path) { return Rec(__func__, 0, 0, 0, 0, {A(path)}); }
int TESK_MediaPlayLocalFile(int receiver, const char* path, TESK_VIEW view, int seq) {
    return Opened(__func__, receiver, seq, {A(receiver), A(path), A((const void*)view)}, 5501);
}
int TESK_MediaPlayCloudRecord(int receiver, const char* devId, int channel, int startTime, TESK_VIEW view,
                              int seq) {
    return Opened(__func__, receiver, seq,
                  {A(receiver), A(devId), A(channel), A(startTime), A((const void*)view)}, 5501);
}
int TESK_CloudMediaDates(int receiver, const char* devId, int channel, int seq) {
    return Rec(__func__, 6201, receiver, seq, 0, {A(receiver), A(devId), A(channel)});
}
int TESK_CloudMediaTimeSect(int receiver, const char* devId, int channel, int streamType, int day, int seq) {
    return Rec(__func__, 6200, receiver, seq, 0, {A(receiver), A(devId), A(channel), A(streamType), A(day)});
}

// ---- the device manager ----
int TESK_DevSearchDevice(int receiver, int timeoutMs, int seq) {
    return Rec(__func__, 5126, receiver, seq, 0, {A(receiver), A(timeoutMs)});
}
// There is no device id yet at this stage, so XS_DEVICE does not fit. The configuration is kept as
// hex over the caller's length, which must not exceed the block.
int TESK_DevSetWiFiCfg(int receiver, const void* cfg, int length, const char* devUser, const char* devPwd, int waitSec,
                       int seq) {
    return Rec(__func__, 5127, receiver, seq, 0,
               {A(receiver), Hex(cfg, cfg ? length : 0), A(length), A(devUser), A(devPwd), A(waitSec)});
}

// ---- helpers that answer at once ----
int TESK_DevGetSearchInfo(const char* serial, void* out244) {
    // The caller's buffer must hold 244 bytes. Clearing it alongside the -1 means a caller that
    // ignores the result reads zeros and not whatever was there before.
    if (out244) std::memset(out244, 0, 244);
    return Rec(__func__, 0, 0, 0, -1, {A(serial)});
}
// Each device is given one channel, whatever the id.
int TESK_GetDevChannelCount(const char* devId) { return Rec(__func__, 0, 0, 0, 1, {A(devId)}); }
int TESK_DevStartAPConfig(int receiver, int generation, const char* ssid, const char* configText, const char* netText,
                          const char* gateway, int encType, int broadcast, const unsigned char* mac, int timeoutMs) {
    // The function has no seq, so the record has the receiver but 0 for answer and sequence
    // number. A non-null mac must point at 6 bytes.
    return Rec(__func__, 0, receiver, 0, 0,
               {A(receiver), A(generation), A(ssid), A(configText), A(netText), A(gateway), A(encType), A(broadcast),
                Hex(mac, mac ? 6 : 0), A(timeoutMs)});
}
int TESK_DevStopAPConfig(int reserved) { return Rec(__func__, 0, 0, 0, 0, {A(reserved)}); }

// ---- alarm push: McEntryPoints.cpp ----

// ---- start-up advertisement ----
void CM_InitDefaultParam(SCMInitParam* p) {
    Rec(__func__, 0, 0, 0, 0, {A((const void*)p)});
    if (!p) return;
    // Clearing the whole struct first also provides the end of the host text: strncpy copies at
    // most one byte less than the field, and the last byte stays 0. The host is the loopback
    // address, so the defaults lead to the test machine itself.
    std::memset(p, 0, sizeof *p);
    std::strncpy(p->host, "127.0.0.1", sizeof p->host - 1);
    p->port = 80;
}
// The text fields are fixed-size, so each is cut at its first zero or at the field's end. A null p
// is recorded as one argument instead of the usual nine, so tests should check argument 0 first.
void CM_Init(const SCMInitParam* p) {
    if (!p) {
        Rec(__func__, 0, 0, 0, 0, {"(null)"});
        return;
    }
    Rec(__func__, 0, 0, 0, 0,
        {std::string(p->host, strnlen(p->host, sizeof p->host)), A(p->port),
         std::string(p->url, strnlen(p->url, sizeof p->url)), A(p->videoAD), A(p->imageAD),
         std::string(p->cacheFolder, strnlen(p->cacheFolder, sizeof p->cacheFolder)), A(p->viewWidth),
         A(p->viewHeight), std::string(p->language, strnlen(p->language, sizeof p->language))});
}
void CM_Update() { Rec(__func__, 0, 0, 0, 0, {}); }
// The thread_local string keeps the text alive after the return. The pointer is good until the
// same thread calls this function again.
const char* CM_GetADImage() {
    static thread_local std::string t;
    Rec(__func__, 0, 0, 0, 0, {});
    t = capidouble::impl::Text("CM_GetADImage", "");
    return t.c_str();
}
// Has its own string, separate from the one in CM_GetADImage, so a caller can hold the image and
// the address at the same time.
const char* CM_GetADUrl() {
    static thread_local std::string t;
    Rec(__func__, 0, 0, 0, 0, {});
    t = capidouble::impl::Text("CM_GetADUrl", "");
    return t.c_str();
}

}  // extern "C"
