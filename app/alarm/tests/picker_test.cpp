// The date and channel bar and its picker.
#include <QCalendarWidget>
#include <QFontInfo>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include "AlarmFixture.h"
#include "alarm/AlarmScreens.h"
#include "alarm/PushWarningViewController.h"
#include "alarm/SelectTimeAndChannelVeiw.h"
#include "shell/NavigationStack.h"
#include "shell/SettingsStore.h"
#include "testing/McDouble.h"
#include "testing/ScreenshotCompare.h"

namespace {

class Listener : public SelectedTimeAndChannelVeiewDelegate {
public:
    void resetDay(const QString& day, const QString& channel) override { calls.push_back({day, channel}); }
    std::vector<std::pair<QString, QString>> calls;
};

class PickerTest : public AlarmFixture {
protected:
    void SetUp() override {
        AlarmFixture::SetUp();
        host.resize(320, 568);
        bar = new SelectTimeAndChannelVeiw(&host);
        bar->setFrame(QRect(0, 524, 320, 44));
        bar->setDelegate(&listener);
        bar->setTotalChannel(4);
        host.show();
    }
    QWidget host;
    SelectTimeAndChannelVeiw* bar = nullptr;
    Listener listener;
};

TEST_F(PickerTest, StartsAtTodayAndChannelZero) {
    EXPECT_EQ(bar->dateLabel()->text(), "2024/03/05");
    // Channel 0, the device's first: the channel text's number is the device's.
    EXPECT_EQ(bar->channelLabel()->text(), "Channel: 0 ");
    EXPECT_EQ(DayText::parse("2024/03/05"), QDate(2024, 3, 5));
    EXPECT_EQ(PushWarningViewController::transformationDataformat("2024/03/05"), "2024-03-05");
    EXPECT_TRUE(PushWarningViewController::transformationDataformat(QString()).isNull());
}

// The calendar names months and week days in the language chosen in the settings.
TEST_F(PickerTest, CalendarSpeaksTheChosenLanguage) {
    const struct {
        const char* stored;
        const char* month;    // in March's name, as the calendar's month button shows it
        const char* weekday;  // in Tuesday's short name
    } cases[] = {{"english", "March", "Tue"}, {"zh_tw", "月", "二"}, {"zh_cn", "月", "二"}, {"ko_kr", "월", "화"}};
    for (const auto& c : cases) {
        SettingsStore::standard().setValue(QStringLiteral("Language_String"), QString::fromLatin1(c.stored));
        QWidget other;
        other.resize(320, 568);
        auto* picker = new ZQDatePicker(&other);
        QCalendarWidget* cal = picker->datePicker();
        cal->setSelectedDate(QDate(2024, 3, 5));
        cal->setCurrentPage(2024, 3);
        auto* month = cal->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        ASSERT_NE(month, nullptr);
        EXPECT_TRUE(month->text().contains(QString::fromUtf8(c.month))) << c.stored << ": " << month->text().toStdString();
        EXPECT_TRUE(cal->locale().dayName(2, QLocale::ShortFormat).contains(QString::fromUtf8(c.weekday)))
            << c.stored << ": " << cal->locale().dayName(2, QLocale::ShortFormat).toStdString();
    }
    SettingsStore::standard().remove(QStringLiteral("Language_String"));
}

// What the list reads back from a label: the number the label shows, the device's own from 0;
// a text of fewer than three pieces reads as 0.
TEST(ChannelText, ShownAndReadBackFromZero) {
    const struct {
        const char* name;
        const char* shown;
        int back;
    } cases[] = {{"0", "Channel: 0 ", 0}, {"1", "Channel: 1 ", 1}, {"15", "Channel: 15 ", 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(DayText::channelText(c.name), c.shown) << c.name;
        EXPECT_EQ(DayText::channelNumber(DayText::channelText(c.name)), c.back) << c.name;
    }
    EXPECT_EQ(DayText::channelNumber("Channel:"), 0);
    EXPECT_EQ(DayText::channelNumber("Channel: 0 "), 0);
    EXPECT_EQ(DayText::channelNumber("Channel: 7"), 0);
    EXPECT_EQ(DayText::channelNumber("Channel: 7 "), 7);
}

TEST_F(PickerTest, OpensClosesAndSwitchesPages) {
    QTest::mouseClick(bar->selectChannelButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->isShowBlurView());
    ZQDatePicker* p = bar->datePicker();
    ASSERT_TRUE(p);
    ASSERT_TRUE(bar->blurView());
    EXPECT_EQ(bar->blurView()->property("tag").toInt(), 1001);
    EXPECT_EQ(p->page(), 1); // opened on the channel page
    EXPECT_TRUE(p->channelButton()->isChecked());
    EXPECT_EQ(p->channelArray(), (QStringList{"0", "1", "2", "3"}));
    // The wheel's rows are the channel names, from "0" like the label.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->channelPicker()->item(i)->text(), QString::number(i));
    // Every row, the first included, in the picker keys' readable type and a row a finger hits.
    for (int i = 0; i < 4; ++i) {
        QListWidgetItem* row = p->channelPicker()->item(i);
        EXPECT_EQ(QFontInfo(row->font()).pixelSize(), 18) << i;
        EXPECT_GE(p->channelPicker()->visualItemRect(row).height(), 32) << i;
    }
    EXPECT_EQ(p->datePicker()->maximumDate(), QDate(2024, 3, 5)); // no day after today
    EXPECT_EQ(p->size(), QSize(280, 300));
    p->scrollToPage(0);
    EXPECT_TRUE(p->dateButton()->isChecked());
    EXPECT_FALSE(p->channelButton()->isChecked());
    p->selectedChannel();
    EXPECT_TRUE(p->channelButton()->isChecked());

    // Tapping the bar's day while open closes; again opens on the date page.
    QTest::mouseClick(bar->selectDateButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isShowBlurView());
    EXPECT_FALSE(bar->datePicker());
    QTest::mouseClick(bar->selectDateButton(), Qt::LeftButton);
    ASSERT_TRUE(bar->datePicker());
    EXPECT_EQ(bar->datePicker()->page(), 0);
    // Back closes, and one tap opens again.
    QTest::mouseClick(bar->datePicker()->backButton(), Qt::LeftButton);
    EXPECT_FALSE(bar->isShowBlurView());
    QTest::mouseClick(bar->selectChannelButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->isShowBlurView());
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(PickerTest, SetAppliesOnlyAChange) {
    bar->selectDate();
    ZQDatePicker* p = bar->datePicker();
    QTest::mouseClick(p->setButton(), Qt::LeftButton); // nothing changed
    EXPECT_TRUE(bar->isShowBlurView());
    EXPECT_TRUE(listener.calls.empty());

    p->channelPicker()->setCurrentRow(2);
    emit p->channelPicker()->itemClicked(p->channelPicker()->item(2));
    p->set();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].second, "2");
    EXPECT_EQ(bar->channelLabel()->text(), "Channel: 2 ");
    EXPECT_FALSE(bar->isShowBlurView());

    // A new day alone sets the channel back to 0.
    bar->selectDate();
    bar->datePicker()->datePicker()->setSelectedDate(QDate(2024, 3, 1));
    bar->datePicker()->set();
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[1], std::make_pair(QString("2024/03/01"), QString("0")));
    EXPECT_EQ(bar->dateLabel()->text(), "2024/03/01");
    EXPECT_EQ(bar->channelLabel()->text(), "Channel: 0 ");
}

