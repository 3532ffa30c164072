/*
 * Lets the user pick one of three stream choices and stores the pick in the settings. The
 * constructor builds the page in full: it translates the labels from kChoices, then hands them to
 * the model and the table. A row tap goes to didSelectRow, which saves the value and takes the
 * page off its stack, while the back button leaves without saving.
 */
#include "shell/StreamSetViewController.h"
#include <QStringListModel>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/Points.h"
#include "shell/SettingsStore.h"

namespace {
struct Choice {
    const char* key;
    int value;
};
// The order here is the row order on screen, and didSelectRow uses the row as the index. The
// stored number is not the row: tapping row 2 stores 1.
const Choice kChoices[] = {{"Device_Stream_Auto", -1}, {"Sub_stream", 0}, {"Main_stream", 1}};

class TextCell : public TableViewCell {
public:
    explicit TextCell(const QString& id) : TableViewCell(id) {
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("TextCell { background: white; border-bottom: 1px solid rgb(220,220,220); }"));
        text = new QLabel(this);
        text->setObjectName(QStringLiteral("textLabel"));
        text->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    }
    void resizeEvent(QResizeEvent*) override { text->setGeometry(Points::pt(15), 0, width() - Points::pt(30), height()); }
    QLabel* text;
};
} // namespace

StreamSetViewController::StreamSetViewController() {
    setObjectName(QStringLiteral("StreamSetViewController"));
    const double W = Points::screenWidth(), H = Points::screenHeight();
    resize(Points::pt(W), Points::pt(H));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("StreamSetViewController { background: white; }"));
    for (const Choice& c : kChoices) m_functionArray << GUI::GUI_TS(c.key);
    MyNavigationBar::makeFullBar(this, "Settings", [this] { backAction(); });
    m_model = new QStringListModel(m_functionArray, this);
    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("functionTableV"));
    // Starts at y 64, below the bar, and takes the remaining height: 504 for a screen 568 points
    // high.
    m_table->setGeometry(Points::rect(0, 64, W, H - 64));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->registerCell(QStringLiteral("cell"), [] { return new TextCell(QStringLiteral("cell")); });
    m_table->setCellFunction([this](TableView* t, int row) -> TableViewCell* {
        auto* c = static_cast<TextCell*>(t->dequeueReusableCell(QStringLiteral("cell")));
        c->text->setText(m_functionArray.value(row));
        return c;
    });
    m_table->setDidSelectRow([this](int row) { didSelectRow(row); });
    m_table->setModel(m_model);
}

void StreamSetViewController::didSelectRow(int row) {
    // Keeps the index inside kChoices, as a plain array has no check of its own.
    if (row < 0 || row >= (int)std::size(kChoices)) return;
    SettingsStore& s = SettingsStore::standard();
    s.setValue(QLatin1String(SettingKeys::kMainStream), kChoices[row].value);
    // The value is written out before the page is dismissed.
    s.synchronize();
    if (NavigationStack* n = NavigationStack::of(this)) n->dismiss(this, true);
}

void StreamSetViewController::backAction() {
    if (NavigationStack* n = NavigationStack::of(this)) n->dismiss(this, false);
}
