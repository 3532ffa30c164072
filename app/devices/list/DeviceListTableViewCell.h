#pragma once
#include <QLabel>
#include <QPushButton>
#include "shell/TableView.h"

class DeviceListTableViewCellRespondDelegate {
public:
    virtual ~DeviceListTableViewCellRespondDelegate() {}
    virtual void editBtnClick(QPushButton* sender) = 0;
    virtual void controlEventBtnClick(QPushButton* sender) = 0;
};

// A row of the device list and of the playback device picker: picture, name, edit button
// and selection mark. The views are made on first use and kept with the cell. The owner
// puts the row index in both buttons' tags (property "tag").
class DeviceListTableViewCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr double kButtonSize = 44;
    static constexpr double kSmallPicture = 30;

    explicit DeviceListTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);

    bool isSelect = false; // kept for the owner
    QLabel* leftImageView();
    QLabel* deviceNameLb();
    QPushButton* controlEventBtn();
    QLabel* controlEventBtnImageView();
    QPushButton* editBtn();
    QLabel* editBtnImageView();
    // Not owned.
    void setDelegate(DeviceListTableViewCellRespondDelegate* d) { m_delegate = d; }
    DeviceListTableViewCellRespondDelegate* delegate() const { return m_delegate; }

    // The channel-row layout: a thumbnail frame, the name right of it; false restores the
    // device-row picture.
    void setThumbnailLayout(bool on);
    bool thumbnailLayout() const { return m_thumb; }

    void editBtnClick(QPushButton* b);
    void controlEventBtnClick(QPushButton* b);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeViews();
    DeviceListTableViewCellRespondDelegate* m_delegate = nullptr;
    QLabel* m_left = nullptr;
    QLabel* m_name = nullptr;
    QPushButton* m_control = nullptr;
    QLabel* m_controlImage = nullptr;
    QPushButton* m_edit = nullptr;
    QLabel* m_editImage = nullptr;
    bool m_thumb = false;
};
