// The account adapter: answers posted to its receiver become typed signals; refusals, a list
// count without its records and unreadable user data come out as clear results.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <string>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "shell/AccountAdapter.h"

namespace {

using A = AccountAdapter;

// Builds an SDK record from three values. The zero fill gives all other bytes a known value, which
// the byte comparison of whole records below relies on.
SDBDeviceInfo Record(const char* id, const char* name, int port) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    // Copying at most one byte less than the field leaves its last byte zero, so a longer text is
    // cut but still terminated.
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    r.nPort = port;
    return r;
}

// Posts one answer to the adapter's receiver and runs the SDK's main loop on this thread, so the
// signals have been emitted when it returns and a spy can be read at once. param1 carries the
// result code or, for a device list, the number of records.
void Post(const A& a, int id, int param1, const char* text = nullptr, const void* data = nullptr, int length = 0) {
    IOS_PostMsgWithData(a.receiver(), id, param1, 0, 0, text, data, length, 0);
    XMainLoop::RunPending();
}

TEST(AccountAdapter, DeviceListCopiesEveryRecord) {
    A a;
    QSignalSpy spy(&a, &A::deviceListLoaded);
    SDBDeviceInfo recs[2] = {Record("SN0001", "Front door", 34567), Record("10.0.0.2:34567", "Yard", 34567)};
    // A name that fills its field without a NUL stops at the field's end.
    std::memset(recs[1].Devname, 'x', sizeof recs[1].Devname);
    Post(a, TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER, 2, nullptr, recs, sizeof recs);
    // Stops the test when no signal came, since spy[0] would then not exist.
    ASSERT_EQ(spy.size(), 1);
    const SdkResult r = spy[0][0].value<SdkResult>();
    const auto list = spy[0][1].value<QList<DeviceRecord>>();
    // A loaded list reports its number of records as the code.
    EXPECT_EQ(r.code, 2);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, QStringLiteral("SN0001"));
    EXPECT_EQ(list[0].name, QStringLiteral("Front door"));
    EXPECT_EQ(list[0].port, 34567);
    // The name field holds 128 bytes, all overwritten with x above. Reading on to the next zero
    // byte would run into the following field and give a longer or different name.
    EXPECT_EQ(list[1].name, QString(128, QLatin1Char('x')));
    // Handed on whole, as the device list's notice carries them.
    const std::vector<SDBDeviceInfo> packed = A::packed(list);
    ASSERT_EQ(packed.size(), 2u);
    // The way from SDK record to DeviceRecord and back must keep every byte. packed() therefore
    // has to zero the bytes it does not fill, as Record() does, and write the 128-character name
    // without a terminator.
    EXPECT_EQ(std::memcmp(packed.data(), recs, sizeof recs), 0);
}

// All three answers must still emit the signal once, with an empty list, so the code alone tells
// them apart: -100003 passes through, 0 stays 0, and a count of 3 without data becomes kBadAnswer.
TEST(AccountAdapter, DeviceListRefusedEmptyOrWithoutRecords) {
    const struct {
        int param1;
        bool withData;
        int code;
    } cases[] = {
        {-100003, false, -100003},    // refused: the service's code, no devices
        {0, false, 0},                // an account without devices
        {3, false, A::kBadAnswer},    // a count without its records
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param1);
        // A new adapter and spy for each row, so the count of 1 covers this answer alone.
        A a;
        QSignalSpy spy(&a, &A::deviceListLoaded);
        Post(a, TeskMsg::EMSG_SYS_GET_DEV_INFO_BY_USER, c.param1);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<SdkResult>().code, c.code);
        EXPECT_TRUE(spy[0][1].value<QList<DeviceRecord>>().isEmpty());
    }
}

