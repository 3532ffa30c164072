#pragma once
#include <QDate>
#include <QObject>
#include <QStringList>

class QCalendarWidget;
class QListWidget;
class QPushButton;
class QWidget;

// The remote playback screen's date and channel panel: a day picker up to today, the channel
// button with its list of the device's channels, OK and Cancel. OK emits chosen with the day
// and the channel picked; the panel only chooses, the screen searches. Lives on any host
// widget, so it is tested without the screen.
class RemoteDatePanel : public QObject {
    Q_OBJECT
public:
    RemoteDatePanel(QWidget* host, int totalChannels, int channel);
    // The panel opens under bar (the host's title bar), over the rest of the host.
    void placeUnder(const QWidget* bar);

    QWidget* alertView() const { return m_alertView; }
    bool ifAlertHiden() const { return m_ifAlertHiden; }
    QCalendarWidget* datePicker() const { return m_picker; }
    QPushButton* btnChannel() const { return m_btnChannel; }
    QListWidget* tvChannel() const { return m_tvChannel; }
    const QStringList& chInfo() const { return m_chInfo; }

    // Opens the panel on channel, or closes it when it is open.
    void toggle(int channel);
    void cancelAction();
    // Opens or closes the channel list.
    void btnChannelClicled();
    void selectChannelRow(int row);
    // OK: closes the panel and emits chosen.
    void confirmSelectedAction();
    // The channel the button names.
    void showChannel(int channel);

signals:
    void chosen(const QDate& day, int channel);

private:
    QWidget* m_host;
    int m_total;
    int m_tempCh;
    int m_top = 0;
    bool m_ifAlertHiden = true;
    QStringList m_chInfo;
    QWidget* m_alertView = nullptr;
    QCalendarWidget* m_picker = nullptr;
    QPushButton* m_btnChannel = nullptr;
    QListWidget* m_tvChannel = nullptr;
};
