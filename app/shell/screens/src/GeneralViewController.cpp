/*
 * Builds the general settings table and carries out what its rows offer: a highlight switch, the
 * stream type, the language and cache cleaning. viewDidLoad() makes the switch and the stream
 * label once, and the cell function lends them to whichever cell shows their row. Taps go through
 * didSelectRow(), which opens another screen or an action sheet; both sheets answer to
 * actionSheetClickedButtonAtIndex(), which tells them apart by tag. Slow work, stopping the SDK
 * and removing files, runs through BackgroundWork, and its follow-up step must cope with this
 * screen being gone.
 */
#include "shell/GeneralViewController.h"
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QStringListModel>
#include "TeskSDK/TeskSDK.h"
#include "shell/ActionSheet.h"
#include "shell/BackgroundWork.h"
#include "shell/AppPaths.h"
#include "shell/AppState.h"
#include "shell/Config.h"
#include "shell/CacheFiles.h"
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/SettingsStore.h"
#include "shell/StreamSetViewController.h"
#include "shell/UIHelpers.h"

namespace {

// The order matters: the cell function gives the switch to row 0 and the stream label to row 1 by
// number, while didSelectRow() goes by the translated text. Moving a row means changing the cell
// function too.
const char* const kRows[] = {"Auto_Highlight", "Stream_type", "set_language", "Cache_Clean"};
// Language sheet buttons after the automatic one, with the stored values by index.
const char* const kLanguageValues[] = {"auto", "english", "zh_cn", "zh_tw", "ko_kr"};
// One entry shorter than kLanguageValues, because the automatic choice has its own button. Name i
// belongs to value i + 1: the last name, at 3, goes with "ko_kr" at 4. Add to both lists in the
// same place.
const char* const kLanguageNames[] = {"English", "简体中文", "繁体中文", "한국어"};
constexpr const char* kLanguageNotice =
    "If you change your current language, you need to close and reopen push switches, to ensure the proper push language";

// A row with a text on the left and, on the right, either a borrowed accessory or a disclosure
// mark. The accessory belongs to the screen and moves between cells, so a cell must not assume
// that it still holds the one it was last given.
class GeneralCell : public TableViewCell {
public:
    explicit GeneralCell(const QString& id) : TableViewCell(id) {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("GeneralCell { background: white; border-bottom: 1px solid rgb(220,220,220); }"));
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("textLabel"));
        text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        mark = new QLabel(QStringLiteral("\u203A"), this);
        mark->setObjectName(QStringLiteral("disclosure"));
        mark->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent; font-size: 20px;"));
    }
    // The row's accessory (switch or label); null for a disclosure mark.
    void setAccessory(QWidget* w, double wPts, double hPts) {
        // A reused cell may have lent its accessory to another row since.
        if (accessory && accessory != w && accessory->parentWidget() == this) accessory->hide();
        accessory = w;
        accW = wPts;
        accH = hPts;
        if (w) {
            // Changing a widget's parent hides it, hence the show() after it.
            w->setParent(this);
            w->show();
        }
        // Accessory and mark share the right edge, so one of them at most is visible.
        mark->setVisible(!w);
        layoutAll();
    }
    void resizeEvent(QResizeEvent*) override { layoutAll(); }
    void layoutAll() {
        // The text ends 135 points from the right edge, just where the widest accessory starts
        // (120 wide plus the 15 margin). In a 320-point row the text spans 15 to 185 and the
        // stream label 185 to 305.
        text->setGeometry(Points::pt(15), 0, width() - Points::pt(150), height());
        mark->setGeometry(width() - Points::pt(25), 0, Points::pt(20), height());
        if (accessory)
            accessory->setGeometry(width() - Points::pt(accW + 15), (height() - Points::pt(accH)) / 2, Points::pt(accW),
                                   Points::pt(accH));
    }
    QLabel* text;
    QLabel* mark;
    // Becomes null by itself when the widget is deleted, so layoutAll() does not touch a dead
    // accessory.
    QPointer<QWidget> accessory;
    double accW = 0, accH = 0;
};

} // namespace

GeneralViewController::GeneralViewController() { setObjectName(QStringLiteral("GeneralViewController")); }

void GeneralViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // The size must be set before functionTableV() runs, which takes the table's size from the
    // screen's.
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("GeneralViewController { background: white; }"));
    for (const char* k : kRows) m_functionArray << GUI::GUI_TS(k);
    m_bar = MyNavigationBar::makeFullBar(this, "general", [this] { backAction(); });
    m_light = new UISwitch(this);
    m_light->setObjectName(QStringLiteral("lightSwitch"));
    // Set before the signal is connected, so loading the stored value does not run
    // lightSwitchAction() and write it back.
    m_light->setChecked(SettingsStore::standard().boolean(QLatin1String(SettingKeys::kLightAble)));
    // Stays hidden until a cell adopts it in setAccessory(); otherwise it would show in the
    // screen's corner.
    m_light->hide();
    connect(m_light, &UISwitch::toggled, this, [this](bool on) { lightSwitchAction(on); });
    m_streamLabel = new QLabel(this);
    m_streamLabel->setObjectName(QStringLiteral("streamLabel"));
    m_streamLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_streamLabel->setStyleSheet(QStringLiteral("color: rgb(112,112,112); background: transparent;"));
    m_streamLabel->hide();
    functionTableV();
}

// Builds the table on the first call and returns that same table afterwards. It needs
// m_functionArray filled and the switch and label made, since the cell function uses all three.
TableView* GeneralViewController::functionTableV() {
    if (!m_table) {
        const double W = Points::fromPx(width()), H = Points::fromPx(height());
        m_model = new QStringListModel(m_functionArray, this);
        m_table = new TableView(this);
        m_table->setObjectName(QStringLiteral("functionTableV"));
        m_table->setGeometry(Points::rect(0, 64, W, H - 64));
        m_table->setFrameShape(QFrame::NoFrame);
        m_table->registerCell(QStringLiteral("cell"), [] { return new GeneralCell(QStringLiteral("cell")); });
        m_table->setCellFunction([this](TableView* t, int row) -> TableViewCell* {
            // The cast is unchecked: it relies on the factory registered for "cell" above making a
            // GeneralCell.
            auto* c = static_cast<GeneralCell*>(t->dequeueReusableCell(QStringLiteral("cell")));
            c->text->setText(m_functionArray.value(row));
            // Each row sets its accessory, also to null, because a reused cell may still carry the
            // one from its former row.
            if (row == 0) c->setAccessory(m_light, 50, 30);
            else if (row == 1) c->setAccessory(m_streamLabel, 120, 30);
            else c->setAccessory(nullptr, 0, 0);
            return c;
        });
        m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
        // The model comes last, when the cell factory and both callbacks are in place to serve its
        // rows.
        m_table->setModel(m_model);
    }
    return m_table;
}

void GeneralViewController::viewWillAppear() {
    BaseViewController::viewWillAppear();
    // The stream setting may have changed on the screen opened from row 1, so the label is
    // refreshed on each return, before the rows are reloaded.
    refreshStreamType();
    if (m_table) m_table->reloadData();
}

void GeneralViewController::refreshStreamType() {
    // A missing setting reads as 0, the sub stream. A value other than 1, 0 or -1 leaves the
    // previous text standing.
    const int v = SettingsStore::standard().integer(QLatin1String(SettingKeys::kMainStream), 0);
    if (v == 1) m_streamType = GUI::GUI_TS("Main_stream");
    else if (v == 0) m_streamType = GUI::GUI_TS("Sub_stream");
    else if (v == -1) m_streamType = GUI::GUI_TS("Device_Stream_Auto");
    if (m_streamLabel) m_streamLabel->setText(m_streamType);
}

void GeneralViewController::backAction() { dismissViewController(false); }

void GeneralViewController::lightSwitchAction(bool on) {
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QLatin1String(SettingKeys::kLightAble), on);
    s.synchronize();
}

// Rows are recognised by their translated text, so two rows must not translate to the same words:
// the first match would win. A row outside the list gives an empty text.
void GeneralViewController::didSelectRow(int row) {
    const QString text = m_functionArray.value(row);
    // Nothing to do on a tap here: the switch in the row stores its own changes through
    // lightSwitchAction().
    if (text == GUI::GUI_TS("Auto_Highlight")) return;
    if (text == GUI::GUI_TS("set_language")) showLanguageSheet();
    else if (text == GUI::GUI_TS("Cache_Clean")) showCleanSheet();
    else if (text == GUI::GUI_TS("Stream_type")) presentOrderViewController(new StreamSetViewController());
}

