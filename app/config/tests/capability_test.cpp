// The encode capability record, the form builder over the shipped form descriptions, and the
// expandable check row (offscreen platform).
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstring>
#include "TeskSDK/TeskSDK.h"
#include "encode/EncodeCapabilityData.h"
#include "form/ExpansionTableViewCell.h"
#include "form/UIControlFromGeneral.h"
#include "shell/AppPaths.h"
#include "shell/Images.h"
#include "shell/Language.h"
#include "shell/Points.h"

namespace {

// Text that fails to parse, or whose root is not an object, comes back as an empty object, so a
// slip in a literal shows up as zeros in the record instead of as a parse error.
QJsonObject Obj(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Works on the shared instance: the source set here stays in place after the call, so a test may
// ask shareInstance() for the same record again. The record is returned by value, and a later
// Build does not alter an earlier result.
CONFIG_EncodeAbility Build(const QJsonObject& o) {
    EncodeCapabilityData* d = EncodeCapabilityData::shareInstance();
    d->setSoureData(o);
    return d->encodeCfg();
}

// Numbers, decimal text, "0x" text and booleans all convert; "0xFFF" gives 15*256 + 15*16 + 15 =
// 4095. Everything else, such as null, arrays, objects, "abc" or "10x0" with its misplaced x,
// gives 0. The two large cases cover the whole unsigned range: 4294967295.0 does not fit a signed
// int, and -1 wraps to 0xFFFFFFFF.
TEST(EncodeCapability, ValueConversion) {
    struct Case {
        QJsonValue v;
        uint32_t want;
    } cases[] = {
        {QJsonValue("0xFFF"), 4095u},      {QJsonValue(4095), 4095u},     {QJsonValue("4095"), 4095u},
        {QJsonValue("10x0"), 0u},          {QJsonValue("0x1"), 1u},       {QJsonValue(true), 1u},
        {QJsonValue(false), 0u},           {QJsonValue(), 0u},            {QJsonValue(QJsonArray{1}), 0u},
        {QJsonValue(QJsonObject()), 0u},   {QJsonValue("0xFFFFFFFF"), 0xFFFFFFFFu},
        {QJsonValue(4294967295.0), 0xFFFFFFFFu}, {QJsonValue(-1), 0xFFFFFFFFu}, {QJsonValue("abc"), 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeCapabilityData::JsonValueToUInt(c.v), c.want) << QJsonDocument(QJsonArray{c.v}).toJson().toStdString();
    // The signed reading keeps the same 32 bits, so all ones come out as -1 and are not clamped to
    // the largest int.
    EXPECT_EQ(EncodeCapabilityData::JsonValueToInt(QJsonValue("0xFFFFFFFF")), -1);
}

TEST(EncodeCapability, ScalarsAndStreams) {
    // The entries spell the same facts in different ways (true, 1, "0x1"; "0xFFF", 4095, "4095"),
    // because a source may mix booleans, numbers and text for one field.
    CONFIG_EncodeAbility c = Build(Obj(R"({"MaxEncodePower":"0x00FF0000","ChannelMaxSetSync":1,"MaxBitrate":"8192",
        "EncodeInfo":[{"Enable":true,"HaveAudio":"0x1","CompressionMask":"0x40","ResolutionMask":"0xFFF","StreamType":3},
                      {"Enable":1,"ResolutionMask":4095},{"Enable":"0x1","ResolutionMask":"4095"},{"Enable":0},{"Enable":false},
                      {"Enable":true,"ResolutionMask":"0x7"}],
        "CombEncodeInfo":[{"Enable":true,"ResolutionMask":"0x18"}]})"));
    EXPECT_EQ(c.iMaxEncodePower, 0xFF0000u);
    EXPECT_EQ(c.iChannelMaxSetSync, 1);
    EXPECT_EQ(c.iMaxBps, 8192);
    // Entries 0 to 2 are enabled through true, 1 and "0x1"; entries 3 and 4 are disabled through 0
    // and false.
    const bool enabled[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.vEncodeInfo[i].bEnable, enabled[i]) << i;
        // The first source entry says "StreamType":3, yet the record holds 0: the stream type is
        // not taken from the source.
        EXPECT_EQ(c.vEncodeInfo[i].iStreamType, 0) << i;
        EXPECT_EQ(c.vCombEncInfo[i].iStreamType, 0) << i;
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.vEncodeInfo[i].uiResolution, 4095u) << i;
    EXPECT_TRUE(c.vEncodeInfo[0].bHaveAudio);
    EXPECT_EQ(c.vEncodeInfo[0].uiCompression, 0x40u);
    EXPECT_EQ(c.vEncodeInfo[1].uiCompression, 0u); // a missing key reads as 0
    EXPECT_EQ(c.vCombEncInfo[0].uiResolution, 0x18u);
    EXPECT_FALSE(c.vCombEncInfo[1].bEnable);
    // The sixth stream object has nowhere to go; nothing after the five entries is touched.
    EXPECT_EQ(c.iMaxBps, 8192);
}

TEST(EncodeCapability, PerChannelListsAreBoundedAndRebuiltFromScratch) {
    QJsonArray forty, four, nested;
    // Forty values against the 32 slots checked below, so the last eight (1032 to 1039) must be
    // dropped without being written past the end.
    for (int i = 0; i < 40; ++i) forty.append(1000 + i);
    // Gives "0x10", "0x11", "0x12" and "0x13", which read back as 16 to 19.
    for (int i = 0; i < 4; ++i) four.append(QString::asprintf("0x%x", 16 + i));
    for (int i = 0; i < 40; ++i) {
        QJsonArray row;
        // Columns stay below 100, so every cell has its own value: row 2, column 5 is 205. Swapped
        // indices or a row written at the wrong offset would therefore show.
        for (int j = 0; j < 40; ++j) row.append(i * 100 + j);
        nested.append(row);
    }
    QJsonObject big{{"MaxEncodePowerPerChannel", forty}, {"ImageSizePerChannel", forty}, {"ExImageSizePerChannel", forty},
                    {"ExImageSizePerChannelEx", nested}};
    CONFIG_EncodeAbility c = Build(big);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(c.nMaxPowerPerChannel[i], 1000u + i);
        EXPECT_EQ(c.ImageSizePerChannel[i], 1000u + i);
        EXPECT_EQ(c.ExImageSizePerChannel[i], 1000u + i);
        for (int j = 0; j < 32; ++j) ASSERT_EQ(c.ExImageSizePerChannelEx[i][j], uint32_t(i * 100 + j));
    }
    // A write running over the end of the arrays would land in the stream entries, so a zero here
    // shows that the bounds hold.
    EXPECT_EQ(c.vEncodeInfo[0].uiResolution, 0u); // the stream lists lie after the arrays
    // Same source twice: the same record.
    CONFIG_EncodeAbility again = EncodeCapabilityData::shareInstance()->encodeCfg();
    // memcmp compares raw bytes, padding included, so this asks for more than equal fields:
    // nothing left over from memory may differ between two builds of one source.
    EXPECT_EQ(std::memcmp(&c, &again, sizeof c), 0);

    // A smaller device afterwards: nothing of the first one stays.
    CONFIG_EncodeAbility s = Build(QJsonObject{{"ImageSizePerChannel", four}, {"ExImageSizePerChannelEx", QJsonArray{QJsonValue(four)}}});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.ImageSizePerChannel[i], 16u + i);
    for (int i = 4; i < 32; ++i) EXPECT_EQ(s.ImageSizePerChannel[i], 0u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(s.nMaxPowerPerChannel[i], 0u);
        EXPECT_EQ(s.ExImageSizePerChannel[i], 0u);
    }
    // Index 3 is the last value supplied, 0x13 = 19. Column 4 and row 1 held 4 and 100 after the
    // larger source, so zeros there show that the record was cleared first.
    EXPECT_EQ(s.ExImageSizePerChannelEx[0][3], 19u);
    EXPECT_EQ(s.ExImageSizePerChannelEx[0][4], 0u);
    EXPECT_EQ(s.ExImageSizePerChannelEx[1][0], 0u);

