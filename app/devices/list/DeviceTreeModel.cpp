/*
 * Serves the table rows from its own list, which reload() replaces whole inside a model reset; the
 * entries are shared with the screen, so data() reads a row's current fields even between reloads.
 */
#include "list/DeviceTreeModel.h"

void DeviceTreeModel::reload(const QList<TableItemInfoPtr>& rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

TableItemInfoPtr DeviceTreeModel::item(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows[row] : nullptr;
}

// The list is flat, so a valid parent has no children.
int DeviceTreeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : (int)m_rows.size(); }

QVariant DeviceTreeModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which item() returns null.
    TableItemInfoPtr it = item(index.row());
    if (!index.isValid() || !it) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return it->title;
    case TypeRole:
        return it->type;
    case SelectedRole:
        return it->isSelect;
    case StateRole:
        return it->devInfo ? it->devInfo->state() : 0;
    case ChannelRole:
        return it->nChannelNum;
    case DeviceIdRole:
        return it->devInfo ? it->devInfo->devId() : QString();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DeviceTreeModel::roleNames() const {
    return {{Qt::DisplayRole, "title"},     {TypeRole, "type"},         {SelectedRole, "isSelect"},
            {StateRole, "state"},           {ChannelRole, "nChannelNum"}, {DeviceIdRole, "devId"}};
}
