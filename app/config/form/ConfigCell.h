#pragma once
#include <QLabel>
#include <QPointer>
#include "form/ConfigMode.h"
#include "shell/TableView.h"

class ConfigCellDelegate {
public:
    virtual ~ConfigCellDelegate() {}
    virtual void superRepairDeviceTime() = 0;
};

// The generic form row: translated title, optional detail text, the model's control; a row
// that is not valid is dimmed and takes no touches. A reused row first lets go of the
// controls of its previous model.
class ConfigCell : public TableViewCell {
    Q_OBJECT
public:
    static constexpr double kTitleHeight = 50;

    explicit ConfigCell(const QString& reuseIdentifier = QStringLiteral("ConfigCell"), QWidget* parent = nullptr);

    void createShowControlWith(ConfigMode* mode);
    void setConfigMode(ConfigMode* mode);
    void createCommbox(ConfigMode* mode);
    void createSwitch(ConfigMode* mode);
    void createSlider(ConfigMode* mode);
    void createSelectedBtn(ConfigMode* mode);
    void createGrayView(ConfigMode* mode);
    void sliderValueChanged();
    void repairDeviceTime();

    // The width kept free for the control on the right of the detail text.
    static double reservedWidth(const ConfigMode* mode, bool tablet = false);
    // Height of the row for a model: the title, plus the detail text when there is one.
    static double heightFor(const ConfigMode* mode);

    QString titleKey() const { return m_titleKey; }
    QLabel* titleLable();
    QLabel* detailLable();
    QWidget* grayView();
    QWidget* accessoryView() const { return m_accessory; }
    // "disclosure" or empty.
    QString accessoryType() const;
    UISwitch* swch() const { return m_swch; }
    UICommbox* combox() const { return m_combox; }
    UISlider* slider() const { return m_slider; }
    QLabel* subLable() const { return m_subLable; }
    QPushButton* subBtn() const { return m_subBtn; }
    qint64 row() const { return m_row; }
    qint64 section() const { return m_section; }
    void setRow(qint64 r) { m_row = r; }
    void setSection(qint64 s) { m_section = s; }
    void setDelegate(ConfigCellDelegate* d) { m_delegate = d; }

private:
    QString m_titleKey;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    QWidget* m_gray = nullptr;
    QWidget* m_accessory = nullptr;
    QPointer<UISwitch> m_swch;
    QPointer<UICommbox> m_combox;
    QPointer<UISlider> m_slider;
    QPointer<QLabel> m_subLable;
    QPointer<QPushButton> m_subBtn;
    QMetaObject::Connection m_sliderConn;
    QMetaObject::Connection m_btnConn;
    qint64 m_row = 0;
    qint64 m_section = 0;
    ConfigCellDelegate* m_delegate = nullptr; // not held
};
