// The SDK's result codes in words. Codes come from the device session's result map, the
// network helpers and the players; each row keeps its text key so that a client with its own
// language tables can look the words up there instead.
#include "TeskSDK/TeskErrorText.h"
#include <cstdio>
#include <cstring>

namespace {

// Turns a numeric result code into a text key or into English or Chinese words by scanning one
// constant table. Find does the lookup for both TESK_ErrorText and TESK_ErrorKey, which hand out
// pointers to string literals, so callers must neither free nor change them. TESK_ErrorDescribe
// builds on TESK_ErrorText, writes into the caller's buffer and supplies words when the table has
// none. Nothing here is modified at run time, so the calls need no order.
struct Row {
    // Negative in every row, so 0 or a positive count finds no row.
    int code;
    const char* key;
    const char* en;
    const char* zh;
};

// Keep codes unique: Find stops at the first match, so a second row with the same code would never
// be reached. Rows are filled by position, and swapped English and Chinese texts would still
// compile.
const Row kRows[] = {
    {-10005, "EE_TIMEOUT", "no answer in time", "超时无应答"},
    {-11300, "EE_NO_RIGHT", "no permission", "没有权限"},
    {-11301, "EE_PASSWORD_WRONG", "wrong password", "密码错误"},
    {-11302, "EE_USER_UNKNOWN", "unknown user", "用户不存在"},
    {-11303, "EE_USER_LOCKED", "user locked", "用户已被锁定"},
    {-11307, "EE_CONNECT_FAILED", "cannot connect to the device", "无法连接设备"},
    {-11317, "EE_LOGIN_ENCODING", "the device refuses the login encoding", "设备不接受登录加密方式"},
    {-90000, "EE_REQUEST_DROPPED", "request dropped", "请求已取消"},
    {-90001, "EE_NO_FRAME", "the recording holds no picture: it was stopped before the first key frame", "录像中没有画面：在第一个关键帧之前就停止了"},
    {-99961, "EE_PASSWORD_TOO_LONG", "the device's password is longer than the 16 bytes a device login carries; no login was sent", "设备的密码超过设备登录可容纳的16字节，未发送登录"},
    {-99962, "EE_USER_TOO_LONG", "the device's user name is longer than the 16 bytes a device login carries; no login was sent", "设备的用户名超过设备登录可容纳的16字节，未发送登录"},
    {-99963, "EE_NAME_TOO_LONG", "the name asked for is longer than a device request carries (63 characters); nothing was sent", "请求的配置名称超过设备请求可容纳的长度（63个字符），未发送"},
    {-99964, "EE_BAD_VALUES", "the device answered with values that cannot be right", "设备的应答中有不可能的配置值"},
    {-99965, "EE_NO_VALUES", "the device answered without the values asked", "设备的应答中没有所请求的配置"},
    {-99966, "EE_CLOUD_REFUSED", "the cloud refused the device's video: its key was changed on the cloud", "云端拒绝了设备的视频：设备的密钥已在云端更改"},
    {-99970, "EE_SEARCH_PORT_BUSY", "the LAN search cannot run: another program uses its port (UDP 34569). Close that program and search again.", "无法搜索局域网设备：其他程序占用了搜索端口（UDP 34569）。请关闭该程序后重新搜索。"},
    {-99971, "EE_NO_RELAY_AGENT", "the relay connection cannot be used: its local agent cannot run (another program holds its port). The device is reached without it where possible.", "无法使用中转连接：本地中转代理无法运行（其端口被其他程序占用）。将尽可能不经中转连接设备。"},
    {-99972, "EE_NO_SPACE", "no space left on the disk", "磁盘空间不足"},
    {-99973, "EE_STORE_DAMAGED", "a saved file was damaged; what could be read was kept", "保存的文件已损坏，可读部分已保留"},
    {-99974, "EE_BAD_REPLY", "the device's reply could not be read", "无法读取设备的应答"},
    {-99985, "EE_NO_DATA", "no data", "没有数据"},
    {-99987, "EE_SEND_FAILED", "sending failed", "发送失败"},
    {-99988, "EE_RECV_FAILED", "receiving failed", "接收失败"},
    {-99993, "EE_NET_FAILED", "connection failed", "连接失败"},
    {-99995, "EE_DOWNLOAD_FAILED", "the download could not start", "下载无法开始"},
    {-99996, "EE_FILE_OPEN", "the file cannot be written", "无法写入文件"},
    {-99999, "EE_PARAM_ERROR", "invalid argument", "参数错误"},
    {-100000, "EE_FAILED", "request failed", "请求失败"},
    {-201121, "EMC_NO_PMS_CODE", "the device has no alarm push code: its alarm messages cannot be read", "设备没有报警推送授权码，无法读取报警消息"},
    {-215121, "EE_NO_CLOUD_STREAM", "no cloud stream of this channel", "该通道没有云端码流"},
    {-221201, "EMC_AUTHCODE_REFUSED", "the alarm server refused the device's push code", "报警服务器拒绝了设备的推送授权码"},
    // A request that reached a network device not (yet, or no longer) logged in.
    {-400008, "Device_not_online", "the device is offline", "设备不在线"},
    {-400009, "EE_NOT_SUPPORTED", "not supported by the device", "设备不支持"},
    {-400017, "EE_NO_PICTURE", "no picture from the device", "设备未返回图片"},
};

const Row* Find(int code) {
    for (const Row& r : kRows)
        if (r.code == code) return &r;
    return nullptr;
}

// Compares two bytes only, so "zh", "zh-CN" and "zh_TW" match while "ZH" and "" do not. Null is
// tested first because strncmp must not receive it.
bool Chinese(const char* language) { return language && std::strncmp(language, "zh", 2) == 0; }

} // namespace

extern "C" {

// An unlisted code stays null rather than getting a stock phrase; TESK_ErrorDescribe relies on
// that to choose its fallback.
const char* TESK_ErrorText(int code, const char* language) {
    const Row* r = Find(code);
    if (!r) return nullptr;
    return Chinese(language) ? r->zh : r->en;
}

const char* TESK_ErrorKey(int code) {
    const Row* r = Find(code);
    return r ? r->key : nullptr;
}

const char* TESK_ErrorDescribe(int code, const char* language, char* buf, int size) {
    // Must come before the cast to size_t below, where a negative size would become a huge limit.
    if (!buf || size <= 0) return buf;
    const char* text = TESK_ErrorText(code, language);
    if (!text) text = Chinese(language) ? "未知错误" : "unknown error";
    // The size counts the closing NUL: -10005 in English gives "no answer in time (-10005)", but a
    // size of 10 leaves just "no answer", without the code.
    std::snprintf(buf, (size_t)size, "%s (%d)", text, code);
    return buf;
}

} // extern "C"
