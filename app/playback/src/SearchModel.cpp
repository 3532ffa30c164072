#include "playback/SearchModel.h"
#include <QPointer>
#include "TeskSDK/TeskSDK.h"
#include "playback/RecordMap.h"
#include "shell/DateHelpers.h"
#include "shell/GUI.h"
#include "shell/ProgressHUD.h"
#include "shell/UIHelpers.h"

namespace {
constexpr int kFindFileAnswer = 5102;
}

SearchModel::SearchModel(QObject* parent) : TeskMsgListener(parent) { m_arrayVideo.reserve(kMinutes); }

int SearchModel::searchByTime(const QDateTime& date) {
    m_searchMode = Searching;
    const RECORD_MAP_QUERY q = RecordMap::DayQuery(m_channel, m_fileType, DateHelpers::getYearFormDate(date),
                                                   DateHelpers::getMonthFormDate(date),
                                                   DateHelpers::getDayFormDate(date));
    const QByteArray dev = m_deviceMac.toUtf8();
    return TESK_DevFindFile(msgHandle(), dev.constData(), &q, kTimeoutMs, 0);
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
    QList<VIDEO_CONTENT> out;
    out.reserve(kMinutes);
    const uint8_t* map = result.channels[0].map;
    for (int i = 0; i < 720; ++i) {
        const uint8_t b = map[i];
        createVideoDataWithType(getType(b & 0x0F), 120 * i, 120 * i + 60, &out);
        createVideoDataWithType(getType(b >> 4), 120 * i + 60, 120 * i + 120, &out);
    }
    return out;
}

QString SearchModel::notFoundText() const {
    return GUI::GUI_TS("Channel") + QString::number(m_index + 1) + GUI::GUI_TS("Video_Not_Found");
}

void SearchModel::failed(bool asAlert) {
    const QString text = notFoundText();
    if (asAlert) UIHelpers::showAlertWithTitle(QString(), text, GUI::GUI_TS("OK"));
    else ProgressHUD::instance().showError(text);
    m_searchMode = Idle;
    // The ruler must show this day, with nothing on it, not the last day that had recordings.
    static const RECORD_MAP_RESULT kNothing{};
    m_arrayVideo = minutesOf(kNothing);
    if (m_delegate) m_delegate->searchFileErrorDelegate();
}

void SearchModel::OnTeskSDKResult(MsgContent* msg) {
    if (!msg || msg->id != kFindFileAnswer) return;
    // An answer without its map cannot be read: the same as a failed search.
    if (msg->param1 < 0 || !msg->pData) {
        failed(false);
        return;
    }
    m_arrayVideo = minutesOf(*static_cast<const RECORD_MAP_RESULT*>(msg->pData));
    int last = -1;
    for (int k = kMinutes - 1; k >= 0; --k) {
        if (m_arrayVideo[k].type != 0) {
            last = k;
            break;
        }
    }
    if (last < 0) {
        failed(true);
        return;
    }
    m_searchMode = Found;
    if (!m_delegate) return;
    // The delegate may close its window, and this model with it, while it is told.
    QPointer<SearchModel> self(this);
    m_delegate->addTimeDelegate(60 * last);
    if (self && m_delegate) m_delegate->searchResultDelegate(m_arrayVideo);
}