// A device that reports no channel: an empty wheel, and a choice names channel 0.
TEST_F(PickerTest, NoChannelsGiveAnEmptyWheelAndChannelZero) {
    bar->setTotalChannel(0);
    bar->selectChannel();
    ZQDatePicker* p = bar->datePicker();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->channelArray().isEmpty());
    p->datePicker()->setSelectedDate(QDate(2024, 3, 2));
    p->set();
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0], std::make_pair(QString("2024/03/02"), QString("0")));
    EXPECT_EQ(bar->channelLabel()->text(), "Channel: 0 ");
}

TEST_F(PickerTest, AChoiceSearchesTheListAgainWithTheLabels) {
    NavigationStack nav;
    nav.resize(320, 568);
    nav.setRoot(new QWidget());
    capidouble::Script(5109, capidouble::Answer{.param1 = 1, .param3 = 4, .data = [] {
                           std::string b(816, '\0');
                           b[288] = 2;
                           return b;
                       }()});
    PushWarningViewController* vc = AlarmScreens::openAlarmList(nav.currentWidget(), "0123456789abcdef");
    pump();
    SelectTimeAndChannelVeiw* b = vc->selectedTimeAndChannel();
    ASSERT_EQ(b->totalChannel(), 2);
    b->selectChannel();
    ASSERT_TRUE(b->datePicker());
    b->datePicker()->channelPicker()->setCurrentRow(1);
    emit b->datePicker()->channelPicker()->itemClicked(b->datePicker()->channelPicker()->item(1));
    b->datePicker()->datePicker()->setSelectedDate(QDate(2024, 3, 4));
    b->datePicker()->set();
    EXPECT_EQ(capidouble::Count("MC_SearchAlarmInfo"), 2);
    SMCSearchAlarmInfo q = capidouble::mc::LastSearch();
    EXPECT_EQ(q.channel, 1);
    EXPECT_EQ(q.startTime.day, 4);
    EXPECT_EQ(q.endTime.day, 4);
    while (nav.depth() > 1) nav.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PickerTest, Screenshot) {
    bar->selectDate();
    EXPECT_TRUE(screenshot::MatchesReference(&host, XS_REFERENCE_DIR "/picker.png"));
}

} // namespace
