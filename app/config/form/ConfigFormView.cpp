/*
 * Connects a list of row models to a table of reused ConfigCell rows. The table asks the model for
 * the number of rows, then calls the height and cell functions set in the constructor, and both
 * look the row's ConfigMode up through modeAt.
 */
#include "form/ConfigFormView.h"

int ConfigFormModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : (int)m_modes.size(); }

QVariant ConfigFormModel::data(const QModelIndex& index, int role) const {
    ConfigMode* m = modeAt(index.row());
    if (!m || role != Qt::DisplayRole) return QVariant();
    return m->title;
}

void ConfigFormModel::setModes(const QList<ConfigMode*>& modes) {
    beginResetModel();
    m_modes.clear();
    // Held as guarded pointers: a row model destroyed elsewhere reads as null from modeAt, while
    // the row count stays the same.
    for (ConfigMode* m : modes) m_modes << m;
    endResetModel();
}

ConfigMode* ConfigFormModel::modeAt(int row) const {
    return row >= 0 && row < m_modes.size() ? m_modes.at(row).data() : nullptr;
}

ConfigFormView::ConfigFormView(QWidget* parent) : TableView(parent), m_model(new ConfigFormModel(this)) {
    setObjectName(QStringLiteral("ConfigFormView"));
    setAllowsSelection(false);
    registerCell(QStringLiteral("ConfigCell"), [] { return new ConfigCell(); });
    setHeightFunction([this](int row) { return ConfigCell::heightFor(m_model->modeAt(row)); });
    setCellFunction([this](TableView* t, int row) -> TableViewCell* {
        // The cast relies on this identifier being registered with a factory that makes
        // ConfigCell.
        auto* cell = static_cast<ConfigCell*>(t->dequeueReusableCell(QStringLiteral("ConfigCell")));
        cell->setRow(row);
        cell->setSection(0);
        // Read at filling time, so a delegate set later reaches a row when it is next filled.
        cell->setDelegate(m_cellDelegate);
        if (ConfigMode* m = m_model->modeAt(row)) cell->createShowControlWith(m);
        return cell;
    });
    // Comes last, so that both functions are in place before the table sees any rows.
    setModel(m_model);
}
