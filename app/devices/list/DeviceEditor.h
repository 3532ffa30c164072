#pragma once
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <functional>
#include "list/TableItemInfo.h"
#include "shell/ActionSheet.h"
#include "shell/DeviceListAdapter.h"

// Editing, deleting, copying and sharing a device of the list from its row's edit button: the
// action sheet, the delete confirmation, the edit form and the answers to the change and
// delete requests. It works on the list's rows and asks its owner only to show them again, so
// it is built and tested without the list screen.
class DeviceEditor : public QObject, public ActionSheetDelegate {
    Q_OBJECT
public:
    // Below the list's title bar.
    static constexpr double kBarHeight = 64;
    enum { kSheetDelete = 0, kSheetCopy = 1, kSheetShare = 2, kSheetEdit = 3, kSheetCancel = 4 };

    struct Host {
        QWidget* view = nullptr;                // where the sheet, alert and form show
        QList<TableItemInfoPtr>* rows = nullptr;  // the rows in display order
        std::function<void()> reload;           // the rows changed
        std::function<int()> deviceSource;      // 0 cloud account, 1 local mode
        std::function<void(bool)> formShown;    // the form came (true) or went: the owner's own bar makes way
    };

    DeviceEditor(const Host& host, DeviceListAdapter* adapter, QObject* parent = nullptr);

    void openSheet(int row);
    void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) override;
    void alertViewClickedButtonAtIndex(int tag, int index);
    QString getSerialNumber(int row) const;
    void createViewOnDeviceName(int row);
    void comfirmAction(int row);
    void cancelAction();

    ActionSheet* actionSheet() const { return m_sheet; }
    QMessageBox* deleteAlert() const { return m_deleteAlert; }
    QScrollArea* deviceEditView() const { return m_deviceEditView; }
    QPushButton* editOkButton() const { return m_editOk; }
    QPushButton* editCancelButton() const { return m_editCancel; }
    // The form's own title bar ("Edit", a back key that cancels), over the list's.
    QWidget* editBar() const { return m_editBar; }
    int nEditDevInfoType = 0;  // 0 address form, 1 serial-number form
    QPointer<QLineEdit> localDeviceNameVal, localDeviceIDVal, localDeviceIPVal, localDevicePortVal,
        localLoginNameVal, localLoginPswVal;

private:
    TableItemInfoPtr rowAt(int row) const;
    // The device row of this id, or null: answers find their device by the id asked about,
    // since a rebuild of the list in between moves rows.
    TableItemInfoPtr deviceRow(const QString& id) const;
    int source() const { return m_host.deviceSource ? m_host.deviceSource() : 0; }
    void shareDevice(int row);
    void onChangeResult(SdkResult result, int seq, const DeviceRecord& rec);
    void onDeleteResult(SdkResult result, int seq);
    QLabel* CreateLabel(double top, const QString& text);
    QLineEdit* CreateTextField(double top, const QString& text, const QString& tip);
    // Places the form's lines and keys from the form's size (again at every resize).
    void layoutForm();
    bool eventFilter(QObject* o, QEvent* e) override;

    Host m_host;
    DeviceListAdapter* m_adapter;
    QPointer<ActionSheet> m_sheet;
    QPointer<QMessageBox> m_deleteAlert;
    QPointer<QScrollArea> m_deviceEditView;
    QPointer<QWidget> m_editForm;
    QPointer<QPushButton> m_editOk, m_editCancel;
    QPointer<QWidget> m_editBar;
    struct FormLine {
        QPointer<QLabel> label;
        QPointer<QLineEdit> field;
    };
    QList<FormLine> m_lines;
    int m_userLine = 0;  // the user-name line, which the keys are placed from
    bool m_formEverMade = false;
    // Device id of each delete in flight, by its sequence: the answer finds its device again
    // even when the list was rebuilt meanwhile.
    QHash<int, QString> m_pendingDeletes;
    QHash<int, QString> m_pendingChanges;
};
