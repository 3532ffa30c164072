/*
 * Sends searches and downloads of recordings, on the device and in the cloud, to the SDK and turns
 * the answers into typed signals. Each request goes out with this adapter's receiver and a
 * sequence number, and its answer comes back through onResult. The day map, file and cloud section
 * searches also pass through answerIfNotAsked, so a request the SDK refuses still ends in a
 * signal. The file limit of findFilesByTime is kept in m_maxFiles and bounds how many entries are
 * read from the answer.
 */
#include "shell/RecordingsAdapter.h"
#include <algorithm>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "TeskSDK/TeskSDK.h"
#include "TeskSDK/UIBridge.h"

namespace {

// The minute map's first channel block starts after the answer's and the block's heads.
constexpr int kMapOffset = 8;
// Two minutes share a byte, four bits each.
constexpr int kMapBytes = RecordDayMap::kMinutes / 2;

void RegisterTypes() {
    // Done once per process, so that queued signals can carry these types and lists.
    static const bool done = [] {
        qRegisterMetaType<RecordingFile>("RecordingFile");
        qRegisterMetaType<QList<RecordingFile>>("QList<RecordingFile>");
        qRegisterMetaType<RecordDayMap>("RecordDayMap");
        qRegisterMetaType<CloudSection>("CloudSection");
        qRegisterMetaType<QList<CloudSection>>("QList<CloudSection>");
        qRegisterMetaType<DownloadStage>("DownloadStage");
        qRegisterMetaType<DownloadReport>("DownloadReport");
        return true;
    }();
    (void)done;
}

RecordingFile FileOf(const H264_DVR_FILE_DATA& f) {
    RecordingFile r;
    r.channel = f.ch;
    r.sizeKiB = f.size;
    // The length is bounded by the field, so a name that fills it without a closing zero is not
    // read past its end.
    r.fileName = QString::fromUtf8(f.sFileName, int(strnlen(f.sFileName, sizeof f.sFileName)));
    r.begin = f.stBeginTime;
    r.end = f.stEndTime;
    r.streamType = f.StreamType;
    return r;
}

} // namespace

// The reverse of FileOf, used to hand a found file back to the SDK for download. Fields that
// RecordingFile does not carry go out as zero.
H264_DVR_FILE_DATA RecordingFile::toFileData() const {
    H264_DVR_FILE_DATA f;
    std::memset(&f, 0, sizeof f);
    f.ch = channel;
    f.size = sizeKiB;
    const QByteArray name = fileName.toUtf8();
    // At most one byte less than the field is copied; with the memset above, the name stays
    // zero-terminated even when it is cut.
    std::memcpy(f.sFileName, name.constData(), std::min<size_t>(size_t(name.size()), sizeof f.sFileName - 1));
    f.stBeginTime = begin;
    f.stEndTime = end;
    f.StreamType = streamType;
    return f;
}

RecordingsAdapter::RecordingsAdapter(QObject* parent) : SdkAdapter(parent) { RegisterTypes(); }

// Unpacks the answer into one code per minute. Without a block the map still has its full length,
// with every code 0, so callers can index any minute.
RecordDayMap RecordingsAdapter::dayMapOf(const void* answerBlock) {
    RecordDayMap m;
    m.codes = QByteArray(RecordDayMap::kMinutes, '\0');
    if (!answerBlock) return m;
    const auto* map = static_cast<const uint8_t*>(answerBlock) + kMapOffset;
    for (int i = 0; i < kMapBytes; ++i) {
        // The low half is the even minute, the high half the odd one: byte 30 with value 0x21
        // gives code 1 for minute 60 and code 2 for minute 61.
        m.codes[2 * i] = char(map[i] & 0x0f);
        m.codes[2 * i + 1] = char(map[i] >> 4);
    }
    return m;
}

// Passes the post's return value through, and for a nonzero one also sends this adapter a failed
// answer with the same id and sequence number. A positive value is replaced by kBadAnswer, since
// in param1 it could pass for a count: -5 is sent as -5, but 3 as kBadAnswer.
int RecordingsAdapter::answerIfNotAsked(int posted, int answerId, int seq) {
    // The SDK answers nothing it was not given: the screen waiting for this search would wait
    // for good (its "searching" overlay up, its list or day never filled). The search is
    // answered here, as failed, with the post's code.
    if (posted != 0)
        IOS_PostMsgWithData(receiver(), answerId, posted < 0 ? posted : kBadAnswer, 0, 0, nullptr, nullptr, 0, seq);
    return posted;
}

int RecordingsAdapter::findDayMap(const QString& devId, const void* query, int timeoutMs, int seq) {
    const QByteArray dev = devId.toUtf8();
    return answerIfNotAsked(TESK_DevFindFile(receiver(), dev.constData(), query, timeoutMs, seq),
                            TeskMsg::EMSG_DEV_FIND_FILE, seq);
}

int RecordingsAdapter::findFilesByTime(const QString& devId, const H264_DVR_FINDINFO& query, int maxCount,
                                       int timeoutMs, int seq) {
    // Stored before the request goes out, because onResult cuts the answer to it. Zero or less
    // means the answer is not cut.
    m_maxFiles = std::max(0, maxCount);
    const QByteArray dev = devId.toUtf8();
    return answerIfNotAsked(TESK_DevFindFileByTime(receiver(), dev.constData(), &query, maxCount, timeoutMs, seq),
                            TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, seq);
}

