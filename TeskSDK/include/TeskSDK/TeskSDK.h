#pragma once
#include "TeskSDK/UIBridge.h"
#include "TeskSDK/TeskRecords.h"
#include "TeskSDK/TeskView.h"

struct FisheyeExifParams;

// The SDK's public entry points. Requests take the caller's receiver id first and its
// sequence number last, return 0 when posted (-1 for a dead target) and are answered with
// the same id and sequence through OnTeskSDKResult on the main run loop.

extern "C" {

// ---- start, stop, attributes, texts ----
int Tesk_LogInit(int receiver, const char* logServer, int logPort, const char* logFile, int flags);
int TESK_Init(const void* reserved, const SInitParam* init, int loginMode, const char* server, int port);
void TESK_UnInit(int flags);
int TESK_InitNetSDK(int option);
int TESK_UnInitNetSDK();
int TESK_CrashLog(const char* report);
int TESK_InitLanguage(const char* path);
const char* TESK_TS(const char* key, const char* dflt);
int TESK_RegisterReceiver(IUIObject* obj);
void TESK_UnRegisterReceiver(int receiver);
int TESK_GetIntAttr(int handle, int attr);
int TESK_SetIntAttr(int handle, int attr, int value);
int TESK_SetTeskIntAttr(int attr, int value);
int TESK_SetTeskStrAttr(int attr, const char* text);
int TESK_SysInitServer(const char* serverList, int port);
// The local (access-point) device list from a file: 0, or EE_STORE_DAMAGED when the file was
// damaged (kept as "<path>.damaged"; the records it still held are in the list).
int TESK_SysInitLocalServer(const char* path);
int TESK_SysInitAPServer(const char* path);
// Where the local (access-point) device list keeps its devices' passwords: once a keeper is
// named, the device file holds no password (the record's field is zeroed on disk), each
// password goes to keep (kind "device", id the device id), a record read back gets it from
// open, a deleted device's is forgotten, and passwords an earlier run wrote in the clear move
// to the keeper when the file is opened. Name it before TESK_SysInitLocalServer; the calls
// come on an SDK thread. keep: 0 when kept. open: the length written into out (NUL-terminated,
// at most size bytes), below 0 when none is kept. Null functions: no keeper.
typedef int (*TESK_SecretKeep)(void* ctx, const char* kind, const char* id, const char* secret);
typedef int (*TESK_SecretOpen)(void* ctx, const char* kind, const char* id, char* out, int size);
typedef void (*TESK_SecretForget)(void* ctx, const char* kind, const char* id);
void TESK_SetSecretKeeper(TESK_SecretKeep keep, TESK_SecretOpen open, TESK_SecretForget forget, void* ctx);

// ---- account and system ----
int TESK_SysLoginGetDevList(int receiver, const char* user, const char* pwd, int seq);
int TESK_SysRegisterUser(int receiver, const char* user, const char* pwd, const char* email, int seq);
int TESK_SysModifyPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq);
int TESK_SysAdd_Device(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq);
int TESK_SysChangeDevInfo(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq);
int TESK_SysDeleteDev(int receiver, const char* devId, const char* user, const char* pwd, int seq);
int TESK_SysGetDevState(int receiver, const char* devIds, int seq);
int TESK_SysSendPhoneCode(int receiver, const char* user, const char* phone, int seq);
int TESK_SysUserRegisterByPhone(int receiver, const char* user, const char* pwd, const char* code,
                                const char* phone, int seq);
int TESK_SysEditPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq);
int TESK_SysForgetPwd(int receiver, const char* phone, int seq);
int TESK_SysResetPwdCheck(int receiver, const char* phone, const char* code, int seq);
int TESK_SysResetPwd(int receiver, const char* phone, const char* newPwd, int seq);
// The same with the code the user had checked (5015), so the service can bind the reset to it.
int TESK_SysResetPwdByCode(int receiver, const char* phone, const char* newPwd, const char* code, int seq);
int TESK_SysSendEmailCode(int receiver, const char* email, int seq);
int TESK_SysRegisterByEmail(int receiver, const char* user, const char* pwd, const char* email,
                            const char* code, int seq);
int TESK_SysSendEmailForCode(int receiver, const char* email, int seq);
int TESK_SysCheckCodeForEmail(int receiver, const char* email, const char* code, int seq);
int TESK_SysPswChangeByEmail(int receiver, const char* email, const char* newPwd, int seq);
// The same with the code the user had checked (5044).
int TESK_SysPswChangeByEmailCode(int receiver, const char* email, const char* newPwd, const char* code, int seq);
int TESK_SysCheckUserName(int receiver, const char* user, int seq);
int TESK_SysGetUserInfo(int receiver, const char* user, const char* pwd, int seq);
int TESK_SysSendBindingPhoneCode(int receiver, const char* phone, const char* user, const char* pwd, int seq);
int TESK_SysBindingPhone(int receiver, const char* user, const char* pwd, const char* phone,
                         const char* code, int seq);
