#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include "alarm/FTTBasicView.h"
#include "shell/AlarmAdapter.h"
#include "shell/BaseViewController.h"

class MyNavigationBar;
class QPushButton;

// Pairing a new wireless peripheral: a grid of the seven kinds; a kind's hint page starts
// pairing ("StartAddDev") and its back button stops it ("StopAddDev"). A paired answer
// closes the screen. A start is not sent again until an answer of any kind has come.
class AddManagementViewController : public BaseViewController, public FTTControlDelegate {
    Q_OBJECT
public:
    static constexpr int kCmd = AlarmAdapter::kPeripheralCmd;

    explicit AddManagementViewController(QWidget* parent = nullptr);
    ~AddManagementViewController() override;

    void setPushSerial(const QString& s) { m_pushSerial = s; }
    QString pushSerial() const { return m_pushSerial; }
    bool ablePair() const { return m_ablePair; }
    int imagesCount() const { return m_imagesCount; }
    QWidget* gridView() const { return m_grid; }
    FTTBasicView* controlView() const { return m_controlView; }
    MyNavigationBar* navBar() const { return m_bar; }

    void addmanagement(int tag);
    void FTTControlStartPair(const QString& pageClass) override;
    void FTTControlStopPair(const QString& pageClass) override;
    void startPair(const QString& deviceKindName);
    void stopPair();
    void backAction();
    // The screen's requests and their answers.
    AlarmAdapter* alarms() const { return m_alarms; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void addImages();
    // The items for the grid's present size.
    void placeItems();
    void onCommand(AlarmAdapter::PeripheralCommand cmd, SdkResult result, int ret, const QString& name);
    QWidget* button(const QString& image, const QColor& color, const QString& text, int tag);

    AlarmAdapter* m_alarms = nullptr;
    QString m_pushSerial;
    bool m_ablePair = true;
    int m_imagesCount = 7;
    double m_imageWidth = 0;
    double m_imageHeight = 0;
    QStringList m_imageArray;
    QStringList m_textArray;
    QList<QColor> m_colorArray;
    MyNavigationBar* m_bar = nullptr;
    QWidget* m_grid = nullptr;
    QPointer<FTTBasicView> m_controlView;
};
