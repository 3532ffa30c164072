#pragma once
#include <QCalendarWidget>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class ZQDatePicker;

// What the picker tells its owner (every operation optional).
class ZQDatePickerDelegate {
public:
    virtual ~ZQDatePickerDelegate() {}
    virtual void channelDatePicker() {}
    virtual void setDateData(const QString& day, const std::optional<QString>& channel) { (void)day, (void)channel; }
};

class SelectedTimeAndChannelVeiewDelegate {
public:
    virtual ~SelectedTimeAndChannelVeiewDelegate() {}
    virtual void resetDay(const QString& day, const QString& channel) { (void)day, (void)channel; }
};

// Day text "yyyy/MM/dd" and channel text "<Cannel_number>: <number> ", which the alarm list
// reads back from the bar's labels. Channel names are the device's numbers from "0".
namespace DayText {
QString format(const QDate& d);
QDate parse(const QString& text);
QString channelText(const QString& name);
// The device's channel number of a channel text (0 when it has none).
int channelNumber(const QString& text);
} // namespace DayText

// The picker: a date page (no day after today) and a channel page, tab buttons on top,
// back and set buttons below.
class ZQDatePicker : public QWidget {
    Q_OBJECT
public:
    explicit ZQDatePicker(QWidget* parent = nullptr);
    void setDelegate(ZQDatePickerDelegate* d) { m_delegate = d; }
    void setChannelArray(const QStringList& names);
    const QStringList& channelArray() const { return m_channelArray; }
    void setCurrentChannel(const QString& name);
    QString currentChannel() const { return m_currentChannel; }
    void setCurrentData(const QDate& d);
    QDate currentData() const { return m_currentData; }
    std::optional<QString> channelName() const { return m_channelName; }

    void selectedDate();
    void selectedChannel();
    void selectedPicker(const QString& which);
    void back();
    void set();
    static QString dateString(const QDate& d) { return DayText::format(d); }
    // The page shown (0 date, 1 channel); keeps the tabs in step.
    void scrollToPage(int page);
    void scrollViewDidScroll();
    int page() const { return m_page; }

    QCalendarWidget* datePicker() const { return m_datePicker; }
    QListWidget* channelPicker() const { return m_channelPicker; }
    QPushButton* dateButton() const { return m_dateButton; }
    QPushButton* channelButton() const { return m_channelButton; }
    QPushButton* backButton() const { return m_backButton; }
    QPushButton* setButton() const { return m_setButton; }

private:
    void initBeforeShown();
    ZQDatePickerDelegate* m_delegate = nullptr;
    QStringList m_channelArray;
    QString m_currentChannel;
    QDate m_currentData;
    std::optional<QString> m_channelName;
    QCalendarWidget* m_datePicker = nullptr;
    QListWidget* m_channelPicker = nullptr;
    QWidget* m_scrollView = nullptr;
    QWidget* m_pages = nullptr;
    QPushButton* m_dateButton = nullptr;
    QPushButton* m_channelButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_setButton = nullptr;
    int m_page = 0;
};

// The bar along the bottom of the alarm list: chosen day and channel, tapping either opens
// the picker over a dimmed snapshot of the list.
class SelectTimeAndChannelVeiw : public QWidget, public ZQDatePickerDelegate {
    Q_OBJECT
public:
    explicit SelectTimeAndChannelVeiw(QWidget* parent = nullptr);
    void setFrame(const QRect& r);
    void setTotalChannel(int n) { m_totalChannel = n; }
    int totalChannel() const { return m_totalChannel; }
    void setCannelNumber(int n) { m_cannelNumber = n; }
    int cannelNumber() const { return m_cannelNumber; }
    void setDelegate(SelectedTimeAndChannelVeiewDelegate* d) { m_delegate = d; }
    QLabel* dateLabel() const { return m_dateLabel; }
    QLabel* channelLabel() const { return m_channelLabel; }
    bool isShowBlurView() const { return m_isShowBlurView; }
    ZQDatePicker* datePicker() const { return m_datePicker; }
    QPushButton* selectDateButton() const { return m_selectDateButton; }
    QPushButton* selectChannelButton() const { return m_selectChannelButton; }
    // The overlay (tag 1001) in the superview while open.
    QWidget* blurView() const;

    void selectDate();
    void selectChannel();
    void showSelectedView();
    void showBlurView();
    void deleteBlurView();
    static QString getCurrentDate();

    void channelDatePicker() override;
    void setDateData(const QString& day, const std::optional<QString>& channel) override;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void layoutBar();
    SelectedTimeAndChannelVeiewDelegate* m_delegate = nullptr;
    QLabel* m_dateImageView = nullptr;
    QLabel* m_channelImageView = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_channelLabel = nullptr;
    QPushButton* m_selectDateButton = nullptr;
    QPushButton* m_selectChannelButton = nullptr;
    QPointer<ZQDatePicker> m_datePicker;
    int m_totalChannel = 0;
    int m_cannelNumber = 0;
    bool m_isShowBlurView = false;
};
