// Wireless peripherals on the recording double (virtual time): the list and its commands,
// the command body's layout and escaping, and pairing.
#include <climits>
#include <QInputDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include "AlarmFixture.h"
#include "alarm/AddManagementViewController.h"
#include "alarm/AlarmScreens.h"
#include "alarm/FTTBasicView.h"
#include "alarm/PeripheralCommand.h"
#include "alarm/PeripheralsManagementViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ResultWords.h"
#include "shell/NavigationStack.h"
#include "shell/ScreenRegistry.h"
#include "shell/TableView.h"
#include "testing/ScreenshotCompare.h"
#include "testing/ScreenChecks.h"

namespace {

const char* kDev = "ABCDEF0123456789";
const std::string kDoor = "\xe9\x97\xa8\xe7\xa3\x81";

std::string List(const std::string& entries) {
    return "{\"Name\":\"Consumer.AddedAlarmDev\",\"Consumer.AddedAlarmDev\":{\"ConsumerAlarmDevList\":[" + entries + "]}}";
}
std::string Entry(const std::string& name, const std::string& id, const std::string& type) {
    return "{\"DevName\":\"" + name + "\",\"DevID\":\"" + id + "\",\"DevType\":\"" + type + "\"}";
}

class PeripheralTest : public AlarmFixture {
protected:
    void SetUp() override {
        AlarmFixture::SetUp();
        nav.resize(375, 667);
        nav.setRoot(new QWidget());
        nav.show();
    }
    void TearDown() override {
        pump();
        while (nav.depth() > 1) nav.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AlarmFixture::TearDown();
    }
    PeripheralsManagementViewController* openList(const std::string& entries) {
        capidouble::Script(5128, {.param1 = 1, .str = "Consumer.AddedAlarmDev", .data = List(entries)});
        // As the configuration menu opens it: by name, with its properties.
        AlarmScreens::install();
        QWidget* w = ScreenRegistry::make(ScreenId::PeripheralsManagementViewController);
        auto* vc = qobject_cast<PeripheralsManagementViewController*>(w);
        EXPECT_TRUE(vc);
        w->setProperty("devID", QString::fromLatin1(kDev));
        w->setProperty("channelNum", 0);
        w->resize(nav.size());
        nav.present(w);
        pump();
        return vc;
    }
    static void cmdAnswer(BaseViewController* vc, const char* cmd, int param1, const std::string& reply) {
        capidouble::Deliver(vc->findChild<AlarmAdapter*>()->receiver(), 5131, 0, {.param1 = param1, .param3 = 2012, .str = cmd, .data = reply});
        pump();
    }
    NavigationStack nav;
};

TEST(PeripheralCommand, BodyLayoutAndEscaping) {
    const QByteArray b = peripheral::Body("ChangeDevName", "0x01", "abc");
    EXPECT_EQ(b, "{ \"Name\" : \"OPConsumerProCmd\", \"SessionID\" : \"0x00000002\", \"OPConsumerProCmd\" : "
                 "{\"Cmd\" : \"ChangeDevName\", \"Arg1\" : \"0x01\", \"Arg2\" : \"abc\"} }");
    EXPECT_EQ(peripheral::Escaped("a\"b\\c\x01"), "a\\\"b\\\\c\\u0001");
    const QByteArray e = peripheral::Body("ChangeDevName", "id\"1", "x\\y");
    EXPECT_NE(e.indexOf("\"Arg1\" : \"id\\\"1\""), -1);
    EXPECT_NE(e.indexOf("\"Arg2\" : \"x\\\\y\""), -1);
    // Whatever it carries, the body stays one JSON object.
    // "Ret" as the SDK reads every reply's: any letter case, a number or its decimal text.
    EXPECT_EQ(peripheral::ReplyRet("{\"Ret\":100}"), 100);
    EXPECT_EQ(peripheral::ReplyRet("{\"RET\":\" 108 \"}"), 108);
    EXPECT_EQ(peripheral::ReplyRet("{\"Ret\":\"100abc\"}"), INT_MIN);
    EXPECT_EQ(peripheral::ReplyRet("{\"Ret\":100.5}"), INT_MIN);
    EXPECT_EQ(peripheral::ReplyRet("{\"Ret\":\"0x64\"}"), INT_MIN);
    EXPECT_EQ(peripheral::ReplyRet("[100]"), INT_MIN);
    struct Case {
        QString name;
        peripheral::NameCheck want;
    } cases[] = {
        {"abcdefghij", peripheral::NameOk},
        {"abcdefghijk", peripheral::NameTooLong},
        {"a b", peripheral::NameHasSpace},
        {"abcdefghij k", peripheral::NameTooLong}, // too long wins
        {QString::fromUtf8("abcdefghi\xf0\x9f\x98\x80"), peripheral::NameTooLong}, // an emoji is 2 units
        {QString::fromUtf8("abcdefgh\xf0\x9f\x98\x80"), peripheral::NameOk},
        {"a\tb", peripheral::NameHasControl},
        {"", peripheral::NameEmpty},
    };
    for (const Case& c : cases) EXPECT_EQ(peripheral::CheckName(c.name), c.want) << c.name.toStdString();
    EXPECT_EQ(peripheral::KindByDeviceName(QString::fromStdString(kDoor)), 0);
    EXPECT_EQ(peripheral::KindByPageClass("GasDetectorView"), 6);
    bool ok = true;
    EXPECT_TRUE(peripheral::ParseList("{\"Consumer.AddedAlarmDev\":{\"ConsumerAlarmDevList\":[{\"DevName\":\"a\"},3]}}", &ok).size() == 2);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(peripheral::ParseList("nope", &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(PeripheralTest, ListShowsKindAndName) {
    auto* vc = openList(Entry("front", "0x01", kDoor) + "," + Entry("odd", "0x02", "unknown"));
    auto read = capidouble::Last("TESK_DevGetConfigJson");
    EXPECT_EQ(read.arg(2), "Consumer.AddedAlarmDev");
    EXPECT_EQ(read.arg(3), "4096");
    EXPECT_EQ(read.arg(4), "-1");
    EXPECT_EQ(read.arg(5), "15000");
    EXPECT_EQ(read.seq, 0);
    ASSERT_EQ(vc->detailArray().size(), 2);
    TableViewCell* c = vc->tableView()->cellForRow(0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->findChild<QLabel*>("managentimageView")->property("imageName").toString(), "AE_0");
    EXPECT_EQ(c->findChild<QLabel*>("managentTypeLab")->text(),
              GUI::GUI_TS("Peripherals_Management") + "(" + GUI::GUI_TS("Door_Magnet") + ")");
    EXPECT_EQ(c->findChild<QLabel*>("managentNameLab")->text(), "front");
    // Kind and name end before the Delete button, whole or at a smaller size; the kind's picture is there.
    const QStringList faults = screenchecks::HiddenFaults(&nav) + screenchecks::ClippedFaults(&nav) + screenchecks::PictureFaults(&nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, XS_REFERENCE_DIR "/peripherals.png"));

    // A failed read keeps the rows; an answer without the array empties them.
    capidouble::Deliver(vc->alarms()->receiver(), 5128, 0, {.param1 = -10005, .str = "Consumer.AddedAlarmDev"});
    pump();
    EXPECT_EQ(vc->detailArray().size(), 2);
    capidouble::Deliver(vc->alarms()->receiver(), 5128, 0, {.param1 = 1, .str = "Consumer.AddedAlarmDev", .data = "{\"Name\":\"x\"}"});
    pump();
    EXPECT_TRUE(vc->detailArray().isEmpty());
}

// The rows follow the window through any order of sizes: each kind's picture at the left, the
// kind and the name beside it (never over it, never far from it), the Delete key at the right
// edge, the row as wide as the window.
TEST_F(PeripheralTest, RowsFollowEveryResize) {
    auto* vc = openList(Entry("front", "0x01", kDoor) + "," + Entry("a-long-name", "0x02", "\u70df\u611f\u63a2\u6d4b\u5668"));
    ASSERT_EQ(vc->detailArray().size(), 2);
    for (QSize size : {QSize(320, 568), QSize(375, 667), QSize(1280, 800), QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        nav.resize(size);
        pump();
        for (int row = 0; row < 2; ++row) {
            TableViewCell* c = vc->tableView()->cellForRow(row);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->width(), size.width());
            auto* img = c->findChild<QLabel*>("managentimageView");
            auto* type = c->findChild<QLabel*>("managentTypeLab");
            auto* name = c->findChild<QLabel*>("managentNameLab");
            auto* del = c->findChild<QPushButton*>("deleteButton");
            EXPECT_EQ(img->geometry(), Points::rect(20, 0, 66, 66));
            for (QLabel* l : {type, name}) {
                // Ten points right of the picture, ending before the Delete key.
                EXPECT_EQ(l->x(), img->geometry().right() + 1 + Points::pt(10)) << l->objectName().toStdString();
                EXPECT_LT(l->geometry().right(), del->x()) << l->objectName().toStdString();
            }
            EXPECT_EQ(del->geometry().right(), c->width() - 1 - Points::pt(10));
            EXPECT_EQ(type->geometry().bottom() + 1, name->y());
        }
        // Both lines whole at every size (a smaller face where the room is short).
        EXPECT_EQ(vc->tableView()->cellForRow(1)->findChild<QLabel*>("managentNameLab")->text(), "a-long-name");
        const QStringList faults = screenchecks::HiddenFaults(&nav) + screenchecks::ClippedFaults(&nav);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
}

// A read that fails says so and why, with the key that reads again: over the rows it could not
// renew, and over an empty list (never a blank screen as if there were no peripherals); an
// answer that lists none says that there is none. One table of outcomes, rows before or not.
TEST_F(PeripheralTest, AFailedReadSaysWhyAndReadsAgain) {
    struct Case {
        const char* what;
        std::string before;  // the rows of the first read ("": none)
        int code;
    } cases[] = {
        {"no answer, no rows", "", -10005},
        {"no answer over rows", Entry("front", "0x01", kDoor), -10005},
        {"a refused login, no rows", "", -11301},
        {"a refusal over rows", Entry("front", "0x01", kDoor), -11301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capidouble::Reset();
        auto* vc = openList(c.before);
        const int rows = c.before.empty() ? 0 : 1;
        ASSERT_EQ(vc->detailArray().size(), rows);
        EXPECT_EQ(vc->emptyLabel()->isVisible(), rows == 0);
        EXPECT_EQ(vc->emptyLabel()->text(), GUI::GUI_TS("No_Peripherals"));
        EXPECT_FALSE(vc->notReadBanner()->isVisible());
        capidouble::Deliver(vc->alarms()->receiver(), 5128, 0, {.param1 = c.code, .str = "Consumer.AddedAlarmDev"});
        pump();
        EXPECT_EQ(vc->detailArray().size(), rows);
        ASSERT_TRUE(vc->notReadBanner()->isVisible());
        EXPECT_EQ(vc->notReadLabel()->text(), ResultWords::of(c.code));
        EXPECT_FALSE(vc->emptyLabel()->isVisible());
        // Under the title bar, the rows under it, at every size.
        for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(375, 667)}) {
            nav.resize(size);
            pump();
            const QRect banner = vc->notReadBanner()->geometry();
            EXPECT_EQ(banner.top(), vc->navBar()->geometry().bottom() + 1);
            EXPECT_EQ(banner.width(), vc->width());
            EXPECT_GE(vc->tableView()->y(), banner.bottom());
            const QStringList faults = screenchecks::HiddenFaults(&nav) + screenchecks::ClippedFaults(&nav);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        }
        auto* again = vc->notReadBanner()->findChild<QPushButton*>("readAgainButton");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), GUI::GUI_TS("Config_Read_Again"));
        const int reads = capidouble::Count("TESK_DevGetConfigJson");
        capidouble::Script(5128, {.param1 = 1, .str = "Consumer.AddedAlarmDev", .data = List(c.before)});
        QTest::mouseClick(again, Qt::LeftButton);
        pump();
        EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), reads + 1);
        // Read this time: the banner goes.
        EXPECT_FALSE(vc->notReadBanner()->isVisible());
        EXPECT_EQ(vc->detailArray().size(), rows);
        vc->backAction();
        pump();
    }
}

