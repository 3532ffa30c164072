// End to end: a shared model opens live video of the simulated device through the real SDK
// into a video widget and reports status, buffering and device time.
#include <gtest/gtest.h>
#include <QRegularExpression>
#include "TestHome.h"
#include "shell/MediaPlayerModel.h"
#include "shell/RenderViewWidget.h"
#include "shell/UiTimer.h"
#include "testing/LiveDevice.h"

namespace {

// What the live area's model does on start, kept to the one call this test needs.
class LiveModel : public MediaPlayerModel {
public:
    int start() override {
        if (status() != StatusStopped) MediaPlayerModel::stop();
        setPlayer(TESK_MediaStartRealPlay(msgHandle(), devID().toUtf8().constData(), channel(), stream(),
                                          renderWnd(), 0));
        return MediaPlayerModel::start();
    }
};

class Watcher : public QObject, public MediaPlayerModelDelegate {
public:
    void mediaPlayerStartResult(MediaPlayerModel*, int r, int) override { startResult = r; ++starts; }
    void mediaPlayerBuffering(MediaPlayerModel*, bool b) override { (b ? bufferingOn : bufferingOff)++; }
    void mediaPlayerDevTime(MediaPlayerModel*, const QString& t) override { times.push_back(t); }
    int startResult = 1, starts = 0, bufferingOn = 0, bufferingOff = 0;
    std::vector<QString> times;
};

class PlayerModelE2E : public ::testing::Test {
protected:
    void SetUp() override {
        SetTimerHost(nullptr);
        ASSERT_TRUE(dir.isValid());
        AppPaths::setBase(dir.path());
        ASSERT_TRUE(live.Start());
    }
    void TearDown() override {
        MediaPlayerModel::resetCacheForTests();
        live.Stop();
        MediaPlayerModel::registerKind(0, nullptr);
        AppPaths::setBase(QString());
    }
    QTemporaryDir dir;
    testing_e2e::LiveDevice live;
};

TEST_F(PlayerModelE2E, ModelPlaysLiveVideoIntoAWidgetAndReportsDeviceTime) {
    MediaPlayerModel::registerKind(0, [] { return new LiveModel(); });
    RenderViewWidget view;
    view.resize(320, 180);
    view.show();
    ASSERT_NE(view.renderView(), nullptr);
    MediaPlayerModel* model = MediaPlayerModel::getModel(0, QString::fromStdString(live.devId), 0);
    Watcher w;
    model->setDelegate(&w);
    model->setRenderWnd(view.renderView());
    model->setStream(0);
    EXPECT_EQ(model->start(), 0);
    EXPECT_GT(model->player(), 0);
    EXPECT_EQ(model->status(), MediaPlayerModel::StatusStarting);
    // The player's answer, the buffering notice and the first picture come from different SDK
    // objects, so in no fixed order; once all are in, the model plays.
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil(
        [&] { return w.starts >= 1 && w.bufferingOn >= 1 && w.bufferingOff >= 1; }, 20000));
    EXPECT_EQ(model->status(), MediaPlayerModel::StatusPlaying);
    EXPECT_EQ(w.startResult, 0);
    EXPECT_GE(w.bufferingOn, 1);
    EXPECT_GE(w.bufferingOff, 1);
    ASSERT_TRUE(testing_e2e::LiveDevice::PumpUntil([&] { return w.times.size() >= 2; }, 20000));
    static const QRegularExpression kTime("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$");
    EXPECT_TRUE(kTime.match(w.times.back()).hasMatch()) << w.times.back().toStdString();

    EXPECT_EQ(model->pause(), 0);
    EXPECT_EQ(model->status(), MediaPlayerModel::StatusPaused);
    EXPECT_EQ(model->resumue(), 0);
    EXPECT_EQ(model->stop(), 0);
    EXPECT_EQ(model->status(), MediaPlayerModel::StatusStopped);
}

} // namespace
