// Form rows and the drop-down combo box on the offscreen platform, in virtual time: list
// heights and placement, selection by index and value, one open list, reused rows, and a
// screenshot of a form with one row of each kind.
#include <gtest/gtest.h>
#include <QDir>
#include <QPropertyAnimation>
#include <functional>
#include <QTabBar>
#include <QTest>
#include "TeskSDK/TeskSDK.h"
#include "form/AlarmCell.h"
#include "form/ConfigCell.h"
#include "form/ConfigFormView.h"
#include "form/FormRow.h"
#include "form/NetworkSettingTableViewCell.h"
#include "form/UIControlFromGeneral.h"
#include "shell/GUI.h"
#include "shell/Language.h"
#include "shell/UiTimer.h"
#include "testing/CApiDouble.h"

namespace {

// Records the box passed with each notification in arrival order, so a test can check both how
// many came and from which box. The pointers are not owned.
struct Picked : CommboxSelectedDelegate {
    void commboxTableviewSelected(UICommbox* b) override { boxes.push_back(b); }
    std::vector<UICommbox*> boxes;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The timer host is set before a test builds a box, so the boxes' delayed calls run on
        // virtual time and happen when a test advances it.
        SetTimerHost(&timers);
        TESK_InitLanguage(LanguageTableFile(QStringLiteral("en")).toUtf8().constData());
    }
    // The host pointer refers to a member of this fixture, which is destroyed right after
    // TearDown. It is cleared here so that no pointer to the dead object stays behind for the next
    // test.
    void TearDown() override { SetTimerHost(nullptr); }
    static QStringList Texts(int n) {
        QStringList l;
        for (int i = 0; i < n; ++i) l << QStringLiteral("choice %1").arg(i);
        return l;
    }
    // Ends a box's opening resize at once (its frames are where the animation ends).
    static void Settle(UICommbox& box) {
        // Advancing the virtual timers would not move this animation, since Qt runs it on its own
        // clock. Setting the time to the full duration applies the end values and stops it. A box
        // that was not opened may have no animation, and a stopped one is left alone.
        if (QAbstractAnimation* a = box.resizeAnimation(); a && a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->totalDuration());
    }
    ManualTimerHost timers;
};