    // Lists of the wrong kind, and no source at all, give zero.
    CONFIG_EncodeAbility w = Build(Obj(R"({"ImageSizePerChannel":"0xFF","EncodeInfo":{"Enable":true},"ExImageSizePerChannelEx":[5,[1]]})"));
    EXPECT_EQ(w.ImageSizePerChannel[0], 0u);
    EXPECT_FALSE(w.vEncodeInfo[0].bEnable);
    EXPECT_EQ(w.ExImageSizePerChannelEx[0][0], 0u);
    // The unusable first row still takes up its position: [1] lands in row 1 and is not moved up
    // to row 0.
    EXPECT_EQ(w.ExImageSizePerChannelEx[1][0], 1u);
    // The empty source also replaces the one left in the shared instance, and the record must then
    // be zero in every byte.
    EncodeCapabilityData::shareInstance()->setSoureData(QJsonObject());
    CONFIG_EncodeAbility z = EncodeCapabilityData::shareInstance()->encodeCfg();
    CONFIG_EncodeAbility zero;
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&z, &zero, sizeof z), 0);
}

// The builder is a shared instance and the resource folder a global setting, so both are put in
// order around each test to keep one test's forms out of the next.
class FormBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The English table has to be loaded before rows are built, because the expected texts
        // ("Automatic", "Menu") are translations of the keys in the form descriptions.
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
        AppPaths::setResources(QStringLiteral(XS_FORMS));
        b = UIControlFromGeneral::getInstance();
        // Comes after the folder is set, so that whatever the builder reads next comes from the
        // test's forms and not from an earlier cache.
        b->resetCaches();
    }
    // The folder is put back first and the caches dropped after it, so nothing read from the
    // test's forms outlives the test.
    void TearDown() override {
        AppPaths::setResources(QString());
        b->resetCaches();
    }
    UIControlFromGeneral* b = nullptr;
};

