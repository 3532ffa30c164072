// The adapters' base: answers posted to its receiver arrive on the GUI thread in order, and
// an answer posted after the adapter is gone reaches no one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <vector>

#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/XMainLoop.h"
#include "AnswerPump.h"
#include "shell/SdkAdapter.h"

namespace {

class Recorder : public SdkAdapter {
public:
    std::vector<int> ids;
    std::vector<QString> texts;
    bool onGuiThread = true;
protected:
    bool onResult(const MsgContent& msg) override {
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        ids.push_back(msg.id);
        texts.push_back(QString::fromUtf8(msg.str ? msg.str : ""));
        return true;
    }
};

TEST(SdkAdapter, AnswersArriveInOrderOnTheGuiThread) {
    Recorder r;
    ASSERT_GT(r.receiver(), 0);
    IOS_PostMsgWithData(r.receiver(), TeskMsg::EMSG_SYS_ADD_DEVICE, 0, 0, 0, "first", nullptr, 0, 1);
    IOS_PostSimpleMsg(r.receiver(), TeskMsg::EMSG_SYS_DELETE_DEV, 2, -1, 0, 0);
    ASSERT_TRUE(PumpAnswersUntil([&] { return r.ids.size() == 2; }));
    EXPECT_EQ(r.ids[0], TeskMsg::EMSG_SYS_ADD_DEVICE);
    EXPECT_EQ(r.texts[0], QStringLiteral("first"));
    EXPECT_EQ(r.ids[1], TeskMsg::EMSG_SYS_DELETE_DEV);
    EXPECT_TRUE(r.onGuiThread);
}

TEST(SdkAdapter, AnswerAfterTheAdapterIsGoneReachesNoOne) {
    int id = 0;
    {
        Recorder r;
        id = r.receiver();
    }
    // The old id is released: posting to it fails or is dropped, never delivered to freed memory.
    IOS_PostSimpleMsg(id, TeskMsg::EMSG_SYS_ADD_DEVICE, 0, 0, 0, 0);
    Recorder later;
    IOS_PostSimpleMsg(later.receiver(), TeskMsg::EMSG_SYS_DELETE_DEV, 0, 0, 0, 0);
    ASSERT_TRUE(PumpAnswersUntil([&] { return !later.ids.empty(); }));
    EXPECT_EQ(later.ids.front(), TeskMsg::EMSG_SYS_DELETE_DEV);
}

TEST(SdkResult, SignOfTheCodeSaysSuccess) {
    EXPECT_TRUE(SdkResult::of(0).ok());
    EXPECT_TRUE(SdkResult::of(3).ok());
    EXPECT_FALSE(SdkResult::of(-11301).ok());
}

} // namespace