TEST_F(PeripheralTest, RenameChecksAndSends) {
    auto* vc = openList(Entry("front", "0x01", kDoor) + "," + Entry("back", "id\\\"\\\\2", kDoor));
    vc->renameRow(0, "abcdefghijk");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("You enter the character is too long"));
    vc->renameRow(0, "a b");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Input the name cannot contain Spaces"));
    vc->renameRow(0, "a\nb");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GUI_TS("Input_Name_Invalid_Char"));
    vc->renameRow(0, "");
    EXPECT_EQ(capidouble::Count("TESK_DevCmdGeneral"), 0);

    vc->renameRow(0, "abcdefghij");
    ASSERT_EQ(capidouble::Count("TESK_DevCmdGeneral"), 1);
    auto call = capidouble::Last("TESK_DevCmdGeneral");
    EXPECT_EQ(call.arg(1), kDev);
    EXPECT_EQ(call.arg(2), "2012");
    EXPECT_EQ(call.arg(3), "ChangeDevName");
    EXPECT_EQ(call.arg(4), "4096");
    EXPECT_EQ(call.arg(5), "5000");
    const std::string body = call.arg(6);
    EXPECT_EQ(call.arg(7), std::to_string(body.size()));
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.back(), '\0');
    EXPECT_EQ(body.rfind("{ \"Name\" : \"OPConsumerProCmd\", \"SessionID\" : \"0x00000002\", \"OPConsumerProCmd\" : {", 0), 0u);
    EXPECT_EQ(body.substr(body.size() - 4, 3), "} }");
    EXPECT_EQ(call.arg(8), "-1");
    EXPECT_EQ(call.seq, 0);

    // A device id goes back escaped.
    vc->renameRow(1, "x");
    EXPECT_NE(capidouble::Last("TESK_DevCmdGeneral").arg(6).find("\"Arg1\" : \"id\\\"\\\\2\""), std::string::npos);

    // Ret 100 reads the list again; another Ret says so; a failure shows the code's text.
    const int reads = capidouble::Count("TESK_DevGetConfigJson");
    cmdAnswer(vc, "ChangeDevName", 1, "{\"Name\":\"OPConsumerProCmd\",\"Ret\":100}");
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), reads + 1);
    cmdAnswer(vc, "ChangeDevName", 1, "{\"Name\":\"OPConsumerProCmd\",\"Ret\":607}");
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), reads + 1);
    EXPECT_EQ(ProgressHUD::instance().kind(), ProgressHUD::Error);
    ProgressHUD::instance().dismiss();
    cmdAnswer(vc, "DeleteDev", -11406, "");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GetErrorStr(-11406));
    timers.advance(3000);
    EXPECT_FALSE(ProgressHUD::instance().isShown());
    // Another command id is not ours.
    capidouble::Deliver(vc->alarms()->receiver(), 5131, 0, {.param1 = 1, .param3 = 1450, .str = "ChangeDevName", .data = "{\"Ret\":100}"});
    pump();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), reads + 1);

    // The rename dialog opens from a row tap, non-modally: titled, an empty field, no message.
    vc->tableView()->tapRow(0);
    ASSERT_TRUE(vc->renameDialog());
    EXPECT_FALSE(vc->renameDialog()->isModal() && vc->renameDialog()->windowModality() == Qt::ApplicationModal);
    EXPECT_EQ(vc->renameDialog()->windowTitle(), GUI::GUI_TS("Modify_the_peripherals_name"));
    EXPECT_TRUE(vc->renameDialog()->textValue().isEmpty());
    for (QLabel* l : vc->renameDialog()->findChildren<QLabel*>())
        EXPECT_FALSE(l->isVisible() && !l->text().isEmpty()) << l->text().toStdString();
    vc->renameDialog()->setTextValue("door1");
    vc->renameDialog()->accept();
    EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(6).find("\"Arg2\" : \"door1\"") != std::string::npos, true);
}

