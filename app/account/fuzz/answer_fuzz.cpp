// The account answers as the AccountAdapter reads them, in the shapes the SDK hands: the first
// byte picks the answer, the next four are param1; the rest is the text (up to a NUL) and the
// data after it. A device list carries param1 records (cut to 64 here, zero-padded when the
// input is shorter). Whatever comes, the adapter answers once with a result that says what
// it read: a success lists exactly param1 devices, user data is read or kBadAnswer.
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include "TeskSDK/TeskMessages.h"
#include "shell/AccountAdapter.h"

namespace {

const int kIds[] = {
    TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER, TeskMsg::EMSG_SYS_LOCAL_IMPORT, TeskMsg::EMSG_SYS_CHECK_USER_NAME,
    TeskMsg::EMSG_SYS_SEND_PHONE_CODE, TeskMsg::EMSG_SYS_SEND_EMAIL_CODE, TeskMsg::EMSG_SYS_FORGET_PWD_ZQ,
    TeskMsg::EMSG_SYS_REST_PWD_CHECK_ZQ, TeskMsg::EMSG_SYS_CHECK_CODE_FOR_EMAIL, TeskMsg::EMSG_SYS_RESET_PWD_ZQ,
    TeskMsg::EMSG_SYS_USER_REGISTER, TeskMsg::EMSG_SYS_REGISTE_BY_EMAIL, TeskMsg::EMSG_SYS_PSW_CHANGE,
    TeskMsg::EMSG_SYS_EDIT_PWD_ZQ, TeskMsg::EMSG_SYS_GET_USER_INFO, TeskMsg::EMSG_SYS_BINDING_EMAIL,
    TeskMsg::EMSG_SYS_ADD_DEVICE,  // not this adapter's
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char arg0[] = "account_answer_fuzz";
    static char* argv[] = {arg0, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (size < 5) return 0;
    const int id = kIds[data[0] % (sizeof kIds / sizeof kIds[0])];
    int param1 = 0;
    std::memcpy(&param1, data + 1, 4);
    const std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const size_t nul = rest.find('\0');
    const std::string text = rest.substr(0, nul);
    std::string block = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
    if (id == TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER && param1 > 0) {
        param1 = param1 % 65;
        // The SDK hands exactly param1 records.
        block.resize((size_t)param1 * sizeof(SDBDeviceInfo), '\0');
    }

    // What the handlers check against: this input's count.
    static int answers = 0;
    static int count = 0;
    answers = 0;
    count = param1;
    // One adapter for the whole run: a receiver per input costs far more than the reading.
    static AccountAdapter* adapter = [] {
        auto* a = new AccountAdapter;
        QObject::connect(a, &AccountAdapter::deviceListLoaded, [](SdkResult r, const QList<DeviceRecord>& list) {
            ++answers;
            if (r.ok() && list.size() != (count > 0 ? count : 0)) __builtin_trap();
            if (!r.ok() && !list.isEmpty()) __builtin_trap();
        });
        QObject::connect(a, &AccountAdapter::userInfoLoaded, [](SdkResult r, const UserInfo& u) {
            ++answers;
            if (count >= 0 && !r.ok() && r.code != AccountAdapter::kBadAnswer) __builtin_trap();
            if (!r.ok() && (!u.email.isEmpty() || !u.phone.isEmpty())) __builtin_trap();
        });
        QObject::connect(a, &AccountAdapter::resetCodeChecked, [](AccountAdapter::Channel, SdkResult r, const QString& user) {
            ++answers;
            if (!r.ok() && !user.isEmpty()) __builtin_trap();
        });
        for (auto sig : {&AccountAdapter::localImported, &AccountAdapter::userNameChecked})
            QObject::connect(a, sig, [](SdkResult) { ++answers; });
        QObject::connect(a, &AccountAdapter::codeSent, [](AccountAdapter::CodeKind, SdkResult) { ++answers; });
        QObject::connect(a, &AccountAdapter::passwordReset, [](AccountAdapter::Channel, SdkResult) { ++answers; });
        QObject::connect(a, &AccountAdapter::registered, [](AccountAdapter::RegisterWay, SdkResult) { ++answers; });
        QObject::connect(a, &AccountAdapter::passwordChanged, [](AccountAdapter::PasswordChange, SdkResult) { ++answers; });
        QObject::connect(a, &AccountAdapter::bound, [](AccountAdapter::Channel, SdkResult) { ++answers; });
        return a;
    }();

    MsgContent m{};
    m.id = id;
    m.param1 = param1;
    m.str = nul == std::string::npos && text.empty() ? nullptr : text.c_str();
    m.pData = block.empty() ? nullptr : block.data();
    adapter->OnTeskSDKResult(&m);
    if (answers != (id == TeskMsg::EMSG_SYS_ADD_DEVICE ? 0 : 1)) __builtin_trap();
    return 0;
}
