#pragma once
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

class FTTControlDelegate {
public:
    virtual ~FTTControlDelegate() = default;
    virtual void FTTControlStartPair(const QString& pageClass) = 0;
    virtual void FTTControlStopPair(const QString& pageClass) = 0;
};

// The wait indicator of a hint page: five coloured circles in a row.
class PairIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit PairIndicatorView(QWidget* parent = nullptr);
    bool isAnimating() const { return m_animating; }
    void startAnimating();
    void stopAnimating();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_colors[5];
    bool m_animating = false;
    int m_phase = 0;
    int m_tick = 0;
};

// The hint page of one peripheral kind: its picture, what to do, "All_Done" to start pairing
// and a back button that stops it. The kind's page class name ("DoorMagnetView" ...) is the
// page's object name.
class FTTBasicView : public QWidget {
    Q_OBJECT
public:
    FTTBasicView(int kind, QWidget* parent);
    ~FTTBasicView() override;
    int kind() const { return m_kind; }
    QString className() const { return objectName(); }
    void setPushSerial(const QString& s) { m_pushSerial = s; }
    QString pushSerial() const { return m_pushSerial; }
    void setDelegate(FTTControlDelegate* d) { m_delegate = d; }
    QPushButton* selectedBtn() const { return m_selectedBtn; }
    QPushButton* backBtn() const { return m_backBtn; }
    QLabel* explainLabel() const { return m_explainLabel; }
    PairIndicatorView* indicatorView() const { return m_indicator; }

    void waitForRespond();
    void back();
    // A final answer: the indicator stops for good (its pending restart is dropped).
    void stopWaiting();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void cancelTimers();
    int m_kind;
    // The explanation's whole text (the label shows three lines of it at the most).
    QString m_explanation;
    QString m_pushSerial;
    FTTControlDelegate* m_delegate = nullptr;
    QLabel* m_bgImageView = nullptr;
    QLabel* m_explainLabel = nullptr;
    QPushButton* m_moreBtn = nullptr;
    QPushButton* m_selectedBtn = nullptr;
    QPushButton* m_backBtn = nullptr;
    PairIndicatorView* m_indicator = nullptr;
    std::vector<int> m_timers;
};