TEST_F(PeripheralTest, DeleteSendsTheRowId) {
    auto* vc = openList(Entry("front", "0x01", kDoor));
    TableViewCell* c = vc->tableView()->cellForRow(0);
    QTest::mouseClick(c->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    auto call = capidouble::Last("TESK_DevCmdGeneral");
    EXPECT_EQ(call.arg(3), "DeleteDev");
    EXPECT_NE(call.arg(6).find("{\"Cmd\" : \"DeleteDev\", \"Arg1\" : \"0x01\", \"Arg2\" : \"\"}"), std::string::npos);
    EXPECT_EQ(vc->detailArray().size(), 1); // until the device's list says otherwise
}

TEST_F(PeripheralTest, PairingGridAndStart) {
    auto* list = openList("");
    QTest::mouseClick(list->addButton(), Qt::LeftButton);
    auto* vc = qobject_cast<AddManagementViewController*>(nav.top());
    ASSERT_TRUE(vc);
    EXPECT_EQ(vc->imagesCount(), 7);
    // Rows of 3, 3 and 1.
    std::map<int, int> perRow;
    for (int i = 0; i < 7; ++i) {
        QWidget* item = vc->gridView()->findChild<QWidget*>(QStringLiteral("kindItem%1").arg(i));
        ASSERT_TRUE(item);
        perRow[item->y()]++;
    }
    ASSERT_EQ(perRow.size(), 3u);
    auto it = perRow.begin();
    EXPECT_EQ(it++->second, 3);
    EXPECT_EQ(it++->second, 3);
    EXPECT_EQ(it->second, 1);
    // Every kind's name whole inside the grid ("Gas detector" was cut at the grid's foot), every picture there.
    const QStringList faults = screenchecks::HiddenFaults(&nav) + screenchecks::ClippedFaults(&nav) + screenchecks::PictureFaults(&nav);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    EXPECT_TRUE(screenshot::MatchesReference(&nav, XS_REFERENCE_DIR "/pairing_grid.png"));
    // The grid follows the window through any order of sizes: items inside it, none over
    // another, every name whole.
    for (QSize size : {QSize(320, 568), QSize(1280, 800), QSize(320, 568), QSize(375, 667)}) {
        SCOPED_TRACE(size.width());
        nav.resize(size);
        pump();
        QList<QRect> items;
        for (int i = 0; i < 7; ++i) {
            QWidget* item = vc->gridView()->findChild<QWidget*>(QStringLiteral("kindItem%1").arg(i));
            const QRect r(item->mapTo(&nav, QPoint(0, 0)), item->size());
            EXPECT_TRUE(nav.rect().contains(r)) << i;
            for (const QRect& o : items) EXPECT_FALSE(o.intersects(r)) << i;
            items << r;
        }
        const QStringList sized = screenchecks::HiddenFaults(&nav) + screenchecks::ClippedFaults(&nav);
        EXPECT_TRUE(sized.isEmpty()) << sized.join("\n").toStdString();
    }

    vc->addmanagement(0);
    FTTBasicView* page = vc->controlView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "DoorMagnetView");
    const QStringList pageFaults = screenchecks::PictureFaults(page);
    EXPECT_TRUE(pageFaults.isEmpty()) << pageFaults.join("\n").toStdString();
    QTest::mouseClick(page->selectedBtn(), Qt::LeftButton);
    QTest::mouseClick(page->selectedBtn(), Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_DevCmdGeneral"), 1);
    auto call = capidouble::Last("TESK_DevCmdGeneral");
    EXPECT_EQ(call.arg(3), "StartAddDev");
    EXPECT_EQ(call.arg(5), "20000");
    EXPECT_NE(call.arg(6).find("\"Arg1\" : \"" + kDoor + "\""), std::string::npos);
    EXPECT_TRUE(page->indicatorView()->isAnimating());
    EXPECT_FALSE(vc->ablePair());

    // Any answer lets the next press send a start again: a stop answer, one of another kind.
    const struct {
        int id;
        capidouble::Answer answer;
    } others[] = {
        {5131, {.param1 = 1, .param3 = 2012, .str = "StopAddDev", .data = "{\"Ret\":100}"}},
        {5128, {.param1 = 1, .str = "Consumer.AddedAlarmDev", .data = "{}"}},
    };
    int sent = 1;
    for (const auto& o : others) {
        capidouble::Deliver(vc->alarms()->receiver(), o.id, 0, o.answer);
        pump();
        EXPECT_TRUE(vc->ablePair()) << o.id;
        QTest::mouseClick(page->selectedBtn(), Qt::LeftButton);
        EXPECT_EQ(capidouble::Count("TESK_DevCmdGeneral"), ++sent) << o.id;
        EXPECT_EQ(capidouble::Last("TESK_DevCmdGeneral").arg(3), "StartAddDev") << o.id;
        EXPECT_FALSE(vc->ablePair()) << o.id;
    }

    // Paired: the screen closes and the list, in view again, reads its peripherals.
    const int reads = capidouble::Count("TESK_DevGetConfigJson");
    cmdAnswer(vc, "StartAddDev", 1, "{\"Name\":\"OPConsumerProCmd\",\"Ret\":100}");
    EXPECT_FALSE(nav.contains(vc));
    pump();
    EXPECT_EQ(capidouble::Count("TESK_DevGetConfigJson"), reads + 1);
}

TEST_F(PeripheralTest, RefusalsStopTheIndicatorForGood) {
    struct Case {
        int param1;
        std::string reply;
        QString text;
    } cases[] = {
        {1, "{\"Ret\":108}", GUI::GUI_TS("No button operation")},
        {1, "{\"Ret\":112}", GUI::GUI_TS("Existing equipment")},
        {1, "{\"Ret\":140}", GUI::GUI_TS("According to the wrong button")},
        // No reply text: the answer's error (a success without one is a bad answer).
        {1, "", GUI::GetErrorStr(AlarmAdapter::kBadAnswer)},
        {-11406, "", GUI::GetErrorStr(-11406)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        capidouble::Reset();
        auto* vc = new AddManagementViewController();
        vc->setPushSerial(kDev);
        vc->resize(nav.size());
        nav.present(vc);
        vc->addmanagement(3);
        FTTBasicView* page = vc->controlView();
        page->waitForRespond();
        EXPECT_NE(capidouble::Last("TESK_DevCmdGeneral").arg(6).find("\xe7\x83\x9f\xe6\x84\x9f"), std::string::npos);
        cmdAnswer(vc, "StartAddDev", c.param1, c.reply);
        EXPECT_EQ(ProgressHUD::instance().text(), c.text);
        EXPECT_FALSE(page->indicatorView()->isAnimating());
        EXPECT_TRUE(nav.contains(vc));
        EXPECT_TRUE(vc->ablePair());
        // A refusal's words for 1 s, an error's for 3 s.
        timers.advance(c.reply.empty() ? 3000 : 1000);
        EXPECT_FALSE(ProgressHUD::instance().isShown());
        timers.advance(10000); // no restart at 9 s
        EXPECT_FALSE(page->indicatorView()->isAnimating());
        nav.dismiss(vc);
    }
    // Without an answer the indicator pauses at 7 s and runs again at 9 s.
    capidouble::Reset();
    auto* vc = new AddManagementViewController();
    vc->setPushSerial(kDev);
    vc->resize(nav.size());
    nav.present(vc);
    vc->addmanagement(1);
    vc->controlView()->waitForRespond();
    timers.advance(7000);
    EXPECT_FALSE(vc->controlView()->indicatorView()->isAnimating());
    timers.advance(2000);
    EXPECT_TRUE(vc->controlView()->indicatorView()->isAnimating());
    // A timed-out start shows the code's text and stops it.
    cmdAnswer(vc, "StartAddDev", -10005, "");
    EXPECT_EQ(ProgressHUD::instance().text(), GUI::GetErrorStr(-10005));
    EXPECT_FALSE(vc->controlView()->indicatorView()->isAnimating());
}

// The hint page's "All_Done" shows its picture while pressed; the explanation takes three
// lines at the most, the third cut with an ellipsis when the words go on.
TEST_F(PeripheralTest, HintPageKeyAndExplanation) {
    auto* vc = new AddManagementViewController();
    vc->setPushSerial(kDev);
    vc->resize(nav.size());
    nav.present(vc);
    vc->addmanagement(0);
    FTTBasicView* page = vc->controlView();
    ASSERT_TRUE(page);
    pump();
    QPushButton* done = page->selectedBtn();
    EXPECT_EQ(done->property("highlightedImageName").toString(), "btn_login_bg_normal");
    EXPECT_FALSE(Images::named("btn_login_bg_normal").isNull());
    const QPoint beside(done->width() / 10, done->height() / 2);
    const QColor up = done->grab().toImage().pixelColor(beside);
    done->setDown(true);
    const QColor down = done->grab().toImage().pixelColor(beside);
    done->setDown(false);
    EXPECT_NE(up, down);

    QLabel* l = page->explainLabel();
    const QString whole = GUI::GUI_TS("Open_device_first");
    for (int width : {375, 320, 160}) {
        SCOPED_TRACE(width);
        page->resize(width, 667);
        pump();
        const int lines = l->text().count(u'\n') + 1;
        EXPECT_LE(lines, 3);
        EXPECT_LE(l->height(), 3 * QFontMetrics(l->font()).lineSpacing() + 2);
        EXPECT_EQ(l->property("fullText").toString(), whole);
        // Cut only where the words need more than three lines.
        if (width == 160) EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
        else EXPECT_EQ(QString(l->text()).replace(u'\n', u' ').simplified(), QString(whole).replace(u'\n', u' ').simplified());
    }
}

TEST_F(PeripheralTest, BackOfTheHintPageStops) {
    auto* vc = new AddManagementViewController();
    vc->setPushSerial(kDev);
    vc->resize(nav.size());
    nav.present(vc);
    vc->addmanagement(6);
    QPointer<FTTBasicView> page = vc->controlView();
    QTest::mouseClick(page->backBtn(), Qt::LeftButton);
    ASSERT_EQ(capidouble::Count("TESK_DevCmdGeneral"), 1);
    auto call = capidouble::Last("TESK_DevCmdGeneral");
    EXPECT_EQ(call.arg(3), "StopAddDev");
    EXPECT_EQ(call.arg(5), "5000");
    EXPECT_NE(call.arg(6).find("{\"Cmd\" : \"StopAddDev\", \"Arg1\" : \"\", \"Arg2\" : \"\"}"), std::string::npos);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

} // namespace