int TESK_SysSendBindingEmailCode(int receiver, const char* email, const char* user, const char* pwd, int seq);
int TESK_SysBindingEmail(int receiver, const char* user, const char* pwd, const char* email,
                         const char* code, int seq);
int TESK_SysRegisterUserExtend(int receiver, const char* user, const char* pwd, const char* source,
                               const char* country, const char* city, int seq);
int TESK_SysLocalLogin(int receiver, const char* path, int seq);
int TESK_SysWXLogin(int receiver, const char* code, int seq);

// ---- one device ----
int TESK_DevGetChnName(int receiver, const char* devId, const char* user, const char* pwd, int seq);
int TESK_DevFindFileByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* query, int maxCount,
                           int timeoutMs, int seq);
// query: the 88-byte day-search record of the minute map.
int TESK_DevFindFile(int receiver, const char* devId, const void* query, int timeoutMs, int seq);
int TESK_DevPTZControl(int receiver, const char* devId, int channel, int command, int stop, int speed, int seq);
int TESK_DevSetConfig(int receiver, const char* devId, int cmdId, const void* data, int length, int channel,
                      int timeoutMs, int seq);
int TESK_DevGetAttr(int receiver, const char* devId, int cmdId, int bufSize, int channel, int timeoutMs, int seq);
int TESK_DevSendTalkData(const char* devId, const void* data, int length);
int TESK_DevStartUpgrade(int receiver, const char* devId, int mode, int seq);
int TESK_DevCheckUpgrade(int receiver, const char* devId, int seq);
int TESK_DevGetConfigJson(int receiver, const char* devId, const char* name, int bufSize, int channel,
                          int timeoutMs, int seq);
int TESK_DevSetConfigJson(int receiver, const char* devId, const char* name, const char* json, int length,
                          int channel, int timeoutMs, int seq);
int TESK_DevCmdGeneral(int receiver, const char* devId, int cmdId, const char* cmdName, int bufSize,
                       int timeoutMs, const char* body, int length, int channel, int seq);
// The words of the SDK's reply rule on a configuration read it refused (EE_BAD_VALUES and the
// like): the member it found wrong and why, such as "Record.[0]/PreRecord: out of range" (no
// value of the device's is in them). Null when the answer carries none; valid during the result
// call only, as the record is.
const char* TESK_ReplyProblem(const MsgContent* msg);

// ---- recording downloads (TeskDownload.cpp): the new download object's handle ----
int TESK_DevDownloadByFile(int receiver, const char* devId, const H264_DVR_FILE_DATA* file, const char* path,
                           int seq);
int TESK_DevDownloadByTime(int receiver, const char* devId, const H264_DVR_FINDINFO* span, const char* path,
                           int seq);
// Posts the stop (5530) to a download: 0, or -1 for a handle that is gone.
int TESK_DevStopDownload(int hDownload);

// ---- media (TeskMedia.cpp) ----
// Opening entry points return the new player's handle whatever becomes of the start; the
// player answers the receiver (5501 start, 5516/5517 buffering, 5508 play information once a
// second, ...). view: where pictures are drawn (a view of TeskView.h); null sends them to the
// receiver as 5524.
int TESK_MediaStartRealPlay(int receiver, const char* devId, int channel, int streamType, TESK_VIEW view,
                            int seq);
// Playback of the device's recordings of a time span (query: channel, file type, start and
// end time, stream type; its window field is cleared). 5501 carries "length=..;beginTime=..;
// endTime=..;TotalTimes=.."; seeks with TESK_MediaSeekToTime (5511; -99999 beyond the end).
int TESK_MediaPlayByFile(int receiver, const char* devId, H264_DVR_FINDINFO* query, TESK_VIEW view,
                         int seq);
// The same, going on from the resume plan of fromPlayer (the player it replaces, which the
// caller stops afterwards): it starts at the plan's second when that lies in the span (a seek
// not yet answered included), paused when the plan is (answered with 5503 {2} after 5501), at
// the plan's speed. A fromPlayer that is gone, or not a record player, leaves a plain start.
int TESK_MediaPlayByFileFrom(int receiver, const char* devId, H264_DVR_FINDINFO* query, TESK_VIEW view,
                             int fromPlayer, int seq);
