#include "form/NetworkSettingTableViewCell.h"
#include <QEvent>
#include <QStringListModel>
#include "shell/UISwitch.h"
#include "shell/FormLabel.h"
#include "shell/Points.h"

NetworkSettingTableViewCell::NetworkSettingTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(reuseIdentifier, parent) {
    setObjectName(QStringLiteral("NetworkSettingTableViewCell"));
    resize(Points::pt(Points::screenWidth()), Points::pt(44));
    titleLab();
    detailTF();
}

QLabel* NetworkSettingTableViewCell::titleLab() {
    if (!m_title) {
        m_title = new QLabel(this);
        m_title->setGeometry(Points::pt(10), 0, Points::pt(160), height());
        FormLabel::setPoints(m_title, FormLabel::kTitlePoints);
    }
    return m_title;
}

QLineEdit* NetworkSettingTableViewCell::detailTF() {
    if (!m_detail) {
        m_detail = new QLineEdit(this);
        m_detail->setGeometry(Points::pt(Points::screenWidth() - 160), 0, Points::pt(140), height());
        m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FormLabel::setPoints(m_detail, FormLabel::kValuePoints);
        m_detail->setFrame(false);
    }
    return m_detail;
}

namespace {
// The address table is as wide as its screen at every size but keeps its height: stretched with
// a taller window like a list that fills the screen, its white grew under the rows with each
// resize.
class WidthFollower : public QObject {
public:
    WidthFollower(QWidget* screen, QWidget* table) : QObject(table), m_table(table) {
        table->setProperty("noAutoResizing", true);
        screen->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize && o == m_table->parentWidget())
            m_table->resize(static_cast<QWidget*>(o)->width(), m_table->height());
        return false;
    }

private:
    QWidget* m_table;
};
} // namespace

TableView* NetworkSettingTableViewCell::makeAddressTable(QWidget* screen, const QString& objectName,
                                                         const QStringList& titles, TableView::CellFn cell) {
    auto* table = new TableView(screen);
    table->setObjectName(objectName);
    table->setGeometry(Points::rect(0, 66, Points::fromPx(screen->width()), kAddressTableHeight));
    new WidthFollower(screen, table);
    table->setRowHeight(50);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->registerCell(QStringLiteral("cell"), [] { return new NetworkSettingTableViewCell(QStringLiteral("cell")); });
    table->setCellFunction(std::move(cell));
    table->setDidSelectRow([table](int row) {
        NetworkSettingTableViewCell* c = at(table, row);
        if (!c || c->detailTF()->isHidden()) return;
        c->detailTF()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        c->detailTF()->setFocus(Qt::OtherFocusReason);
    });
    table->setModel(new QStringListModel(titles, table));
    return table;
}

NetworkSettingTableViewCell* NetworkSettingTableViewCell::at(const TableView* table, int row) {
    return table ? qobject_cast<NetworkSettingTableViewCell*>(table->cellForRow(row)) : nullptr;
}

UISwitch* NetworkSettingTableViewCell::makeAutoSwitch(QWidget* screen) {
    auto* sw = new UISwitch(screen);
    sw->setObjectName(QStringLiteral("autoGetSwitch"));
    sw->resize(Points::pt(50), Points::pt(30));
    sw->hide();
    return sw;
}

NetworkSettingTableViewCell* NetworkSettingTableViewCell::addressRow(TableView* table, int row, const QString& title,
                                                                     UISwitch* sw, bool switchRow, std::optional<bool> on) {
    auto* cell = static_cast<NetworkSettingTableViewCell*>(table->dequeueReusableCell(QStringLiteral("cell")));
    // The view's own size: a viewport gets its size only once the table is shown.
    const int widthPx = table->maximumViewportSize().width();
    const double W = Points::fromPx(widthPx);
    cell->resize(widthPx, Points::pt(50));
    cell->setAutoFillBackground(true);
    cell->setStyleSheet(QStringLiteral("NetworkSettingTableViewCell { background: white; }"));
    cell->setAttribute(Qt::WA_StyledBackground);
    cell->setTag(row);
    cell->titleLab()->setGeometry(Points::rect(15, 0, 160, 50));
    cell->titleLab()->setText(FormLabel::text(title));
    cell->detailTF()->setGeometry(Points::rect(W - 175, 0, 160, 50));
    if (switchRow) {
        cell->detailTF()->hide();
        sw->setParent(cell);
        // Centred in the row, 20 points from its right edge, as the other forms' switches.
        const QSize sz = sw->sizeHint();
        sw->setGeometry(Points::pt(W - 20) - sz.width(), (cell->height() - sz.height()) / 2, sz.width(), sz.height());
        sw->setOn(on.value_or(false));
        sw->setValueKnown(on.has_value());
        sw->show();
        return cell;
    }
    if (sw->parent() == cell) {
        sw->hide();
        sw->setParent(table->parentWidget());
    }
    cell->detailTF()->show();
    cell->detailTF()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    return cell;
}
