// The cloud video list over the recording double: sections from the account's devices,
// header thumbnails, the header tap's request and the row that opens cloud playback.
#include <gtest/gtest.h>
#include <cmath>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include "RemoteViewController.h"
#include "TeskSDK/XMainLoop.h"
#include "VideoCloudViewController.h"
#include "shell/AppPaths.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/AppState.h"
#include "shell/Images.h"
#include "shell/PlistFile.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/ThumbnailCache.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"

namespace {

// Zeroing the record and copying one byte less than each field holds keeps all three strings
// terminated, even when an argument is longer than its field; the rest would be cut off. The
// device object is then filled from that record through setUserData.
NSDeviceInfoPtr Device(const char* id, const char* name, const char* user) {
    SDBDeviceInfo r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Devmac, id, sizeof r.Devmac - 1);
    std::strncpy(r.Devname, name, sizeof r.Devname - 1);
    std::strncpy(r.loginName, user, sizeof r.loginName - 1);
    auto d = std::make_shared<NSDeviceInfo>();
    d->setUserData(&r);
    return d;
}

// The ASSERT macros return only from this helper, so a failed write marks the test as failed but
// the caller carries on with its next line.
void WriteJpeg(const QString& path, const QDateTime& when) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(path, "JPG"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The time is set after the picture is saved, because saving stamps the file with the current
    // time. Qt changes file times only on an open file, hence the open just before.
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Each test gets its own temporary base folder, a clock that moves only when the test advances it,
// and an account with three devices. The app's shared state is set before the screen is built and
// put back afterwards, so tests do not see each other's leftovers.
class CloudListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        AppPaths::setBase(home.path());
        capidouble::Reset();
        SetTimerHost(&timers);
        ProgressHUD::instance().dismiss();
        AppState::instance().reset();
        AppState::instance().curUserName = QStringLiteral("demo");
        // The order matters: tests address sections by index, so headers()[1] is "Yard", whose id
        // is an address with a port instead of a serial.
        AppState::instance().allDevs = {Device("0123456789abcdef", "Front door", "admin"),
                                        Device("127.0.0.1:34567", "Yard", "admin"),
                                        Device("fedcba9876543210", "Hall", "guest")};
    }
    void TearDown() override {
        // The screen goes first, while the manual timer host and the base folder it was built with
        // are still in place.
        vc.reset();
        ProgressHUD::instance().dismiss();
        AppState::instance().reset();
        SetTimerHost(nullptr);
        AppPaths::setBase(QString());
    }
    // May be called again within a test: the new screen is built before the assignment destroys
    // the previous one, so pointers to the old headers and rows are dead afterwards.
    void Open() {
        vc = std::make_unique<VideoCloudViewController>();
        vc->resize(375, 667);
        vc->show();
        vc->loadViewIfNeeded();
        Pump();
    }
    // Several rounds, because a main loop task can post Qt events and a Qt event can queue another
    // task; one pass could leave the end of such a chain undone.
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            XMainLoop::RunPending();
            QApplication::processEvents();
        }
    }
    QTemporaryDir home;
    ManualTimerHost timers;
    std::unique_ptr<VideoCloudViewController> vc;
};

TEST_F(CloudListTest, ThreeDevicesThreeHeadersNoRowsAndTheUserFolderIsMade) {
    // Checked before opening, so that the isDir check further down proves the screen made the
    // folder.
    ASSERT_FALSE(QFileInfo(ThumbnailCache::userFolder("demo")).exists());
    Open();
    ASSERT_EQ(vc->headers().size(), 3);
    EXPECT_TRUE(vc->rows().isEmpty());
    for (CYHeadView* h : vc->headers()) {
        EXPECT_EQ(h->height(), Points::pt(100));
        EXPECT_EQ(Images::shownName(h->Headerphoto()), QStringLiteral("bg.png"));
    }
    EXPECT_EQ(vc->headers()[1]->nameLabel()->text(), QStringLiteral("Yard"));
    EXPECT_EQ(vc->headers()[1]->infoLabel()->text(), QStringLiteral("127.0.0.1:34567"));
    EXPECT_EQ(vc->headers()[2]->userName()->text(), QStringLiteral("guest"));
    EXPECT_TRUE(QFileInfo(ThumbnailCache::userFolder("demo")).isDir());
    EXPECT_FALSE(ProgressHUD::instance().isShown());
}

// The relative luminance of a colour (WCAG).
double Luminance(QColor c) {
    // Undoes the sRGB curve for a channel in 0 to 1: linear near black, a power curve above. White
    // comes out as 1 and black as 0.
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}