// The return value is the only word of a refused download: unlike the searches, no failed answer
// is posted in its place.
int RecordingsAdapter::downloadByFile(const QString& devId, const RecordingFile& file, const QString& path, int seq) {
    const H264_DVR_FILE_DATA f = file.toFileData();
    const QByteArray dev = devId.toUtf8(), p = path.toUtf8();
    return TESK_DevDownloadByFile(receiver(), dev.constData(), &f, p.constData(), seq);
}

int RecordingsAdapter::downloadByTime(const QString& devId, const H264_DVR_FINDINFO& span, const QString& path,
                                      int seq) {
    const QByteArray dev = devId.toUtf8(), p = path.toUtf8();
    return TESK_DevDownloadByTime(receiver(), dev.constData(), &span, p.constData(), seq);
}

// As with downloads, a refusal shows only in the return value, not as a signal.
int RecordingsAdapter::cloudDates(const QString& devId, int channel, int seq) {
    const QByteArray dev = devId.toUtf8();
    return TESK_CloudMediaDates(receiver(), dev.constData(), channel, seq);
}

int RecordingsAdapter::cloudSections(const QString& devId, int channel, int streamType, int day, int seq) {
    const QByteArray dev = devId.toUtf8();
    return answerIfNotAsked(TESK_CloudMediaTimeSect(receiver(), dev.constData(), channel, streamType, day, seq),
                            TeskMsg::EMSG_CD_Media_TimeSect, seq);
}

bool RecordingsAdapter::onResult(const MsgContent& msg) {
    const SdkResult r = SdkResult::of(msg.param1);
    const SdkResult bad = SdkResult::of(kBadAnswer);
    switch (msg.id) {
    // Exactly one signal leaves for each answer. A success without data is turned into a bad
    // answer, so it cannot be taken for a day without recordings.
    case TeskMsg::EMSG_DEV_FIND_FILE:
        if (!r.ok()) emit dayMapFound(r, RecordDayMap{}, msg.seq);
        else if (!msg.pData) emit dayMapFound(bad, RecordDayMap{}, msg.seq);
        else emit dayMapFound(r, dayMapOf(msg.pData), msg.seq);
        return true;
    case TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME: {
        QList<RecordingFile> files;
        // param2: entries the SDK could not read and left out of the list.
        if (r.ok() && msg.param2 > 0) emit filesLeftOut(msg.param2, msg.seq);
        if (!r.ok()) {
            emit filesFound(r, files, msg.seq);
            return true;
        }
        // A count without data is a bad answer, while a count of 0 without data is a valid empty
        // list.
        if (msg.param1 > 0 && !msg.pData) {
            emit filesFound(bad, files, msg.seq);
            return true;
        }
        // The search asked for this many at most; more would be read past the answer.
        const int count = m_maxFiles > 0 ? std::min(msg.param1, m_maxFiles) : msg.param1;
        const auto* data = static_cast<const H264_DVR_FILE_DATA*>(msg.pData);
        files.reserve(count);
        for (int i = 0; i < count; ++i) files.append(FileOf(data[i]));
        emit filesFound(r, files, msg.seq);
        return true;
    }
    case TeskMsg::EMSG_ON_FILE_DOWNLOAD:
    case TeskMsg::EMSG_ON_FILE_DLD_POS:
    case TeskMsg::EMSG_ON_FILE_DLD_COMPLETE: {
        DownloadReport d;
        // The handle tells the listener which of several running downloads the report belongs to.
        d.handle = msg.sender;
        d.result = r;
        d.path = msg.str ? QString::fromUtf8(msg.str) : QString();
        if (msg.id == TeskMsg::EMSG_ON_FILE_DOWNLOAD) {
            d.stage = DownloadStage::Started;
        } else if (msg.id == TeskMsg::EMSG_ON_FILE_DLD_COMPLETE) {
            d.stage = DownloadStage::Finished;
        } else {
            d.stage = DownloadStage::Progress;
            // Progress: param1 the whole, param2 the part done; a part beyond the whole is cut.
            if (r.ok()) {
                d.total = msg.param1;
                // Both numbers are filled in only on success, as on failure param1 holds the error
                // code. A whole of 100 with a part of 120 gives 100 done.
                d.done = std::clamp<qint64>(msg.param2, 0, d.total);
            }
        }
        emit download(d);
        return true;
    }
    case TeskMsg::EMSG_CD_Media_Dates:
        // A failure or a negative number is reported as 0, so the result has to be read to tell a
        // failure from no dates.
        emit cloudDatesFound(r, r.ok() ? std::max(0, msg.param2) : 0, msg.seq);
        return true;
    case TeskMsg::EMSG_CD_Media_TimeSect: {
        QList<CloudSection> sections;
        if (!r.ok()) {
            emit cloudSectionsFound(r, sections, msg.seq);
            return true;
        }
        const int count = msg.param2;
        // The count comes from the message, so it is checked before it sizes the list and the
        // reads below.
        if (count < 0 || count > kMaxCloudSections || (count > 0 && !msg.pData)) {
            emit cloudSectionsFound(bad, sections, msg.seq);
            return true;
        }
        sections.reserve(count);
        for (int i = 0; i < count; ++i) {
            int32_t s[4];
            // Each section is four 32-bit numbers, 16 bytes, so section 2 starts at byte 32.
            // Copying them out avoids relying on the block's alignment.
            std::memcpy(s, static_cast<const char*>(msg.pData) + i * sizeof s, sizeof s);
            sections.append(CloudSection{s[0], s[1], s[2], s[3]});
        }
        emit cloudSectionsFound(r, sections, msg.seq);
        return true;
    }
    default:
        return false;
    }
}
