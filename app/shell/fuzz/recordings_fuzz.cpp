// Recording answers as the recordings adapter reads them: the first byte picks the answer
// (file list 5101, minute map 5102, download start 5116, end 5117, progress 5118, cloud
// sections 6200, cloud days 6201), the next 12 bytes are param1..param3, the rest the data
// block. Counts are held to what the block holds, as the SDK's answers are; every value the
// adapter hands out is read, so a bad copy shows.
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "TeskSDK/TeskMessages.h"
#include "shell/RecordingsAdapter.h"

namespace {

int32_t Int(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

volatile size_t g_sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13) return 0;
    static RecordingsAdapter* adapter = [] {
        auto* a = new RecordingsAdapter();
        QObject::connect(a, &RecordingsAdapter::filesFound, [](SdkResult, const QList<RecordingFile>& files, int) {
            for (const RecordingFile& f : files) g_sink = g_sink + size_t(f.fileName.size() + f.begin.hour + f.toFileData().size);
        });
        QObject::connect(a, &RecordingsAdapter::dayMapFound, [](SdkResult, const RecordDayMap& m, int) {
            for (int i = 0; i < RecordDayMap::kMinutes; ++i) g_sink = g_sink + size_t(m.codeAt(i));
        });
        QObject::connect(a, &RecordingsAdapter::cloudSectionsFound, [](SdkResult, const QList<CloudSection>& s, int) {
            for (const CloudSection& c : s) g_sink = g_sink + size_t(c.end - c.begin);
        });
        QObject::connect(a, &RecordingsAdapter::download, [](const DownloadReport& d) {
            g_sink = g_sink + size_t(d.fraction() * 100) + size_t(d.path.size());
        });
        return a;
    }();
    static const int ids[] = {TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME, TeskMsg::EMSG_DEV_FIND_FILE,
                              TeskMsg::EMSG_ON_FILE_DOWNLOAD,      TeskMsg::EMSG_ON_FILE_DLD_COMPLETE,
                              TeskMsg::EMSG_ON_FILE_DLD_POS,       TeskMsg::EMSG_CD_Media_TimeSect,
                              TeskMsg::EMSG_CD_Media_Dates};
    const int id = ids[data[0] % 7];
    int32_t p1 = Int(data + 1), p2 = Int(data + 5);
    const int32_t p3 = Int(data + 9);
    QByteArray body(reinterpret_cast<const char*>(data) + 13, qsizetype(size - 13));
    if (id == TeskMsg::EMSG_DEV_FIND_FILE_BY_TIME && p1 > 0)
        p1 = std::min<int32_t>(p1, int32_t(body.size() / sizeof(H264_DVR_FILE_DATA)));
    if (id == TeskMsg::EMSG_DEV_FIND_FILE && !body.isEmpty()) body.resize(23172, '\0');
    if (id == TeskMsg::EMSG_CD_Media_TimeSect && p2 > 0 && p2 <= RecordingsAdapter::kMaxCloudSections)
        p2 = std::min<int32_t>(p2, int32_t(body.size() / 16));
    QByteArray text = body.left(64);
    MsgContent m{};
    m.sender = p3;
    m.id = id;
    m.param1 = p1;
    m.param2 = p2;
    m.param3 = p3;
    m.str = (data[0] & 0x80) ? text.constData() : nullptr;
    m.pData = body.isEmpty() ? nullptr : body.data();
    m.seq = p3;
    adapter->OnTeskSDKResult(&m);
    return 0;
}
