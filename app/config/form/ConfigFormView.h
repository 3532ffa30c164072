#pragma once
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include "form/ConfigCell.h"
#include "shell/TableView.h"

// The rows of a form as an item model: one row model per row.
class ConfigFormModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setModes(const QList<ConfigMode*>& modes);
    ConfigMode* modeAt(int row) const;

private:
    QList<QPointer<ConfigMode>> m_modes;
};

// A configuration form: a table whose reused rows are filled from the row models.
class ConfigFormView : public TableView {
    Q_OBJECT
public:
    explicit ConfigFormView(QWidget* parent = nullptr);
    ConfigFormModel* formModel() const { return m_model; }
    void setModes(const QList<ConfigMode*>& modes) { m_model->setModes(modes); }
    // The row shown for a model row, or null when it is out of sight.
    ConfigCell* configCell(int row) const { return qobject_cast<ConfigCell*>(cellForRow(row)); }
    void setCellDelegate(ConfigCellDelegate* d) { m_cellDelegate = d; }

private:
    ConfigFormModel* m_model;
    ConfigCellDelegate* m_cellDelegate = nullptr;
};