TEST_F(FormBuilderTest, OnlyTheEightFilesAndOnlyEntriesForEveryDevice) {
    // A file name outside the accepted set leaves the dictionary empty, and lookups by name then
    // return empty maps without failing.
    b->setPlistKey(QStringLiteral("Other.plist"));
    EXPECT_TRUE(b->getUIControlDic().isEmpty());
    for (const char* key : {"DayNight", "Flip", "Light", "Hidden"}) EXPECT_TRUE(b->getUIControlWithString(key).isEmpty());
    b->setPlistKey(QStringLiteral("Settings.plist")); // one of the eight, not shipped to the test
    EXPECT_TRUE(b->getUIControlDic().isEmpty());

    b->setPlistKey(QStringLiteral("ControlList.plist"));
    EXPECT_EQ(b->getUIControlDic().size(), 5);
    EXPECT_TRUE(b->getUIControlWithString("Hidden").isEmpty()); // "DeviceType" 1
    EXPECT_FALSE(b->getUIControlWithString("Flip").isEmpty());  // no "DeviceType"
    EXPECT_TRUE(b->getUIControlWithString("Nothing").isEmpty());
    EXPECT_EQ(b->controlDic().size(), 5);
    EXPECT_EQ(b->comboxControl(), UICommboxCloseControl::getCommboxControlInstance());
}