// Every answer of the domain reaches its own signal with the request kind it answers.
TEST(AccountAdapter, EachAnswerReachesItsSignalWithItsKind) {
    A a;
    // Each handler below adds one line with its signal's short name, the kind as a number and the
    // code, so a missing, doubled or misrouted signal shows in a single comparison.
    QStringList seen;
    // The kind is written as its enum number, so the expected lines also pin the values of the
    // adapter's enums: reordering CodeKind would break the rows "code 0" to "code 5".
    QObject::connect(&a, &A::codeSent, [&](A::CodeKind k, SdkResult r) { seen << QStringLiteral("code %1 %2").arg((int)k).arg(r.code); });
    QObject::connect(&a, &A::registered, [&](A::RegisterWay w, SdkResult r) { seen << QStringLiteral("reg %1 %2").arg((int)w).arg(r.code); });
    QObject::connect(&a, &A::passwordChanged,
                     [&](A::PasswordChange k, SdkResult r) { seen << QStringLiteral("pwd %1 %2").arg((int)k).arg(r.code); });
    QObject::connect(&a, &A::passwordReset, [&](A::Channel c, SdkResult r) { seen << QStringLiteral("reset %1 %2").arg((int)c).arg(r.code); });
    QObject::connect(&a, &A::bound, [&](A::Channel c, SdkResult r) { seen << QStringLiteral("bound %1 %2").arg((int)c).arg(r.code); });
    QObject::connect(&a, &A::userNameChecked, [&](SdkResult r) { seen << QStringLiteral("name %1").arg(r.code); });
    QObject::connect(&a, &A::localImported, [&](SdkResult r) { seen << QStringLiteral("local %1").arg(r.code); });
    // The user name comes last. When it is empty the line ends in a blank, which is why two
    // expected texts below end that way.
    QObject::connect(&a, &A::resetCodeChecked, [&](A::Channel c, SdkResult r, const QString& u) {
        seen << QStringLiteral("check %1 %2 %3").arg((int)c).arg(r.code).arg(u);
    });
    using namespace TeskMsg;
    // One row per message id, with the line it must produce. For example, EMSG_SYS_EDIT_PWD_ZQ
    // with -213630 must give "pwd 1 -213630": second kind of password change, code unchanged. A
    // null want means that no connected signal may fire.
    const struct {
        int id;
        int param1;
        const char* text;
        const char* want;
    } cases[] = {
        {EMSG_SYS_SEND_PHONE_CODE, 0, nullptr, "code 0 0"},
        {EMSG_SYS_SEND_EMAIL_CODE, -1, nullptr, "code 1 -1"},
        {EMSG_SYS_FORGET_PWD_ZQ, 0, nullptr, "code 2 0"},
        {EMSG_SYS_SEND_EMAIL_FOR_CODE, 0, nullptr, "code 3 0"},
        {EMSG_SYS_SEND_BINDING_PHONE_CODE, 0, nullptr, "code 4 0"},
        {EMSG_SYS_SEND_BINDING_EMAIL_CODE, -5, nullptr, "code 5 -5"},
        {EMSG_SYS_USER_REGISTER, -214206, nullptr, "reg 0 -214206"},
        {EMSG_SYS_USER_REGISTER_BY_PHONE, 0, nullptr, "reg 1 0"},
        {EMSG_SYS_REGISTE_BY_EMAIL, 0, nullptr, "reg 2 0"},
        {EMSG_SYS_REGISTER_USER_EXTEND, 0, nullptr, "reg 3 0"},
        {EMSG_SYS_PSW_CHANGE, 0, nullptr, "pwd 0 0"},
        {EMSG_SYS_EDIT_PWD_ZQ, -213630, nullptr, "pwd 1 -213630"},
        {EMSG_SYS_RESET_PWD_ZQ, 0, nullptr, "reset 0 0"},
        {EMSG_SYS_PSW_CHANGE_BY_EMAIL, 0, nullptr, "reset 1 0"},
        {EMSG_SYS_BINDING_PHONE, 0, nullptr, "bound 0 0"},
        {EMSG_SYS_BINDING_EMAIL, -2, nullptr, "bound 1 -2"},
        {EMSG_SYS_CHECK_USER_NAME, -214206, nullptr, "name -214206"},
        {EMSG_SYS_LOCAL_IMPORT, 0, nullptr, "local 0"},
        {EMSG_SYS_REST_PWD_CHECK_ZQ, 0, "alice", "check 0 0 alice"},
        // A refused check names no user, whatever text came with it.
        {EMSG_SYS_CHECK_CODE_FOR_EMAIL, -3, "alice", "check 1 -3 "},
        {EMSG_SYS_CHECK_CODE_FOR_EMAIL, 0, nullptr, "check 1 0 "},
        // Not of this domain (an added device is the device list's): no signal.
        {EMSG_DEV_GET_CONFIG_JSON, 0, nullptr, nullptr},
        {EMSG_SYS_ADD_DEVICE, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // One adapter serves all rows, so the line of the row before must go first.
        seen.clear();
        Post(a, c.id, c.param1, c.text);
        // Comparing the whole list also fails when one answer sets off two signals.
        if (c.want) EXPECT_EQ(seen, QStringList{QLatin1String(c.want)});
        else EXPECT_TRUE(seen.isEmpty());
    }
}

// Code 0 needs a text that parses as a JSON object. Inside it, a missing value or one of another
// type only leaves its field empty. Cut-off, empty or null text and a top-level array give
// kBadAnswer.
TEST(AccountAdapter, UserInfoFromJsonOrAClearFailure) {
    // A refusal outranks its text: the row with -1 carries a readable e-mail, yet expects code -1
    // and empty fields.
    const struct {
        int param1;
        const char* text;
        int code;
        const char* email;
        const char* phone;
    } cases[] = {
        {0, R"({"data":{"email":"a@b.co","mobile_phone":"13800138000"}})", 0, "a@b.co", "13800138000"},
        {0, R"({"data":{"email":7,"mobile_phone":null}})", 0, "", ""},  // values that are no text
        {0, R"({"data":[]})", 0, "", ""},
        {0, R"({"da)", A::kBadAnswer, "", ""},
        {0, "", A::kBadAnswer, "", ""},
        {0, nullptr, A::kBadAnswer, "", ""},
        {0, "[1,2]", A::kBadAnswer, "", ""},
        {-1, R"({"data":{"email":"a@b.co"}})", -1, "", ""},  // refused: nothing read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        A a;
        QSignalSpy spy(&a, &A::userInfoLoaded);
        Post(a, TeskMsg::EMSG_SYS_GET_USER_INFO, c.param1, c.text);
        // Unreadable data must still be answered with one signal, so a waiting screen hears of the
        // failure.
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy[0][0].value<SdkResult>().code, c.code);
        const UserInfo u = spy[0][1].value<UserInfo>();
        // A null QString equals an empty text here, so the rows expecting "" accept either.
        EXPECT_EQ(u.email, QLatin1String(c.email));
        EXPECT_EQ(u.phone, QLatin1String(c.phone));
    }
}

} // namespace
