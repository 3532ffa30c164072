#include "playback/SearchModel.h"
#include <QPointer>
#include "TeskSDK/TeskSDK.h"
#include "playback/RecordMap.h"
#include "shell/DateHelpers.h"
#include "shell/RecordingsAdapter.h"
#include "shell/ChannelToast.h"
#include "shell/GUI.h"
#include "shell/ResultWords.h"
#include "shell/UIHelpers.h"

SearchModel::SearchModel(QObject* parent) : QObject(parent), m_recordings(new RecordingsAdapter(this)) {
    m_arrayVideo.reserve(kMinutes);
    connect(m_recordings, &RecordingsAdapter::dayMapFound, this, [this](SdkResult r, const RecordDayMap& map, int) {
        // An answer without its map cannot be read: a failed search (the adapter's code says so).
        if (!r.ok()) failed(r.code);
        else onDayMap(map);
    });
}

int SearchModel::searchByTime(const QDateTime& date) {
    m_searchMode = Searching;
    const RECORD_MAP_QUERY q = RecordMap::DayQuery(m_channel, m_fileType, DateHelpers::getYearFormDate(date),
                                                   DateHelpers::getMonthFormDate(date),
                                                   DateHelpers::getDayFormDate(date));
    return m_recordings->findDayMap(m_deviceMac, &q, kTimeoutMs, 0);
}

int32_t SearchModel::getType(int code) {
    switch (code) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 4: return 1;
        case 5: return 4;
        default: return 1;
    }
}

void SearchModel::createVideoDataWithType(int32_t type, int32_t start, int32_t end, QList<VIDEO_CONTENT>* list) {
    if (list) list->append(VIDEO_CONTENT{type, start, end});
}

QList<VIDEO_CONTENT> SearchModel::minutesOf(const RECORD_MAP_RESULT& result) {
    return minutesOf(RecordingsAdapter::dayMapOf(&result));
}

QList<VIDEO_CONTENT> SearchModel::minutesOf(const RecordDayMap& map) {
    QList<VIDEO_CONTENT> out;
    out.reserve(kMinutes);
    for (int m = 0; m < kMinutes; ++m) createVideoDataWithType(getType(map.codeAt(m)), 60 * m, 60 * m + 60, &out);
    return out;
}

QString SearchModel::notFoundText() const {
    // One text per language: the number set apart where the language writes it so.
    return ResultWords::searchOutcome(0, kNotFoundKey).arg(m_index + 1);
}

QString SearchModel::failureText() const {
    return m_lastError < 0 ? ResultWords::searchOutcome(m_lastError, kNotFoundKey) : QString();
}

void SearchModel::failed(int code) {
    m_lastError = code < 0 ? code : 0;
    // Only an answer that lists no recording is an empty day; a search that failed says why
    // (the login's refusal, no answer, an answer that cannot be read), naming the window. The
    // windows of one screen whose days are empty share one alert that names them all.
    if (m_lastError < 0) ChannelToast::showError(m_index + 1, failureText(), QStringLiteral(":"));
    else ChannelToast::showAlert(m_index + 1, kNotFoundKey, "Channels_Video_Not_Found");
    m_searchMode = Idle;
    // The ruler must show this day, with nothing on it, not the last day that had recordings.
    m_arrayVideo = minutesOf(RecordDayMap{});
    if (m_delegate) m_delegate->searchFileErrorDelegate();
}

void SearchModel::onDayMap(const RecordDayMap& map) {
    m_arrayVideo = minutesOf(map);
    m_lastError = 0;
    int last = -1;
    for (int k = kMinutes - 1; k >= 0; --k) {
        if (m_arrayVideo[k].type != 0) {
            last = k;
            break;
        }
    }
    if (last < 0) {
        failed(0);
        return;
    }
    m_searchMode = Found;
    if (!m_delegate) return;
    // The delegate may close its window, and this model with it, while it is told.
    QPointer<SearchModel> self(this);
    m_delegate->addTimeDelegate(60 * last);
    if (self && m_delegate) m_delegate->searchResultDelegate(m_arrayVideo);
}
