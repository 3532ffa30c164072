#pragma once
#include <QAbstractListModel>
#include <QList>
#include "list/TableItemInfo.h"

// The device list's rows as the table shows them: a snapshot of the screen's row list,
// taken at each reload, so the table keeps what it shows until it is told to reload (rows
// added in between appear with the next reload, as on the phone).
class DeviceTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { TypeRole = Qt::UserRole + 1, SelectedRole, StateRole, ChannelRole, DeviceIdRole };
    explicit DeviceTreeModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void reload(const QList<TableItemInfoPtr>& rows);
    TableItemInfoPtr item(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TableItemInfoPtr> m_rows;
};