TEST_F(FormBuilderTest, RowsAndControlsSizedToTheScreen) {
    b->setPlistKey(QStringLiteral("ControlList.plist"));
    QObject owner;
    QList<ConfigMode*> rows;
    // Hidden is looked up like the rest but yields an empty map, so these five names produce only
    // four rows.
    for (const char* key : {"DayNight", "Flip", "Light", "Sync", "Hidden"}) b->addDataArray(b->getUIControlWithString(key), rows, &owner);
    // Appends the closing placeholder row, which brings the count to five and is checked as
    // rows[4] below.
    b->addDataArrayToArray(rows, &owner);
    ASSERT_EQ(rows.size(), 5); // the withheld entry adds nothing
    // Positions are computed in points from the screen width; Points::pt and Points::rect turn
    // them into the pixels the widgets report.
    const int W = (int)Points::kScreenWidth;

    ConfigMode* combo = rows[0];
    EXPECT_EQ(combo->style, CellTypeCommbox);
    EXPECT_EQ(combo->title, "Day_Night_Mode");
    EXPECT_EQ(combo->detailTitle, "Automatic");
    EXPECT_EQ(combo->showArray, (QStringList{"Menu", "Automatic"}));
    EXPECT_EQ(combo->intValues, (QList<int>{0, 1}));
    EXPECT_EQ(combo->intValueType, 16);
    ASSERT_TRUE(combo->combox);
    EXPECT_EQ(combo->combox->geometry().width(), Points::pt(108));
    // The box is 108 wide and starts at W - 128, which leaves 20 points free at the right edge.
    EXPECT_EQ(combo->combox->geometry().x(), Points::pt(W - 128));
    EXPECT_EQ(combo->combox->geometry().y(), Points::pt(10));
    EXPECT_EQ(ViewTag(combo->combox), kTagCommbox);
    EXPECT_EQ(combo->combox->dropDelegate(), UICommboxCloseControl::getCommboxControlInstance());

    ASSERT_TRUE(rows[1]->swth);
    // Starting at W - 70 with a width of 70, the switch ends exactly at the right edge.
    EXPECT_EQ(rows[1]->swth->geometry(), Points::rect(W - 70, 10, 70, 40));
    EXPECT_EQ(ViewTag(rows[1]->swth), kTagSwitch);
    EXPECT_EQ(rows[1]->intValueType, 10);

    ConfigMode* sl = rows[2];
    ASSERT_TRUE(sl->slider && sl->sliderLab);
    // The slider starts after an estimate of the title's width: "Brightness" has 10 characters, so
    // a = 4 * 10 + 20 = 60. The slider then runs from 90 to 90 + (W - 160) = W - 70, five points
    // short of its value label at W - 65. A longer title moves the start but not the end.
    const double a = 4 * QString("Brightness").size() + 20;
    EXPECT_EQ(sl->slider->geometry(), Points::rect(a + 30, 0, W - a - 100, 50));
    EXPECT_EQ(sl->slider->minimumValue(), 5);
    EXPECT_EQ(sl->slider->maximumValue(), 90);
    EXPECT_EQ(sl->sliderLab->geometry(), Points::rect(W - 65, 0, 60, 50));
    EXPECT_EQ(sl->sliderLab->text(), "0");
    EXPECT_EQ(ViewTag(sl->sliderLab), kTagSliderLabel);

    ASSERT_TRUE(rows[3]->subBtn);
    EXPECT_EQ(rows[3]->subBtn->geometry(), Points::rect(0, 0, W - 20, 50));
    EXPECT_EQ(ViewTag(rows[3]->subBtn), kTagButton);

    EXPECT_EQ(rows[4]->style, CellTypePlaceHolder);
    EXPECT_TRUE(rows[4]->title.isEmpty());
    EXPECT_TRUE(rows[4]->CellTypeValid);

    // An empty entry appends nothing.
    b->addDataArray(QVariantMap(), rows, &owner);
    EXPECT_EQ(rows.size(), 5);
}

TEST_F(FormBuilderTest, ListsAreTranslatedOnlyWhenAllTexts) {
    EXPECT_EQ(UIControlFromGeneral::createArrayWithArray(QVariantList{"Auto_Mode", "Main_Menu"}), (QVariantList{"Automatic", "Menu"}));
    EXPECT_EQ(UIControlFromGeneral::createArrayWithArray(QVariantList{1, 2, 3}), (QVariantList{1, 2, 3}));
    // One number among the texts is enough to leave the whole list as it came, so "Auto_Mode"
    // stays untranslated here.
    EXPECT_EQ(UIControlFromGeneral::createArrayWithArray(QVariantList{"Auto_Mode", 4}), (QVariantList{"Auto_Mode", 4}));
    EXPECT_TRUE(UIControlFromGeneral::createArrayWithArray(QVariant()).isEmpty());
    // A missing value type falls back to 10, while a given one passes through.
    EXPECT_EQ(UIControlFromGeneral::getIntValueType(QVariant()), 10);
    EXPECT_EQ(UIControlFromGeneral::getIntValueType(16), 16);
    // Names are matched with their exact case; the lower-case spelling and the empty name both
    // give 0, which none of the seven styles uses.
    struct Case {
        const char* name;
        int style;
    } styles[] = {{"CellTypeNone", 1}, {"CellTypeIndicator", 2}, {"CellTypeSwitch", 3}, {"CellTypeCommbox", 4},
                  {"CellTypeSlider", 5}, {"CellTypeButton", 6}, {"CellTypePlaceHolder", 7}, {"celltypeswitch", 0}, {"", 0}};
    for (const auto& c : styles) EXPECT_EQ(UIControlFromGeneral::getStyleWithString(c.name), c.style) << c.name;
}

