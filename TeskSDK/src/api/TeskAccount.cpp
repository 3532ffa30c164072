// Account and system requests: packed for the account object of the current login mode
// (or the device manager for the device-state query) and posted.
#include <cstring>
#include "TeskApiCore.h"
#include "TeskSDK/TeskSDK.h"
#include "base/XLog.h"
#include "device/CDataCenter.h"

using namespace TeskApi;

namespace {

// The list travels as the message's object and belongs to the post from here on. Without a data
// center AccountHandle gives 0, and Post then releases the list and returns -1, so callers have
// nothing to clean up.
int PostTexts(int hUser, int id, XString* texts, int seq) {
    return Post(AccountHandle(), id, hUser, seq, 0, 0, 0, nullptr, texts);
}

// Sends a single text as the message string instead of a list. It does not go through Text, so a
// null stays null here, unlike in the Texts helpers.
int PostText(int hUser, int id, const char* text, int seq) {
    return Post(AccountHandle(), id, hUser, seq, 0, 0, 0, text);
}

// Sends two texts and a device record as one object, with pData pointing straight at the record's
// bytes. Those bytes belong to rec, not to the local copy, so pData is good just as long as the
// posted pair is alive.
int PostDevRecord(int hUser, int id, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq) {
    SDBDeviceInfo copy;
    // Zeroed first, so a null dev sends a full-size record of zeros instead of stack contents.
    std::memset(&copy, 0, sizeof(copy));
    if (dev) std::memcpy(&copy, dev, sizeof(copy));
    auto* rec = new XData(&copy, (int)sizeof(copy), 1);
    // Texts first, record second; TESK_DevSetWiFiCfg pairs them the other way round.
    auto* both = new XRefObjS(Texts2(user, pwd), rec);
    return Post(AccountHandle(), id, hUser, seq, 0, 0, 0, nullptr, both, rec->data);
}

} // namespace

extern "C" {

int TESK_SysLoginGetDevList(int receiver, const char* user, const char* pwd, int seq) {
    XLog_Message(3, 0, "SDK_LOG", "ClientID:%s", GetClientUUID());
    // The credentials are stored in the data center before the request is posted, and nothing here
    // takes them back if the post fails.
    if (CDataCenter* dc = CDataCenter::Instance()) dc->SetUserInfo(Text(user), Text(pwd));
    return PostTexts(receiver, EMSG_SYS_GET_DEV_INFO_BY_USER, Texts2(user, pwd), seq);
}

int TESK_SysRegisterUser(int receiver, const char* user, const char* pwd, const char* email, int seq) {
    return PostTexts(receiver, EMSG_SYS_USER_REGISTER, Texts3(user, pwd, email), seq);
}

int TESK_SysModifyPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq) {
    return PostTexts(receiver, EMSG_SYS_PSW_CHANGE, Texts3(user, oldPwd, newPwd), seq);
}

int TESK_SysAdd_Device(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq) {
    CDataCenter* dc = CDataCenter::Instance();
    // In AP login mode the record is also handed to the data center, in addition to the request
    // below. A null dev skips this step but is still posted, as zeros.
    if (dc && dev && dc->GetLoginMode() == ELOGIN_MODE_AP) dc->SetAPDevice(dev);
    // The precisions cap the fields at 64 and 128 characters, so an array filled to its end
    // without a NUL is not read past that.
    XLog_Message(3, 0, "SDK_LOG", "TESK_SysAdd_Device[%.64s,%.128s]\n", dev ? dev->Devmac : "",
                 dev ? dev->Devname : "");
    return PostDevRecord(receiver, EMSG_SYS_ADD_DEVICE, dev, user, pwd, seq);
}

int TESK_SysChangeDevInfo(int receiver, const SDBDeviceInfo* dev, const char* user, const char* pwd, int seq) {
    // The device's login password is never written to the log.
    XLog_Message(3, 0, "SDK_LOG", "TESK_SysChangeDevInfo[%.64s:%.16s,%s]\n", dev ? dev->Devmac : "",
                 dev ? dev->loginName : "", "***");
    return PostDevRecord(receiver, EMSG_SYS_CHANGEDEVINFO, dev, user, pwd, seq);
}

int TESK_SysDeleteDev(int receiver, const char* devId, const char* user, const char* pwd, int seq) {
    return PostTexts(receiver, EMSG_SYS_DELETE_DEV, Texts3(devId, user, pwd), seq);
}

int TESK_SysGetDevState(int receiver, const char* devIds, int seq) {
    XLog_Message(3, 0, "SDK_LOG", "TESK_SysGetDevState[%s]\n", Text(devIds));
    // Goes to the manager, not to the account object; a null devIds is logged as an empty text but
    // posted as null.
    return Post(ManagerHandle(), EMSG_SYS_GET_DEV_STATE, receiver, seq, 0, 0, 0, devIds);
}

int TESK_SysSendPhoneCode(int receiver, const char* user, const char* phone, int seq) {
    return PostTexts(receiver, 5010, Texts2(user, phone), seq);
}

