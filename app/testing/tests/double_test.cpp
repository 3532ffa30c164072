// The double records calls and answers like the SDK: later, on the main loop, to the
// request's receiver and sequence, with text and data valid only during the call.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/XMainLoop.h"
#include "testing/CApiDouble.h"
#include "ZQAccountAPI/CMApi.h"

namespace {

// An owned copy of one answer, so a test can still read it after the result call has returned.
struct Got {
    int id, p1, p2, seq;
    std::string str, data;
};

class Receiver : public ITeskSDKReceiver {
public:
    void OnTeskSDKResult(MsgContent* m) override {
        // Null text becomes an empty string. param2 is taken as the byte length of pData, so a
        // scripted answer with data must carry a matching param2: "abc" goes with 3.
        got.push_back({m->id, m->param1, m->param2, m->seq, m->str ? m->str : "",
                       m->pData ? std::string((const char*)m->pData, (size_t)m->param2) : ""});
    }
    std::vector<Got> got;
};

class CApiDoubleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The double is driven through free functions rather than an object, so scripts of an
        // earlier test could reach this one without the reset.
        capidouble::Reset();
        id = TESK_RegisterReceiver(&recv);
        ASSERT_GT(id, 0);
    }
    void TearDown() override {
        // Unregistering comes first: answers still queued then find no receiver when the loop
        // runs, and none is left over for the next test.
        TESK_UnRegisterReceiver(id);
        XMainLoop::RunPending();
    }
    Receiver recv;
    int id = 0;
};

TEST_F(CApiDoubleTest, RecordsCallsWithTheirArgumentsInOrder) {
    SInitParam init{};
    init.appType = 4;
    std::strcpy(init.source, "zqshop");
    std::strcpy(init.language, "en");
    TESK_Init(nullptr, &init, 0, nullptr, 0);
    TESK_SetTeskStrAttr(4, "/d/UserInfo.db");
    TESK_SysLoginGetDevList(id, "demo", nullptr, 7);
    auto names = capidouble::Names();
    // Only the last three names are compared, so whatever was recorded before them, during SetUp
    // for instance, does not matter.
    std::vector<std::string> tail(names.end() - 3, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"TESK_Init", "TESK_SetTeskStrAttr", "TESK_SysLoginGetDevList"}));
    capidouble::Call init_call = capidouble::Last("TESK_Init");
    // Arguments are kept as text. A null pointer reads "(null)", and the init struct is spread
    // into its type, source and language, so five arguments become seven entries.
    EXPECT_EQ(init_call.args, (std::vector<std::string>{"(null)", "4", "zqshop", "en", "0", "(null)", "0"}));
    capidouble::Call login = capidouble::Last("TESK_SysLoginGetDevList");
    EXPECT_EQ(login.receiver, id);
    EXPECT_EQ(login.seq, 7);
    EXPECT_EQ(login.answerId, 5000);
    // The index counts the call's own parameters from zero, with the receiver at 0.
    EXPECT_EQ(login.arg(1), "demo");
    EXPECT_EQ(login.arg(2), "(null)");
}

TEST_F(CApiDoubleTest, ScriptedAnswersArriveOnTheMainLoopInScriptOrder) {
    // Scripts for one answer id form a queue, and each call takes the next: the first call gets
    // -100003, the second gets "ok". The sequence comes from the call, not from the script.
    capidouble::Script(5000, {.param1 = -100003});
    capidouble::Script(5000, {.param1 = 2, .param2 = 3, .str = "ok", .data = "abc"});
    TESK_SysLoginGetDevList(id, "u", "p", 1);
    TESK_SysLoginGetDevList(id, "u", "p", 2);
    TESK_SysLoginGetDevList(id, "u", "p", 3);  // no script left: no answer
    EXPECT_TRUE(recv.got.empty());               // never during the call
    XMainLoop::RunPending();
    ASSERT_EQ(recv.got.size(), 2u);
    EXPECT_EQ(recv.got[0].id, 5000);
    EXPECT_EQ(recv.got[0].p1, -100003);
    EXPECT_EQ(recv.got[0].seq, 1);
    EXPECT_EQ(recv.got[1].p1, 2);
    EXPECT_EQ(recv.got[1].seq, 2);
    EXPECT_EQ(recv.got[1].str, "ok");
    EXPECT_EQ(recv.got[1].data, "abc");
}

TEST_F(CApiDoubleTest, AnswersToAGoneReceiverAreDropped) {
    Receiver other;
    int h = TESK_RegisterReceiver(&other);
    capidouble::ScriptAlways(5128, {.param1 = 0});
    TESK_DevGetConfigJson(h, "dev", "SystemInfo", 4096, -1, 5000, 9);
    // The receiver is still registered when the call is made and gone before the loop runs, so
    // this shows that the drop happens at delivery.
    TESK_UnRegisterReceiver(h);
    XMainLoop::RunPending();
    EXPECT_TRUE(other.got.empty());
}

TEST_F(CApiDoubleTest, ReturnsTextsAndBoundIdsAreScriptable) {
    capidouble::SetReturn("TESK_GetDevChannelCount", 4);
    EXPECT_EQ(TESK_GetDevChannelCount("x"), 4);
    EXPECT_GT(TESK_MediaStartRealPlay(id, "x", 0, 1, nullptr, 1), 0);
    capidouble::SetText("CM_GetADImage", "/tmp/ad.jpg");
    EXPECT_STREQ(CM_GetADImage(), "/tmp/ad.jpg");
    // A text that was not set reads as an empty string, not as null.
    EXPECT_STREQ(CM_GetADUrl(), "");
    capidouble::BindAnswerId("TESK_MediaStop", 5502);
    capidouble::Script(5502, {.param1 = 0});
    TESK_MediaStop(5, 0);  // no receiver in the call: nothing is delivered
    XMainLoop::RunPending();
    EXPECT_TRUE(recv.got.empty());
    // Deliver names the receiver itself, so it works for answers whose call carries none.
    capidouble::Deliver(id, 5502, 0, {.param1 = 1});
    XMainLoop::RunPending();
    ASSERT_EQ(recv.got.size(), 1u);
    EXPECT_EQ(recv.got[0].p1, 1);
}

TEST_F(CApiDoubleTest, TextTableFromTheLanguageFile) {
    char path[] = "/tmp/capidoubleXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The second value holds a backslash and an n in the file, not a line break; loading turns the
    // pair into a real newline.
    const char body[] = "OK=Fine\nTwo=a\\nb\n";
    ASSERT_EQ(write(fd, body, sizeof body - 1), (ssize_t)(sizeof body - 1));
    close(fd);
    EXPECT_EQ(TESK_InitLanguage(path), 1);
    EXPECT_STREQ(TESK_TS("OK", nullptr), "Fine");
    EXPECT_STREQ(TESK_TS("Two", nullptr), "a\nb");
    // A missing key gives the default when there is one, otherwise the key itself.
    EXPECT_STREQ(TESK_TS("Missing", nullptr), "Missing");
    EXPECT_STREQ(TESK_TS("Missing", "d"), "d");
    unlink(path);
    EXPECT_EQ(TESK_InitLanguage("/nonexistent/x.txt"), 0);
    // A failed load also drops the earlier table: "OK" no longer gives "Fine".
    EXPECT_STREQ(TESK_TS("OK", nullptr), "OK");
}

}  // namespace
