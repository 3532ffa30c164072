#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include "playback/VideoContent.h"
#include <QObject>

class RecordingsAdapter;
struct RecordDayMap;

struct RECORD_MAP_RESULT;

// What the owner of a day search hears. Each has an empty default, so an owner offers only
// the ones it wants.
class SearchModelDelegate {
public:
    virtual ~SearchModelDelegate() = default;
    // The second of the day to centre the time ruler on (the start of the last recorded minute).
    virtual void addTimeDelegate(int32_t second) { (void)second; }
    // The day's 1440 minute entries, in order.
    virtual void searchResultDelegate(const QList<VIDEO_CONTENT>& list) { (void)list; }
    // The search failed or found nothing (the model's lastError() tells which).
    virtual void searchFileErrorDelegate() {}
};

// Asks a device which minutes of one day a channel has recordings for and turns the device's
// minute map into 1440 one-minute entries for the time ruler. Each playback window owns one;
// `index` (the window, 0..3) only names the window in the texts shown.
class SearchModel : public QObject {
    Q_OBJECT
public:
    enum Mode { Idle = 0, Searching = 1, Found = 2 };
    static constexpr int kMinutes = 1440;
    static constexpr int kTimeoutMs = 2000;
    // The words of a day without recordings (the window's number as %1).
    static constexpr const char* kNotFoundKey = "Channel_Video_Not_Found";

    explicit SearchModel(QObject* parent = nullptr);

    // Starts the search of date's local calendar day; the entry point's result (0 posted,
    // -1 the device's session is gone). The answer comes later through the adapter.
    int searchByTime(const QDateTime& date);
    // The model's requests and answers (tests answer through its receiver).
    RecordingsAdapter* recordings() const { return m_recordings; }

    // Minute-map code to record type: 0..3 as they are, 4 → 1, 5 → 4, anything else 1.
    static int32_t getType(int code);
    static void createVideoDataWithType(int32_t type, int32_t start, int32_t end, QList<VIDEO_CONTENT>* list);
    // The 1440 minutes of channel block 0 of an answer.
    static QList<VIDEO_CONTENT> minutesOf(const RECORD_MAP_RESULT& result);
    static QList<VIDEO_CONTENT> minutesOf(const RecordDayMap& map);

    QString deviceMac() const { return m_deviceMac; }
    void setDeviceMac(const QString& mac) { m_deviceMac = mac; }
    int32_t channel() const { return m_channel; }
    void setChannel(int32_t c) { m_channel = c; }
    int32_t fileType() const { return m_fileType; }
    void setFileType(int32_t t) { m_fileType = t; }
    int32_t index() const { return m_index; }
    void setIndex(int32_t i) { m_index = i; }
    int32_t searchMode() const { return m_searchMode; }
    const QList<VIDEO_CONTENT>& array_Video() const { return m_arrayVideo; }
    SearchModelDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchModelDelegate* d) { m_delegate = d; }

    // "Channel" + window number + "Video_Not_Found".
    QString notFoundText() const;
    // Why the last search failed: its result code (below 0), or 0 when it did not fail (a day
    // whose answer lists no recording did not fail). Its words: empty when it did not fail.
    int32_t lastError() const { return m_lastError; }
    QString failureText() const;

private:
    // code below 0: the search failed with it (an overlay says why); 0: the day is empty (an alert).
    void failed(int code);
    void onDayMap(const RecordDayMap& map);

    RecordingsAdapter* m_recordings;

    QString m_deviceMac;
    int32_t m_channel = 0;
    int32_t m_fileType = 0;
    int32_t m_index = 0;
    int32_t m_searchMode = Idle;
    int32_t m_lastError = 0;
    QList<VIDEO_CONTENT> m_arrayVideo;
    SearchModelDelegate* m_delegate = nullptr;  // the owner; not owned
};
