#pragma once
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

// What the steps view tells its owner: nothing yet (the owner only adopts it).
class WifiConfigureViewDelegate {
public:
    virtual ~WifiConfigureViewDelegate() {}
};

// The open bracket line under a password field: light blue, down, across and up.
class LineVIew : public QWidget {
    Q_OBJECT
public:
    explicit LineVIew(QWidget* parent = nullptr);
    static const QColor kColor;

protected:
    void paintEvent(QPaintEvent*) override;
};

// The preparation steps of a Wi-Fi configuration: the current network with a password
// field, "lamp blinks slowly" and "operate the device" each with a check box and a coloured
// panel, and an operation button. It keeps only its own look; the configuration itself is
// the local add-device screen's. saveWifiInfo puts the shown network into the history.
class WifiConfigureView : public QScrollArea {
    Q_OBJECT
public:
    static const QColor kRed, kGreen, kGrey, kBorder;

    explicit WifiConfigureView(QWidget* parent = nullptr);

    WifiConfigureViewDelegate* wifiConfigureViewDelegate = nullptr;  // not owned, never called
    double languageChangedHeight = 0;
    QString password;  // the remembered password found at load (may stay null)

    QWidget* wifiView() const { return m_wifiView; }
    QWidget* indicatorView() const { return m_indicatorView; }
    QWidget* operatingView() const { return m_operatingView; }
    QPushButton* btnOperation() const { return m_btnOperation; }
    QLabel* wifiNameLabel() const { return m_nameLabel; }
    QLineEdit* wifiPsdField() const { return m_pwdField; }
    QToolButton* eyeButton() const { return m_eye; }
    QPushButton* btnComfirmLight() const { return m_btnLight; }
    QPushButton* btnComfirmDevice() const { return m_btnDevice; }
    QLabel* confirmLightLabel_up() const { return m_lightUp; }
    QLabel* confirmLightLabel_down() const { return m_lightDown; }
    QLabel* operateDeviceLabel_up() const { return m_opUp; }
    QLabel* operateDeviceLabel_down() const { return m_opDown; }
    // The network shown in the label (kept apart from the label's text).
    QString networkName() const { return m_networkName; }
    double contentHeight() const { return 480 + languageChangedHeight; }

    void showSecure();
    void ComfirmLightClicked();
    void ComfirmDeviceClicked();
    // Adds the shown network and the typed password to the history (not for an access point).
    void saveWifiInfo();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initDataBeforeShow();
    void showView();
    void layoutBoxes();
    QWidget* makeBox(const char* name);
    QLabel* addHintLabel(QWidget* box, const char* key);
    QLabel* addDoneLabel(QWidget* box);
    QPushButton* addCheckBox(QWidget* box, const char* name);
    QLabel* makePanel(QWidget* box, const char* name, const char* key, int lines);
    void toggle(QPushButton* box, QLabel* up, QLabel* down);

    QWidget* m_content = nullptr;
    QWidget *m_wifiView = nullptr, *m_indicatorView = nullptr, *m_operatingView = nullptr;
    QPushButton* m_btnOperation = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_pwdField = nullptr;
    QToolButton* m_eye = nullptr;
    QPushButton *m_btnLight = nullptr, *m_btnDevice = nullptr;
    QLabel *m_lightUp = nullptr, *m_lightDown = nullptr, *m_opUp = nullptr, *m_opDown = nullptr;
    QLabel* m_convenient = nullptr;
    QPushButton* m_clickHere = nullptr;
    LineVIew* m_line = nullptr;
    QString m_networkName;
};

// Colours a widget's background and records it ("bgColor") so tests read the state.
void SetPanelColor(QWidget* w, const QColor& c);