void GeneralViewController::showLanguageSheet() {
    QStringList others;
    for (const char* n : kLanguageNames) others << QString::fromUtf8(n);
    // The automatic choice is button 0 and the names follow from 1, the numbering kLanguageValues
    // is indexed by.
    auto* sheet = new ActionSheet(GUI::GUI_TS("Default_Language"), this, GUI::GUI_TS("Cancel"), GUI::GUI_TS("Language_Auto"), others);
    sheet->setTag(kLanguageSheetTag);
    m_sheet = sheet;
    sheet->showInView(this);
}

void GeneralViewController::showCleanSheet() {
    auto* sheet = new ActionSheet(GUI::GUI_TS("Clean_caches2"), this, GUI::GUI_TS("Cancel"), GUI::GUI_TS("Yes"), {});
    // The tag is what makes a click on button 0 mean cleaning here and the automatic language on
    // the other sheet.
    sheet->setTag(kCleanSheetTag);
    m_sheet = sheet;
    sheet->showInView(this);
}

void GeneralViewController::actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) {
    if (!sheet) return;
    if (sheet->tag() == kCleanSheetTag) {
        // Button 0 is "Yes"; any other index leaves the files alone.
        if (index == 0) cleanCaches();
        return;
    }
    // Five values allow the indexes 0 to 4. Anything else, such as -1 or 5, is dropped before it
    // can index the array.
    if (sheet->tag() != kLanguageSheetTag || index < 0 || index >= (int)std::size(kLanguageValues)) return;
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QLatin1String(SettingKeys::kLanguage), QLatin1String(kLanguageValues[index]));
    // Stored and synchronised before the notice appears, so the choice is kept whatever happens to
    // the notice, and the start-up that follows "OK" can find it.
    s.synchronize();
    // The desktop is the phone's case: one "OK" that stops the SDK and starts again.
    QMessageBox* box = UIHelpers::showAlertWithTitle(GUI::GUI_TS("Warm_prompt"), GUI::GUI_TS(kLanguageNotice), GUI::GUI_TS("OK"));
    box->setObjectName(QStringLiteral("languageNotice"));
    m_notice = box;
    QPointer<GeneralViewController> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self](QAbstractButton*) {
        if (self) self->alertClicked();
    });
}

void GeneralViewController::alertClicked() {
    // Stopping the SDK waits for its threads, seconds while a device or server is slow to let
    // go: on a worker, behind a notice that takes the clicks, so the GUI thread keeps drawing.
    // The start-up runs again on the GUI thread once the SDK has stopped, even when this
    // screen has gone meanwhile.
    ProgressHUD::instance().showStatus(GUI::GUI_TS("loading"), ProgressHUD::MaskClear);
    BackgroundWork::Run(nullptr, [] { TESK_UnInit(0); }, [] {
        ProgressHUD::instance().dismiss();
        // An unset start-up function is skipped. The step captures nothing from the screen, which
        // is why it can run without it.
        if (auto launch = AppState::instance().ayLaunching) launch();
    });
}

QStringList GeneralViewController::historyPaths() {
    // The thumbnail cache lies beside the caches folder: its path is the caches folder's
    // with "CacheImage" appended, as every user of that cache forms it.
    return {AppPaths::caches() + QStringLiteral("CacheImage"), AppPaths::library() + QStringLiteral("/user_history")};
}

// The one list of what cleaning removes: the thumbnail cache and user history first, then the
// general cache paths.
QStringList GeneralViewController::cleanPaths() { return historyPaths() + CacheFiles::cachePaths(); }

void GeneralViewController::cleanCaches() {
    // Worked out here on the GUI thread and copied into the worker's function, which therefore
    // never touches the screen.
    const QStringList paths = cleanPaths();
    QPointer<GeneralViewController> self(this);
    // Off the GUI thread: a large cache takes a while to remove. The result is shown even when
    // the screen has gone meanwhile.
    BackgroundWork::Run<QStringList>(
        nullptr, [paths] { return CacheFiles::removePaths(paths); },
        [self](QStringList failed) {
            // The worker returns the paths it could not remove, so an empty list means success and
            // a single leftover shows the error.
            if (failed.isEmpty()) ProgressHUD::instance().showSuccess(GUI::GUI_TS("Clean_cache_success"), 1000);
            else ProgressHUD::instance().showError(GUI::GUI_TS("Clean_cache_failed"), 3000);
            // The signal needs a living sender, unlike the notice above, so it is sent just when
            // the screen still exists.
            if (self) emit self->cacheCleaned(failed);
        });
}