// The header's name, device id and user name read on its blue: drawn, each label's text
// against the label's most common colour (the head's) is at least 4.5:1.
TEST_F(CloudListTest, HeaderTextsReadOnTheHeadsBlue) {
    Open();
    ASSERT_FALSE(vc->headers().isEmpty());
    CYHeadView* h = vc->headers()[0];
    // The drawn pixels are measured, so style sheets and font smoothing count. RGB32 makes each
    // pixel opaque, so equal colours share one key in the count below.
    const QImage shot = h->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QLabel* l : {h->nameLabel(), h->infoLabel(), h->userName()}) {
        SCOPED_TRACE(l->objectName().toStdString());
        ASSERT_FALSE(l->text().isEmpty());
        // Clipped to the picture, since a label reaching past the header would make pixel() read
        // out of range.
        const QRect r = l->geometry() & shot.rect();
        QHash<QRgb, int> counts;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y)];
        // Zero is a fully transparent value that no RGB32 pixel has, so its count is 0 and the
        // first colour seen replaces it. value() is used for the lookup because it does not insert
        // into the hash being walked.
        QRgb back = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(back)) back = it.key();
        // The strongest contrast found stands for the text: smoothed glyph edges blend into the
        // background and score lower. The background against itself gives 1, the lowest possible
        // ratio; white on black would give 1.05 / 0.05 = 21.
        double best = 1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            const double a = Luminance(QColor(it.key())), b = Luminance(QColor(back));
            best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
        EXPECT_GE(best, 4.5) << "text on " << QColor(back).name().toStdString();
    }
}

TEST_F(CloudListTest, HeaderShowsTheNewerThumbnailChannelZeroOnATie) {
    const QString folder = ThumbnailCache::userFolder("demo");
    ASSERT_TRUE(PlistFile::MakePath(folder));
    // Starting 100 seconds back keeps the latest stamp used, 50 seconds on, in the past.
    const QDateTime t0 = QDateTime::currentDateTime().addSecs(-100);
    struct Case {
        int older, newer;  // seconds after t0 of channel 0 and channel 3
        int want;
    } cases[] = {{0, 50, 3}, {50, 0, 0}, {10, 10, 0}};
    // Both files are rewritten and restamped in each round, so the stamps of the round before have
    // no effect. With {0, 50} channel 3 is newer and wins; with {10, 10} the lower channel is
    // kept.
    for (const Case& c : cases) {
        WriteJpeg(ThumbnailCache::file(folder, "Front door", 0), t0.addSecs(c.older));
        WriteJpeg(ThumbnailCache::file(folder, "Front door", 3), t0.addSecs(c.newer));
        QString shown;
        QPixmap pm = VideoCloudViewController::requestImgFromLocalWithUserName("demo", "Front door", 32, &shown);
        EXPECT_FALSE(pm.isNull());
        EXPECT_EQ(shown, ThumbnailCache::file(folder, "Front door", c.want)) << c.older << " " << c.newer;
    }
    // Names from outside stay inside the cache.
    QString shown;
    VideoCloudViewController::requestImgFromLocalWithUserName("../../etc", "../passwd", 4, &shown);
    EXPECT_EQ(shown, QStringLiteral("bg.png"));
    // The slash is part of the check: without it a sibling folder whose name merely begins like
    // the root's would pass.
    EXPECT_TRUE(ThumbnailCache::userFolder("../../etc").startsWith(ThumbnailCache::root() + "/"));
}

TEST_F(CloudListTest, HeaderTapAsksPerChannelAndARowOpensCloudPlayback) {
    capidouble::SetReturn("TESK_GetDevChannelCount", 4);
    Open();
    vc->headers()[1]->myTapAction();
    EXPECT_EQ(vc->curDevMac(), QStringLiteral("127.0.0.1:34567"));
    const auto asks = capidouble::CallsNamed("TESK_CloudMediaDates");
    ASSERT_EQ(asks.size(), 4u);
    EXPECT_EQ(asks[3].arg(1), "127.0.0.1:34567");
    EXPECT_EQ(asks[3].arg(2), "3");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Request_Data"));
    // Channels 0 and 2 have days; 1 has none; 3 fails.
    for (const auto& a : asks) {
        // The channel is read back from the recorded call, so each answer fits its question
        // whatever order they were asked in.
        const int ch = std::stoi(a.arg(2));
        capidouble::Answer ans;
        ans.param1 = ch == 3 ? -300000 : 2092;
        ans.param2 = (ch == 0 || ch == 2) ? 3 : 0;
        // The answer carries the sequence number of its own question, by which the screen tells a
        // running request from an old one.
        capidouble::Deliver(vc->recordings()->receiver(), 6201, a.seq, ans);
    }
    Pump();
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    ASSERT_EQ(vc->rows().size(), 2);
    EXPECT_TRUE(vc->myDataArray()[1]->ifOpen);
    // Rows count only the channels that were listed: with channels 0 and 2 found, row 1 is channel
    // 2, as the mediaType and channelNum checks below confirm.
    vc->selectRow(1, 1);
    Pump();
    ASSERT_TRUE(vc->lastOpened());
    RemoteViewController* r = vc->lastOpened();
    EXPECT_EQ(r->playModel(), 1);
    EXPECT_EQ(r->mediaName(), QStringLiteral("127.0.0.1:34567"));
    EXPECT_EQ(r->devID(), QStringLiteral("127.0.0.1:34567"));
    EXPECT_EQ(r->mediaType(), 2);
    EXPECT_EQ(r->channelNum(), 2);
    // The list keeps only a QPointer to the screen it opened, so the test deletes it here.
    delete r;
}