int TESK_SysUserRegisterByPhone(int receiver, const char* user, const char* pwd, const char* code,
                                const char* phone, int seq) {
    // Password and code appear in the log as fixed asterisks; their values are not passed to the
    // logger.
    XLog_Message(3, 0, "SDK_LOG", "UserRegisterByPhone[user:%s, pwd:%s, phone:%s, code:%s]", Text(user), "***",
                 Text(phone), "***");
    // The code precedes the phone in this list, whereas 5042, 5051 and 5055 put the code last.
    return PostTexts(receiver, 5011, Texts4(user, pwd, code, phone), seq);
}

int TESK_SysEditPwd(int receiver, const char* user, const char* oldPwd, const char* newPwd, int seq) {
    return PostTexts(receiver, 5013, Texts3(user, oldPwd, newPwd), seq);
}

int TESK_SysForgetPwd(int receiver, const char* phone, int seq) { return PostText(receiver, 5014, phone, seq); }

int TESK_SysResetPwdCheck(int receiver, const char* phone, const char* code, int seq) {
    return PostTexts(receiver, 5015, Texts2(phone, code), seq);
}

int TESK_SysResetPwd(int receiver, const char* phone, const char* newPwd, int seq) {
    return PostTexts(receiver, 5016, Texts2(phone, newPwd), seq);
}

int TESK_SysResetPwdByCode(int receiver, const char* phone, const char* newPwd, const char* code, int seq) {
    // Same id 5016 as TESK_SysResetPwd; the code is appended as a third text, so the first two
    // places hold the same values in both forms.
    return PostTexts(receiver, 5016, Texts3(phone, newPwd, code), seq);
}

int TESK_SysSendEmailCode(int receiver, const char* email, int seq) {
    return PostTexts(receiver, 5041, Texts2(email, ""), seq);
}

int TESK_SysRegisterByEmail(int receiver, const char* user, const char* pwd, const char* email, const char* code,
                            int seq) {
    return PostTexts(receiver, 5042, Texts4(user, pwd, email, code), seq);
}

int TESK_SysSendEmailForCode(int receiver, const char* email, int seq) {
    return PostTexts(receiver, 5043, Texts2(email, ""), seq);
}

int TESK_SysCheckCodeForEmail(int receiver, const char* email, const char* code, int seq) {
    return PostTexts(receiver, 5044, Texts2(email, code), seq);
}

int TESK_SysPswChangeByEmail(int receiver, const char* email, const char* newPwd, int seq) {
    return PostTexts(receiver, 5045, Texts2(email, newPwd), seq);
}

int TESK_SysPswChangeByEmailCode(int receiver, const char* email, const char* newPwd, const char* code, int seq) {
    // Shares 5045 with TESK_SysPswChangeByEmail, again with the code added at the end.
    return PostTexts(receiver, 5045, Texts3(email, newPwd, code), seq);
}

int TESK_SysCheckUserName(int receiver, const char* user, int seq) {
    XLog_Message(3, 0, "SDK_LOG", "TESK_SysCheckUserName[%s]\n", Text(user));
    return PostText(receiver, 5046, user, seq);
}

int TESK_SysGetUserInfo(int receiver, const char* user, const char* pwd, int seq) {
    return PostTexts(receiver, 5049, Texts2(user, pwd), seq);
}

int TESK_SysSendBindingPhoneCode(int receiver, const char* phone, const char* user, const char* pwd, int seq) {
    // Phone first, then the account; the binding request 5051 starts with the account instead. The
    // email pair 5054 and 5055 has the same reversal.
    return PostTexts(receiver, 5050, Texts3(phone, user, pwd), seq);
}

int TESK_SysBindingPhone(int receiver, const char* user, const char* pwd, const char* phone, const char* code,
                         int seq) {
    return PostTexts(receiver, 5051, Texts4(user, pwd, phone, code), seq);
}

int TESK_SysSendBindingEmailCode(int receiver, const char* email, const char* user, const char* pwd, int seq) {
    return PostTexts(receiver, 5054, Texts3(email, user, pwd), seq);
}

int TESK_SysBindingEmail(int receiver, const char* user, const char* pwd, const char* email, const char* code,
                         int seq) {
    return PostTexts(receiver, 5055, Texts4(user, pwd, email, code), seq);
}

int TESK_SysRegisterUserExtend(int receiver, const char* user, const char* pwd, const char* source,
                               const char* country, const char* city, int seq) {
    return PostTexts(receiver, 5058, Texts5(user, pwd, source, country, city), seq);
}

int TESK_SysLocalLogin(int receiver, const char* path, int seq) {
    return PostText(receiver, EMSG_SYS_LOCAL_IMPORT, path, seq);
}

int TESK_SysWXLogin(int receiver, const char* code, int seq) {
    // Refused here because PostText would pass the null on unchanged; nothing is posted in that
    // case.
    if (!code) return EE_PARAM;
    return PostText(receiver, 8504, code, seq);
}

} // extern "C"