// Follows one box through opening, closing, reopening and closing in mid-growth, for several list
// lengths.
TEST_F(FormTest, ListHeightsAndBoxHeights) {
    struct Case {
        int texts;
        int height;
    } cases[] = {{0, 40}, {1, 40}, {3, 120}, {6, 240}, {7, 240}};
    // The open height is 40 for each text, held between one and six rows: 3 texts give 3 * 40 =
    // 120, 7 texts stop at 240 like 6 do, and an empty list still takes 40.
    for (const Case& c : cases) {
        QWidget host;
        host.resize(375, 600);
        // The height passed in does not count: 99 is asked for and the closed box is 30 high.
        UICommbox box(QRect(20, 10, 150, 99), &host);
        EXPECT_EQ(box.height(), 30);
        EXPECT_DOUBLE_EQ(box.listBorderWidth(), 1.1);
        box.setShowArray(Texts(c.texts));
        box.dropdown();
        EXPECT_TRUE(box.showList());
        EXPECT_EQ(box.tv()->parentWidget(), &host);
        // Box and list grow in one linear animation from where they were: halfway through,
        // each is halfway.
        QParallelAnimationGroup* resize = box.resizeAnimation();
        // The same animation object is checked again after the box is reopened further down, so
        // the box has to keep one for its lifetime and not make a new one for each opening.
        ASSERT_TRUE(resize);
        EXPECT_EQ(resize->objectName(), "ResizeForKeyBoard");
        ASSERT_EQ(resize->animationCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(static_cast<QPropertyAnimation*>(resize->animationAt(i))->easingCurve().type(), QEasingCurve::Linear);
        // With 3 texts the box goes from 30 to 120 and stands at 75, while the list goes from 0 to
        // 120 and stands at 60. The list's top moves from the box's lower edge, 10 + 30 = 40, to
        // the box's top at 10, so it is at 25. The tolerance of 1 covers rounding to whole pixels.
        resize->setCurrentTime(UICommbox::kResizeMs / 2);
        EXPECT_NEAR(box.height(), (30 + c.height) / 2.0, 1) << c.texts;
        EXPECT_NEAR(box.tv()->height(), c.height / 2.0, 1) << c.texts;
        EXPECT_NEAR(box.tv()->y(), (40 + 10) / 2.0, 1) << c.texts;
        Settle(box);
        EXPECT_EQ(resize->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(box.tv()->height(), c.height) << c.texts;
        EXPECT_EQ(box.height(), c.height) << c.texts;
        EXPECT_EQ(box.tv()->y(), 10); // outside a table: the box's own top
        EXPECT_EQ(box.tv()->count(), c.texts);
        EXPECT_DOUBLE_EQ(box.listBorderWidth(), 1.0);
        // dropdown() toggles. Closing takes effect at once, without an animation, and leaves the
        // box 40 high, not the 30 it had before it was first opened.
        box.dropdown();
        EXPECT_FALSE(box.showList());
        EXPECT_TRUE(box.tv()->isHidden());
        EXPECT_EQ(box.height(), 40);
        EXPECT_EQ(box.tv()->height(), 0);
        // Closed while it still grows: the resize stops and leaves the closed frames.
        box.dropdown();
        ASSERT_EQ(resize->state(), QAbstractAnimation::Running);
        box.dropdown();
        EXPECT_EQ(resize->state(), QAbstractAnimation::Stopped);
        EXPECT_EQ(box.height(), 40);
        EXPECT_EQ(box.tv()->height(), 0);
    }
}

// Covers the lookups from value to index and back, with the fallbacks for values that are missing
// or not found.
TEST_F(FormTest, SelectionByIndexAndValue) {
    UICommbox box(QRect(0, 0, 150, 30));
    // A box without texts already reports index 0, so index 0 alone does not prove that something
    // is selected; the text is empty too.
    EXPECT_EQ(box.nSelectedIndex(), 0);
    EXPECT_EQ(box.textField()->text(), "");
    EXPECT_EQ(box.GetShowValue(), "");
    box.setShowArray({"Colour", "Black and white", "Auto"});
    box.setIntValues(QList<int>{10, 20, 30});
    // The integer is looked up in the values, not used as an index: 30 stands third, giving index
    // 2. An unknown 99 falls back to index 0 and does not keep the earlier choice, so the value
    // read afterwards is 10.
    box.SetFromIntValue(30);
    EXPECT_EQ(box.nSelectedIndex(), 2);
    box.SetFromIntValue(99);
    EXPECT_EQ(box.nSelectedIndex(), 0);
    EXPECT_EQ(box.textField()->text(), "Colour");
    EXPECT_EQ(box.GetIntValue(), 10);
    EXPECT_EQ(box.GetStrValue(), "Colour"); // no text values: the shown text

    UICommbox plain(QRect(0, 0, 150, 30));
    plain.setShowArray({"a", "b", "c"});
    // Index 2 lies past the end of this one-entry list, so GetStrValue falls back to the shown
    // text "c". Index 0 has an entry, and there the value "A" wins over the shown "a".
    plain.setStrvalues(QStringList{"A"}); // shorter than the texts
    plain.Select(2);
    EXPECT_EQ(plain.GetIntValue(), 2); // no integer values: the index
    EXPECT_EQ(plain.GetStrValue(), "c");
    plain.SetFromStrValue("A");
    EXPECT_EQ(plain.GetStrValue(), "A");
    plain.SetFromStrValue("missing");
    EXPECT_EQ(plain.nSelectedIndex(), 0);
}

// The selection and its text change at once, but the delegate hears of it 50 ms later.
TEST_F(FormTest, SelectTellsTheDelegateLaterAndIgnoresBadIndexes) {
    UICommbox box(QRect(0, 0, 150, 30));
    Picked picked;
    box.setDelegate(&picked);
    box.setShowArray({"a", "b", "c"});
    // 3 is one past the last index and -1 lies before the first. Time is advanced by 100 ms,
    // beyond the 50 ms delay, so that a notification sent by mistake would have arrived before the
    // check.
    for (int bad : {3, -1}) {
        box.Select(bad);
        timers.advance(100);
        EXPECT_TRUE(picked.boxes.empty());
        EXPECT_EQ(box.nSelectedIndex(), 0);
    }
    box.Select(1);
    EXPECT_EQ(box.textField()->text(), "b");
    // Steps up to the edge of the delay: nothing at 49 ms, exactly one call at 50 ms.
    timers.advance(49);
    EXPECT_TRUE(picked.boxes.empty());
    timers.advance(1);
    ASSERT_EQ(picked.boxes.size(), 1u);
    EXPECT_EQ(picked.boxes[0], &box);
}

TEST_F(FormTest, PickingARowSelectsAndCloses) {
    QWidget host;
    host.resize(375, 600);
    UICommbox box(QRect(20, 10, 150, 30), &host);
    box.setShowArray({"a", "b", "c"});
    host.show();
    QTest::mouseClick(box.textField(), Qt::LeftButton);
    ASSERT_TRUE(box.showList());
    // The list starts with no height, so its third row cannot be clicked until the resize has
    // ended.
    Settle(box);
    QListWidget* list = box.tv();
    // An item view takes its mouse events on the viewport, and visualItemRect gives coordinates in
    // the viewport as well, so the click goes there and not to the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    EXPECT_EQ(box.nSelectedIndex(), 2);
    EXPECT_FALSE(box.showList());
}

// The boxes do not know each other. They share one drop delegate, which remembers the open box and
// closes it when another opens.
TEST_F(FormTest, OneListOpenInTheWholeApplication) {
    QWidget host;
    host.resize(375, 600);
    // The second box sits at 300, well below the first one's open list (two texts, 80 high, from
    // 10 to 90), so the list does not cover the field that is clicked next.
    UICommbox a(QRect(20, 10, 150, 30), &host), b(QRect(20, 300, 150, 30), &host);
    for (UICommbox* x : {&a, &b}) {
        x->setShowArray({"x", "y"});
        x->setDropDelegate(UICommboxCloseControl::getCommboxControlInstance());
    }
    host.show();
    QTest::mouseClick(a.textField(), Qt::LeftButton);
    EXPECT_TRUE(a.showList());
    QTest::mouseClick(b.textField(), Qt::LeftButton);
    EXPECT_FALSE(a.showList());
    EXPECT_EQ(a.height(), 40);
    EXPECT_TRUE(b.showList());
    EXPECT_EQ(UICommboxCloseControl::getCommboxControlInstance()->currentBox(), &b);
    QTest::mouseClick(b.textField(), Qt::LeftButton);
    EXPECT_FALSE(b.showList());
}

// Builds the models through the same builder the forms use. Tests pick them by position: 0
// indicator, 1 switch, 2 combo, 3 slider, 4 button, 5 none. Changing the order breaks those
// indexes.
QList<ConfigMode*> OneOfEach(QObject* owner) {
    auto entry = [](const char* title, const char* style) {
        return QVariantMap{{"Title", title}, {"style", style}};
    };
    QVariantMap combo = entry("Day_Night_Mode", "CellTypeCommbox");
    // Titles and choices are given as language keys. The builder turns them into display texts, so
    // "Colour_Mode" shows as "Colour".
    combo["showArray"] = QVariantList{"Colour_Mode", "Black_White_Mode", "Auto_Mode"};
    combo["intValues"] = QVariantList{0, 1, 2};
    QVariantMap slider = entry("Brightness", "CellTypeSlider");
    slider["MainValue"] = 0;
    slider["MaxValue"] = 100;
    QVariantMap sw = entry("Flip_Image", "CellTypeSwitch");
    sw["DetailTitle"] = "Image_Flip_Detail";
    QList<ConfigMode*> modes;
    UIControlFromGeneral* b = UIControlFromGeneral::getInstance();
    for (const QVariantMap& e : {entry("Advanced_Settings", "CellTypeIndicator"), sw, combo, slider,
                                 entry("Sync_Device_Time", "CellTypeButton"), entry("Mirror_Image", "CellTypeNone")})
        b->addDataArray(e, modes, owner);
    // The button exists only after the builder has run, so its caption is set on the finished
    // model.
    modes[4]->subBtn->setText(GUI::GUI_TS("Sync_Now"));
    return modes;
}

TEST_F(FormTest, BuilderMakesTaggedControls) {
    QObject owner;
    QList<ConfigMode*> m = OneOfEach(&owner);
    EXPECT_EQ(m[0]->style, CellTypeIndicator);
    EXPECT_EQ(ViewTag(m[1]->swth), kTagSwitch);
    EXPECT_EQ(ViewTag(m[2]->combox), kTagCommbox);
    EXPECT_EQ(m[2]->combox->dropDelegate(), UICommboxCloseControl::getCommboxControlInstance());
    EXPECT_EQ(m[2]->combox->showArray().first(), "Colour");
    EXPECT_EQ(ViewTag(m[3]->slider), kTagSlider);
    EXPECT_EQ(ViewTag(m[3]->sliderLab), kTagSliderLabel);
    EXPECT_EQ(m[3]->sliderLab->text(), "0");
    EXPECT_EQ(ViewTag(m[4]->subBtn), kTagButton);
    // This entry names no value type, so 10 is what a model has by default. A style text that is
    // not recognised maps to 0.
    EXPECT_EQ(m[5]->intValueType, 10);
    EXPECT_EQ(ConfigStyleFromText("CellTypePlaceHolder"), 7);
    EXPECT_EQ(ConfigStyleFromText("whatever"), 0);
}

// The controls belong to the models, and a row only borrows them by becoming their parent. Taking
// another model must hand the old control back without deleting it, as the old model can be shown
// again.
TEST_F(FormTest, ReusedRowShowsOnlyTheNewModelsControl) {
    QObject owner;
    QList<ConfigMode*> m = OneOfEach(&owner);
    ConfigCell cell;
    cell.resize(375, 50);
    cell.createShowControlWith(m[1]); // switch
    EXPECT_EQ(cell.swch(), m[1]->swth.data());
    EXPECT_EQ(m[1]->swth->parentWidget(), &cell);
    EXPECT_EQ(cell.titleLable()->text(), "Flip image:"); // a label before a value ends in a colon
    EXPECT_EQ(cell.titleKey(), "Flip_Image");
    EXPECT_FALSE(cell.detailLable()->isHidden());
    cell.createShowControlWith(m[2]); // combo
    // The switch is detached, not destroyed: its model still points to it, and it has no parent
    // until a row takes it again.
    EXPECT_EQ(m[1]->swth->parentWidget(), nullptr);
    EXPECT_EQ(cell.combox(), m[2]->combox.data());
    EXPECT_EQ(cell.swch(), nullptr);
    EXPECT_EQ(cell.findChildren<UISwitch*>(Qt::FindDirectChildrenOnly).size(), 0);
    EXPECT_EQ(cell.findChildren<UICommbox*>(Qt::FindDirectChildrenOnly).size(), 1);

    cell.createShowControlWith(m[3]); // slider with its value label
    // The value label follows the slider and drops the fraction: 12.7 reads "12", not "13".
    m[3]->slider->setValue(12.7);
    EXPECT_EQ(cell.subLable()->text(), "12");
    cell.createShowControlWith(m[2]);
    int valueLabels = 0;
    // The slider's value label is a plain QLabel like the title and detail labels, so only its tag
    // tells whether it was left behind.
    for (QLabel* l : cell.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (ViewTag(l) == kTagSliderLabel) ++valueLabels;
    EXPECT_EQ(valueLabels, 0);
    EXPECT_EQ(cell.findChildren<UISlider*>(Qt::FindDirectChildrenOnly).size(), 0);
    // Clearing the row for a new model must spare its own two labels, which are reused for each
    // model.
    EXPECT_EQ(cell.titleLable()->parentWidget(), &cell);
    EXPECT_EQ(cell.detailLable()->parentWidget(), &cell);
}

TEST_F(FormTest, InvalidRowIsCoveredAndTakesNoTouches) {
    QObject owner;
    QList<ConfigMode*> m = OneOfEach(&owner);
    struct Case {
        int row;
        bool valid;
        QString accessory;
    } cases[] = {{0, false, "disclosure"}, {1, false, ""}, {0, true, "disclosure"}, {4, true, ""}};
    for (const Case& c : cases) {
        ConfigCell cell;
        m[c.row]->CellTypeValid = c.valid;
        cell.createShowControlWith(m[c.row]);
        EXPECT_EQ(cell.grayView()->isHidden(), c.valid);
        EXPECT_DOUBLE_EQ(cell.grayView()->property("alpha").toDouble(), 0.4);
        EXPECT_EQ(cell.isEnabled(), c.valid);
        EXPECT_EQ(cell.accessoryType(), c.accessory);
        // The models outlive the loop pass and row 0 is used twice, so the flag is put back for
        // the next case.
        m[c.row]->CellTypeValid = true;
    }
}

TEST_F(FormTest, ButtonRowTellsTheDelegate) {
    struct D : ConfigCellDelegate {
        void superRepairDeviceTime() override { ++n; }
        int n = 0;
    } d;
    QObject owner;
    QList<ConfigMode*> m = OneOfEach(&owner);
    ConfigCell cell;
    cell.setDelegate(&d);
    cell.createShowControlWith(m[4]);
    cell.show();
    QTest::mouseClick(cell.subBtn(), Qt::LeftButton);
    EXPECT_EQ(d.n, 1);
}

// Works out how much width the control takes away from the detail text.
TEST_F(FormTest, ReservedWidthOfTheDetailText) {
    ConfigMode combo;
    combo.style = CellTypeCommbox;
    combo.detailTitle = "long explanation";
    EXPECT_DOUBLE_EQ(ConfigCell::reservedWidth(&combo), 0); // no display texts
    ConfigCell cell;
    // This model was put together by hand, without the builder, and has no display texts yet. The
    // row has to get through showing it all the same.
    cell.createShowControlWith(&combo);
    combo.showArray = {"Auto"};
    // For a combo the width follows the display text: "Auto" has 4 characters, so 7 * 4 + 80 =
    // 108. A switch takes a fixed 60, and an indicator takes 60 only when the second argument is
    // true.
    EXPECT_DOUBLE_EQ(ConfigCell::reservedWidth(&combo), 7 * 4 + 80);
    combo.style = CellTypeSwitch;
    EXPECT_DOUBLE_EQ(ConfigCell::reservedWidth(&combo), 60);
    combo.style = CellTypeIndicator;
    EXPECT_DOUBLE_EQ(ConfigCell::reservedWidth(&combo), 0);
    EXPECT_DOUBLE_EQ(ConfigCell::reservedWidth(&combo, true), 60);
}

TEST_F(FormTest, OtherRows) {
    AlarmCell zero(0), five(5);
    // The switch's tag is 130 plus the number passed to the constructor, so 5 gives 135.
    EXPECT_EQ(ViewTag(zero.swch()), 130);
    EXPECT_EQ(ViewTag(five.swch()), 135);
    EXPECT_TRUE(zero.coverVeiw()->isHidden());
    EXPECT_DOUBLE_EQ(zero.coverVeiw()->property("alpha").toDouble(), 0.7);
    NetworkSettingTableViewCell net;
    net.titleLab()->setText(QStringLiteral("IP:"));
    EXPECT_TRUE(net.detailTF()->alignment() & Qt::AlignRight);
    // Laid out for whatever width the row has: the alarm row's switch (the forms' switch) 12
    // points from its right side, in its middle (at 200 wide, as narrow as the pop-up gets), the
    // address row's title at the forms' margin and its field reaching the far margin, the cover
    // over the whole row.
    zero.show();
    net.show();
    for (const int w : {200, 320, 1280}) {
        SCOPED_TRACE(w);
        zero.resize(w, 40);
        net.resize(w, 50);
        // A resize may leave layout work posted for later. Sending those requests now makes the
        // positions below the final ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The controls may sit inside nested widgets, so their corners are mapped to the row
        // before they are compared.
        const QRect sw(zero.swch()->mapTo(&zero, QPoint(0, 0)), zero.swch()->size());
        EXPECT_EQ(sw.size(), UISwitch().sizeHint());
        // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the
        // + 1. At 200 wide the switch ends at 188.
        EXPECT_EQ(sw.right() + 1, w - 12);
        EXPECT_LE(std::abs(sw.center().y() - 20), 1);
        EXPECT_EQ(zero.coverVeiw()->geometry(), zero.rect());
        const QRect title(net.titleLab()->mapTo(&net, QPoint(0, 0)), net.titleLab()->size());
        const QRect field(net.detailTF()->mapTo(&net, QPoint(0, 0)), net.detailTF()->size());
        EXPECT_EQ(title.x(), 20);
        EXPECT_EQ(field.right() + 1, w - 20);
        EXPECT_GT(field.left(), title.right());
    }
}

// A row that stacks when narrow decides again whenever what it holds asks for another width,
// not only when the row is resized: segments added or removed after it was laid out, a style's
// padding taken. Its width never changes here (the segment bar, as on the recording form, asks
// for no minimum width), so only that second rule can move the bar.
TEST_F(FormTest, NarrowRowDecidesAgainWhenItsControlsChange) {
    QWidget page;
    page.resize(320, 200);
    // The page is the row's parent and deletes it.
    auto* row = new FormRow(QStringLiteral("Stream:"), &page);
    row->setGeometry(0, 0, 320, 90);
    auto* bar = new QTabBar();
    bar->setDrawBase(false);
    bar->setExpanding(true);
    bar->setElideMode(Qt::ElideRight);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addControl(bar, 1);
    row->setStacksWhenNarrow(true);
    page.show();
    // Lets the first layout run with an empty bar, so that the cases start from a row that has
    // already decided not to stack.
    QCoreApplication::processEvents();
    ASSERT_FALSE(row->stacked()) << "nothing to hold yet";
    auto clear = [&] {
        while (bar->count()) bar->removeTab(0);
    };
    // The cases run in order, and each one starts from what the last one left. The padding case
    // works on the short segments "A" and "B": 90 px on both sides makes each at least 180 wide,
    // so the two need 360 and the row has 320.
    struct Case {
        const char* what;
        std::function<void()> change;
        bool stacked;
    } cases[] = {
        {"long segments added", [&] { bar->addTab(QStringLiteral("The main stream of the camera")); bar->addTab(QStringLiteral("The extra stream of the camera")); }, true},
        {"segments removed", clear, false},
        {"short segments added", [&] { bar->addTab(QStringLiteral("A")); bar->addTab(QStringLiteral("B")); }, false},
        {"wide padding taken", [&] { bar->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 90px; }")); }, true},
        {"padding gone", [&] { bar->setStyleSheet(QString()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // One change can post further events, such as a style change that asks for a new layout,
        // so a few passes are run before the result is read.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(row->stacked(), c.stacked);
        EXPECT_EQ(row->width(), 320);
    }
}

TEST_F(FormTest, FormInATableOpensItsListBelowTheRowAndScreenshot) {
    QObject owner;
    QList<ConfigMode*> modes = OneOfEach(&owner);
    ConfigFormView form;
    form.resize(375, 667);
    form.setModes(modes);
    form.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form.numberOfRows(), 6);
    ConfigCell* comboRow = form.configCell(2);
    ASSERT_NE(comboRow, nullptr);
    EXPECT_EQ(comboRow->row(), 2);
    UICommbox* box = comboRow->combox();
    ASSERT_NE(box, nullptr);
    box->SetFromIntValue(2);
    modes[3]->slider->setValue(40);
    modes[1]->swth->setOn(true);
    QCoreApplication::processEvents();

    // Saving fails when the folder is missing, so it is made first. An existing folder is fine.
    QDir().mkpath(XS_TEST_ARTEFACTS);
    EXPECT_TRUE(form.grab().save(QStringLiteral(XS_TEST_ARTEFACTS "/config_form_76.png")));

    QTest::mouseClick(box->textField(), Qt::LeftButton);
    ASSERT_TRUE(box->showList());
    Settle(*box);
    // The list is a child of the form's content and not of its row, so it can reach over the rows
    // below without being cut off at the row's edge.
    EXPECT_EQ(box->tv()->parentWidget(), form.widget());
    EXPECT_EQ(box->tv()->y(), (int)form.rowTop(2) + 40);
    EXPECT_EQ(box->tv()->height(), 120);
    EXPECT_TRUE(box->tv()->isVisible());
    EXPECT_TRUE(form.grab().save(QStringLiteral(XS_TEST_ARTEFACTS "/config_form_76_open.png")));
    timers.advance(100);
    // Passing null closes whichever list is open. The shared control outlives this test, so the
    // list is closed before its box is destroyed.
    UICommboxCloseControl::getCommboxControlInstance()->commboxTableviewdropdown(nullptr);
    EXPECT_FALSE(box->showList());
}

} // namespace