// Position in the rows decides, not the order of the titles asked for, and a nested list is
// searched at the place where it stands.
TEST_F(FormBuilderTest, FindsTheFirstRowTitledAnyOfTheTitles) {
    QObject owner;
    // Each row gets owner as its Qt parent, which deletes it when the test ends.
    auto mode = [&](const char* t) {
        auto* m = new ConfigMode(&owner);
        m->title = t;
        return m;
    };
    ConfigMode *c = mode("C"), *b1 = mode("B"), *a1 = mode("A"), *a2 = mode("A");
    QVariantList rows{QVariant::fromValue(c), QVariant(QVariantList{QVariant::fromValue(b1), QVariant::fromValue(a1)}),
                      QVariant::fromValue(a2)};
    // The search order is C, B, A, A. "A" is asked for first, but B comes earlier in the rows and
    // wins.
    EXPECT_EQ(UIControlFromGeneral::getControlUI({"A", "B"}, rows), b1);
    // a1 sits inside the nested list, ahead of a2 at the top level, so it is the first A.
    EXPECT_EQ(UIControlFromGeneral::checkTitleKey("A", rows), a1);
    EXPECT_EQ(UIControlFromGeneral::checkTitleKey("Z", rows), nullptr);
    EXPECT_EQ(UIControlFromGeneral::getControlUI({"A"}, QVariantList()), nullptr);
}

TEST(ExpansionRow, LayoutAndPictures) {
    ExpansionTableViewCell cell;
    EXPECT_EQ(cell.reuseIdentifier(), "ExpansionTableViewCell");
    EXPECT_EQ(cell.selectBtn()->geometry(), Points::rect(10, 12, 20, 20));
    // These coordinates are relative to the accessory view, the button's parent, which is why x is
    // 0 although the button appears at the right of the row.
    EXPECT_EQ(cell.ExpansionBtn()->geometry(), Points::rect(0, 12, 20, 20));
    EXPECT_EQ(cell.textLab()->geometry(), Points::rect(35, 5, 200, 34));
    EXPECT_EQ(cell.ExpansionBtn()->parentWidget(), cell.accessoryView());
    EXPECT_EQ(cell.selectBtn()->parentWidget(), &cell);
    EXPECT_EQ(cell.textLab()->parentWidget(), &cell);
    EXPECT_EQ(Images::shownName(cell.ExpansionBtn()), "alarm_down.png");
    EXPECT_EQ(Images::shownName(cell.selectBtn()), "ic_unselected.png");
    cell.selectBtn()->setSelected(true);
    EXPECT_EQ(Images::shownName(cell.selectBtn()), "ic_hook.png");
    cell.selectBtn()->setSelected(false);
    EXPECT_EQ(Images::shownName(cell.selectBtn()), "ic_unselected.png");
    // The views are made once and kept.
    EXPECT_EQ(cell.selectBtn(), cell.selectBtn());
    // The accessory stays at the right edge of a wider row.
    cell.show();
    cell.resize(Points::pt(500), Points::pt(44));
    // QRect::right() is x + width - 1, so adding 1 gives the true edge: 500 - 15 = 485 points.
    EXPECT_EQ(cell.accessoryView()->geometry().right() + 1, Points::pt(500 - 15));
}

} // namespace