TEST_F(CloudListTest, OverlayEndsAfterATimeOutAndLateAnswersAreDropped) {
    Open();
    vc->headers()[0]->myTapAction();
    ASSERT_TRUE(ProgressHUD::instance().isShown());
    // Kept for its sequence number, to answer this question once its time has run out.
    const capidouble::Call ask = capidouble::Last("TESK_CloudMediaDates");
    timers.advance(VideoCloudViewController::kRequestTimeoutMs);
    Pump();
    EXPECT_NE(ProgressHUD::instance().text(), GUI::GUI_TS("Request_Data"));
    // One day is reported, which would have added a row had the answer been accepted.
    capidouble::Deliver(vc->recordings()->receiver(), 6201, ask.seq, {.param1 = 2092, .param2 = 1});
    Pump();
    EXPECT_TRUE(vc->rows().isEmpty());
    // A refused request shows no blocking overlay.
    capidouble::SetReturn("TESK_CloudMediaDates", -1);
    // Clears the words left by the timed-out request, so the mask checked next belongs to the
    // refused tap.
    ProgressHUD::instance().dismiss();
    vc->headers()[2]->myTapAction();
    EXPECT_NE(ProgressHUD::instance().maskType(), ProgressHUD::MaskBlack);
}

// A device's channels that list no cloud day: under its header, why when no channel's question
// was answered (the first failure, or no answer in time), "not found" only when the cloud
// answered and listed nothing; the toast says the same.
TEST_F(CloudListTest, ASearchThatListsNothingSaysWhyUnderItsHeader) {
    struct Case {
        const char* name;
        std::vector<int> answers;  // per channel: the answer's result (days 0); 1 = no answer
        QString words;
    };
    // The second case separates the two outcomes: one channel failed, but the other was answered
    // with no days, so the words are "not found" and not the failure's.
    const Case cases[] = {
        {"all refused", {-11301, -11301}, ResultWords::of(-11301)},
        {"one failed, one empty", {-300000, 2092}, GUI::GUI_TS("Not_Found")},
        {"nothing listed", {2092, 2092}, GUI::GUI_TS("Not_Found")},
        {"no answer", {1, 1}, ResultWords::of(VideoCloudViewController::kNoAnswer)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with an empty call record; otherwise the second round would count four
        // questions instead of two. The channel count is set again after it.
        capidouble::Reset();
        capidouble::SetReturn("TESK_GetDevChannelCount", 2);
        ProgressHUD::instance().dismiss();
        Open();
        vc->headers()[0]->myTapAction();
        const auto asks = capidouble::CallsNamed("TESK_CloudMediaDates");
        ASSERT_EQ(asks.size(), 2u);
        for (size_t i = 0; i < asks.size(); ++i)
            if (c.answers[i] != 1)
                capidouble::Deliver(vc->recordings()->receiver(), 6201, asks[i].seq, {.param1 = c.answers[i], .param2 = 0});
        Pump();
        // Only the first entry decides whether the clock is advanced, which suits a case where no
        // channel answers. A case with silence on the second channel alone would need this
        // condition changed.
        if (c.answers[0] == 1) {
            timers.advance(VideoCloudViewController::kRequestTimeoutMs);
            Pump();
        }
        EXPECT_TRUE(vc->rows().isEmpty());
        ASSERT_EQ(vc->searchWordRows().size(), 1);
        EXPECT_EQ(vc->searchWordRows()[0]->text(), c.words);
        EXPECT_EQ(ProgressHUD::instance().text(), c.words);
    }
}

}  // namespace