// Talk: answered with 5111; the microphone side goes through TESK_DevSendTalkData.
int TESK_DevStartTalk(int receiver, const char* devId, int seq);
// Internal step of the opening entry points: a draw object on view, or (view null) the
// decoder's pictures to the receiver and 0.
int TESK_MediaCreateDraw(int receiver, int decoder, TESK_VIEW view);
// Destroys a player at once: 0, or -99999 for a handle that is gone.
int TESK_MediaStop(int player, int value);
int TESK_DevStopTalk(int talkPlayer);
// Requests to a running player: 0 when posted, -1 for a player that is gone.
int TESK_MediaSetPlaySpeed(int player, int speed, int seq);
int TESK_MediaPause(int player, int pause, int value);  // 1 pause, 0 resume, -1 toggle
int TESK_MediaStartRecord(int player, const char* path, int seq);
int TESK_MediaStopRecord(int player, int seq);
int TESK_MediaSnapImage(int player, const char* path, int seq);
int TESK_MediaSetSound(int player, int volume, int seq);  // 0..100, 0 mutes
int TESK_MediaRefresh(int player, int value);
int TESK_MediaSetIntelPlay(int player, const char* eventFilter, int value, int seq);
int TESK_MediaSeekToTime(int player, int time, int value, int seq);
int TESK_MediaGetThumbnail(int player, const char* path, int seq);
// Reads an attribute of an object into out (a player: 10008 picture width and height, 10011
// begin/current/end time and end-of-data flag); the object's result, or -1239510 when gone.
int TESK_GetAttr(int handle, int attr, void* out);
// Deletes the regular files of folder whose status changed more than days ago (and whose
// path ends with ending, when given); the number deleted.
int TESK_DeleteOldFiles(const char* folder, long days, const char* ending);
// Fisheye parameters kept in a JPEG: 0 when found, else -1.
int TESK_GetFishParamFromJpeg(const char* path, FisheyeExifParams* params);
// Before a local media file goes to a demuxer of the caller's own: 0 when it may; -99997 when
// its MP4 box layout declares more than the file holds (damaged or hostile: a demuxer would
// believe it and allocate without bound), -99998 when it cannot be read.
int TESK_MediaFileCheck(const char* path);

// ---- local files and cloud recordings (TeskLocalPlay.cpp) ----
// The file's ending chooses the reader: ".mp4", "yuv" pictures, "jpg"/"jpeg" (fisheye)
// pictures, anything else a raw device stream (".H264", ".fvideo"). Seek with 4050 (offset
// seconds, or absolute seconds with offset 0) and 4048 (percent) to the player. The player
// answers 5501 with the file's times, 5508 play information, 5517 then 5509 at the end.
int TESK_MediaPlayLocalFile(int receiver, const char* path, TESK_VIEW view, int seq);
// A day of one channel's cloud recording from startTime (seconds); needs the cloud directory's
// sections of that day first (the time-section request, 6200, of that device and day).
int TESK_MediaPlayCloudRecord(int receiver, const char* devId, int channel, int startTime, TESK_VIEW view,
                              int seq);

// ---- cloud storage (TeskCloudStorage.cpp) ----
// The days of a channel with cloud recordings: answer 6201 (param1 the record's size or an
// error, param2 the number of days, data the 2092-byte days record).
int TESK_CloudMediaDates(int receiver, const char* devId, int channel, int seq);
// The recording sections of one day (day: a time of that day in seconds since 1970, 0 today;
// streamType 0 main, 1 sub, 2 both): answer 6200 (param1 0 or an error, param2 the number of
// 16-byte sections {begin, end (seconds since 1970), kind, stream}).
int TESK_CloudMediaTimeSect(int receiver, const char* devId, int channel, int streamType, int day, int seq);

// ---- the device manager ----
int TESK_DevSearchDevice(int receiver, int timeoutMs, int seq);
int TESK_DevSetWiFiCfg(int receiver, const void* cfg, int length, const char* devUser, const char* devPwd,
                       int waitSec, int seq);

// ---- helpers that answer at once ----
int TESK_DevGetSearchInfo(const char* serial, void* out244);
int TESK_GetDevChannelCount(const char* devId);
int TESK_DevStartAPConfig(int receiver, int generation, const char* ssid, const char* configText,
                          const char* netText, const char* gateway, int encType, int broadcast,
                          const unsigned char* mac, int timeoutMs);
int TESK_DevStopAPConfig(int reserved);

} // extern "C"

// Block head sizes of the blocked device requests.
enum { TESK_PTZ_BLOCK = 16, TESK_CFG_BLOCK_HEAD = 16, TESK_CMD_BLOCK_HEAD = 20 };
