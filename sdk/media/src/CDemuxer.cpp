/*
 * Turns pushed stream blocks into timed video frames and posts them to a target message object.
 * PushData runs on the caller's thread: it takes date, rate, password check and info record from
 * the block's first 188 bytes, then queues the whole block. A reader thread lets FFmpeg pull those
 * bytes back out through ReadPacket, times each picture and posts the frames in batches. Both
 * threads share the queue, under its own mutex, and the clock, under m_timeLock. Shutdown must
 * wake the queue's waiter before the reader can be joined.
 */
#include "media/CDemuxer.h"
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XLog.h"
#include "media/CMediaFile.h"
#include "media/CSTDStream.h"
#include "media/FFmpegLog.h"
#include "media/PictureSize.h"

extern "C" {
#include <libavformat/avformat.h>
}

// ---- XDataBuffer ----

XDataBuffer::~XDataBuffer() {
    std::lock_guard<std::mutex> g(m_mutex);
    m_blocks.clear();
}

void XDataBuffer::Push(XData* block) {
    XAutoRef<XData> held(block);
    {
        // The queue's reference keeps the block alive, and the lock keeps a reader from popping it
        // before its length is counted.
        std::lock_guard<std::mutex> g(m_mutex);
        m_blocks.push_back(std::move(held));
        m_bytes += block->len;
    }
    m_cv.notify_all();
}

// Copies across block borders without waiting and returns 0 when nothing is queued. With two
// blocks of 188 bytes and a size of 250, it takes 188 from the first and pops it, then 62 from the
// second, and m_frontUsed stays at 62 for the next call.
int XDataBuffer::Read(unsigned char* buf, int size) {
    std::lock_guard<std::mutex> g(m_mutex);
    int copied = 0;
    while (copied < size && !m_blocks.empty()) {
        XData* b = m_blocks.front().Get();
        size_t left = (size_t)b->len - m_frontUsed;
        size_t n = std::min(left, (size_t)(size - copied));
        std::memcpy(buf + copied, b->data + m_frontUsed, n);
        copied += (int)n;
        m_frontUsed += n;
        if (m_frontUsed >= (size_t)b->len) {
            m_blocks.pop_front();
            m_frontUsed = 0;
        }
    }
    // m_bytes must stay equal to the unread bytes in the queue, because ReadWait sleeps on it and
    // the reader decides by it when to post a batch.
    m_bytes -= copied;
    return copied;
}

// Waits for data or for StopWaiting. Bytes still queued at a stop are delivered first, so 0 means
// both stopped and empty. The lock has to be released before Read, which takes the same
// non-recursive mutex.
int XDataBuffer::ReadWait(unsigned char* buf, int size) {
    {
        std::unique_lock<std::mutex> g(m_mutex);
        m_cv.wait(g, [this] { return m_stopWaiting || m_bytes > 0; });
        if (m_bytes <= 0) return 0;
    }
    return Read(buf, size);
}

void XDataBuffer::StopWaiting() {
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Set under the mutex so that a waiter which has just tested the condition, but is not yet
        // asleep, cannot miss the wake-up.
        m_stopWaiting = true;
    }
    m_cv.notify_all();
}

int64_t XDataBuffer::QueuedBytes() {
    std::lock_guard<std::mutex> g(m_mutex);
    return m_bytes;
}

// ---- CDemuxer ----

namespace {
// Guards the key source and the empty-password key, which all demuxers of the process share.
std::mutex g_keyLock;
std::function<std::string(const std::string&, int)> g_keySource;
std::string g_emptyKey;

const unsigned char kTrailer265[15] = {0x00, 0xE0, 0x00, 0x00, 0x00, 0x01, 0xCE, 0x8C,
                                       0x4D, 0x9D, 0x10, 0x8E, 0x25, 0xE9, 0xFE};

// Copies the callback under the lock and calls it outside, so a slow source holds up nobody and
// one that sets a new source does not deadlock. Without a source the key is an empty string.
std::string KeyFor(const std::string& dev, int attempt) {
    std::function<std::string(const std::string&, int)> f;
    {
        std::lock_guard<std::mutex> g(g_keyLock);
        f = g_keySource;
    }
    return f ? f(dev, attempt) : std::string();
}

std::string EmptyKey() {
    std::lock_guard<std::mutex> g(g_keyLock);
    return g_emptyKey;
}

int PostNewTo(int target, int id, int p1, void* data, IReferable* obj) {
    auto m = MakeRef<XMSG>(id, p1, 0, 0, data, nullptr, obj, 0, 0);
    m->sender = -1;
    return XBASIC::PostMsg(target, std::move(m));
}
} // namespace

void CDemuxer::SetStreamKeySource(std::function<std::string(const std::string&, int)> f) {
    std::lock_guard<std::mutex> g(g_keyLock);
    g_keySource = std::move(f);
}

void CDemuxer::SetEmptyPasswordKey(const std::string& key) {
    std::lock_guard<std::mutex> g(g_keyLock);
    g_emptyKey = key;
}

// Adds up 32 little-endian 16-bit words modulo 65536. Shorter keys are padded with zeros and bytes
// past the 64th are ignored. The key "AB" gives 0x41 + 0x42 * 256 = 0x4241, since the other 31
// words are zero.
uint16_t CDemuxer::KeyCheckSum(const std::string& key) {
    unsigned char buf[64] = {0};
    std::memcpy(buf, key.data(), std::min<size_t>(key.size(), 64));
    uint16_t sum = 0;
    for (int i = 0; i < 32; i++) sum = (uint16_t)(sum + (buf[2 * i] | (buf[2 * i + 1] << 8)));
    return sum;
}

// Without the reader thread, blocks are still checked and queued, but nothing here takes them out
// again.
CDemuxer::CDemuxer(int target, bool startReader) : m_target(target) {
    if (startReader) m_reader = std::thread([this] { ReaderLoop(); });
}

CDemuxer::~CDemuxer() {
    XLOG_TRACE("%s\n", "Stop");
    // The flags go down before the wake-up, so the reader finds m_running false as soon as its
    // read returns. Without StopWaiting a reader asleep on an empty queue would never end and join
    // would hang.
    m_running = false;
    m_open = false;
    StopWaiting();
    if (m_reader.joinable()) m_reader.join();
}

void CDemuxer::SetDevId(const char* devId) { m_devId = devId ? devId : ""; }

// Gives an undated stream its first time; zero and negative values are ignored. Once accepted, it
// also switches off the wall clock corrections in UndatedTime, so the stream then runs purely on
// its own stamps.
void CDemuxer::SetStartTime(int64_t ms) {
    if (ms <= 0) return;
    std::lock_guard<std::mutex> g(m_timeLock);
    // Before any frame went out: frames already timed from zero keep their order.
    if (m_timeSet || m_timeBase != 0) return;
    m_timeBase = ms;
    m_lastTime = ms;
    m_startGiven = true;
}

namespace {
// Marks a packet without a usable stamp. ReaderLoop limits real stamps to 2^50 either way, so none
// can equal it.
constexpr int64_t kNoDts = INT64_MIN;
// A step of the stream's own clock back, or forward by more than this, is a new run of its
// encoder (or a wrap), not time that passed.
constexpr int64_t kMaxStepMs = 60000;
// A stream dated by the wall clock is taken back to it when its pictures are read this far from
// it (a lost minute, a pause, a stream that runs fast or slow); within it, pieces that arrive in
// bursts keep their own pace.
constexpr int64_t kLiveDriftMs = 5000;
// Nor is a picture of such a stream read more than this before its time: a piece that comes in
// one burst (or sooner than the first one did) moves the stream's clock back instead, so that
// pictures shown as they come do not run ahead of the wall clock.
constexpr int64_t kLiveAheadMs = 500;
}  // namespace

// Times a picture as anchor time plus the stream time passed since the anchor. With the anchor at
// 1000000 ms for stamp 5000, stamp 5040 gives 1000040. The caller must pass a rate of at least 1
// and must not hold m_timeLock.
int64_t CDemuxer::UndatedTime(int64_t dtsMs, int f) {
    const int64_t step = 1000 / f;
    std::lock_guard<std::mutex> g(m_timeLock);
    const int64_t now = (int64_t)XBASIC::NowMs();
    int64_t t;
    if (!m_anchored) {
        // The first picture ties its stamp to the given start time or, failing that, to the wall
        // clock.
        m_anchored = true;
        m_anchorMs = m_startGiven ? m_timeBase : now;
        m_anchorDts = dtsMs;
        t = m_anchorMs;
    } else if (dtsMs == kNoDts || m_anchorDts == kNoDts) {
        // With a stamp missing on either side there is no difference to take, so time moves on by
        // one frame, 40 ms at rate 25. The first stamped packet after a gap also lands here and
        // becomes the anchor for those after it.
        t = m_lastTime + step;
        m_anchorMs = t;
        m_anchorDts = dtsMs;
    } else {
        t = m_anchorMs + (dtsMs - m_anchorDts);
        // A jump restarts the anchor one frame after the last time. If the last time was 1000000
        // and the stamp leads to 1070000, the step of 70000 is over the limit and at rate 25 the
        // picture gets 1000040.
        if (t < m_lastTime || t - m_lastTime > kMaxStepMs) {
            t = m_lastTime + step;
            m_anchorMs = t;
            m_anchorDts = dtsMs;
        }
    }
    if (!m_startGiven && (t > now + kLiveDriftMs || t < now - kLiveDriftMs)) {
        t = now;
        m_anchorMs = t;
        m_anchorDts = dtsMs;
    } else if (!m_startGiven && t > now + kLiveAheadMs) {
        // Moving the anchor by the excess keeps the spacing of later pictures. A picture 800 ms
        // ahead moves the anchor back 300 ms and is itself timed 500 ms ahead.
        m_anchorMs -= t - (now + kLiveAheadMs);
        t = now + kLiveAheadMs;
    }
    // A base other than zero also makes SetStartTime refuse from now on.
    m_timeBase = t;
    m_lastTime = t;
    return t;
}

// Sets the clock from a packed date, or leaves it untouched if a field is out of range. It is
// reached from the pushing thread and from the reader, hence the lock. Once m_timeSet is true,
// ReaderLoop stops using UndatedTime and counts frames from the date.
void CDemuxer::ReadDate(uint32_t w) {
    int64_t y, mo, d, h, mi, s;
    MediaFrame::UnpackDate(w, y, mo, d, h, mi, s);
    XLOG_TRACE("TSTIME: %04d-%02d-%02d %02d:%02d:%02d\n", (int)y, (int)mo, (int)d, (int)h, (int)mi, (int)s);
    if (s > 60 || mi > 60 || h > 24 || d == 0 || mo < 1 || mo > 12) return;
    int64_t ms = MediaFrame::LocalToMs(y, mo, d, h, mi, s);
    std::lock_guard<std::mutex> g(m_timeLock);
    m_timeBase = ms;
    m_lastTime = ms;
    m_timeSet = true;
}

// Bytes 180 and 181 hold the expected checksum. A 0xFF in either means the device's key has to
// equal the non-empty empty-password key; otherwise the low half of byte 183 decides whether a
// checksum is compared at all. m_tries lives across blocks, so failed lookups use up attempts 0
// and 1 for the demuxer's whole life.
int CDemuxer::CheckPassword(const unsigned char* b) {
    uint16_t want = (uint16_t)(b[180] | (b[181] << 8));
    if (b[180] == 0xFF || b[181] == 0xFF) {
        if (m_tries >= 2) return ERR_PASSWORD;
        for (; m_tries < 2; m_tries++) {
            if (KeyFor(m_devId, m_tries) == EmptyKey() && !EmptyKey().empty()) return 0;
        }
        XLOG_TRACE("dss-check-password dev pwd is null\n");
        return ERR_PASSWORD;
    }
    if ((b[183] & 0x0F) == 0x0E) {
        // The checksum of the last key fetched is reused, so a running stream does not ask the key
        // source for every block.
        if (m_checkSum == want && m_checkSum != 0) return 0;
        if (m_tries >= 2) return ERR_PASSWORD;
        for (; m_tries < 2; m_tries++) {
            std::string key = KeyFor(m_devId, m_tries);
            XLOG_TRACE("dss-check-password[%s/%s(md5)][%d]\n", m_devId.c_str(), "***", m_tries);
            m_checkSum = KeyCheckSum(key);
            // m_tries is not advanced on success, so the attempt that worked is asked first if the
            // expected checksum changes.
            if (m_checkSum == want) return 0;
        }
        XLOG_TRACE("dss-check-password[%s]--passfailed\n", m_devId.c_str());
        return ERR_PASSWORD;
    }
    return 0;
}

// Returns 0 once the block is queued; a refused block never reaches FFmpeg. The date and rate are
// read before the password check, so they take effect even when the block is then refused.
int CDemuxer::PushData(XData* block) {
    if (!block || block->len < MIN_HEADER_BLOCK) return ERR_SHORT;
    const unsigned char* b = block->data;
    if (b[184] != 0xFF && b[185] != 0xFF && b[186] != 0xFF && b[187] != 0xFF)
        ReadDate((uint32_t)b[184] | ((uint32_t)b[185] << 8) | ((uint32_t)b[186] << 16) | ((uint32_t)b[187] << 24));
    // Other values leave the earlier rate in force. In ReaderLoop this rate outranks both the
    // measured one and the stream's own.
    if (b[182] >= 1 && b[182] <= 119) m_headerRate = b[182];
    if (CheckPassword(b) != 0) return ERR_PASSWORD;
    // Tested this late because a block with just a header still delivers its date and rate. The
    // code below reaches up to byte 563.
    if (block->len < MIN_BLOCK) return ERR_SHORT;
    // The packet is the third run of 188 bytes, 376 to 563. The XOR changes the caller's block, so
    // pushing the same block twice would scramble it again.
    if ((b[183] >> 4) == 0x0E) {
        // The producer scrambles one packet of the block; undo it in place.
        for (int i = 376; i < 564; i++) block->data[i] ^= SCRAMBLE_KEY;
    }
    if (b[176] != 0xFF) {
        int L = b[178] | (b[179] << 8);
        // The record sits before byte 176: longer than that would start before the block.
        if (L >= 1 && L <= 176) {
            // Joins the 4-byte record head at 176 with the body stored in front of it. With L = 12
            // the record is 16 bytes: 176 to 179, then 164 to 175. That is the layout TakeRecords
            // finds in the stream, so both share OnFrameInfoData.
            std::vector<unsigned char> rec(4 + (size_t)L);
            std::memcpy(rec.data(), b + 176, 4);
            std::memcpy(rec.data() + 4, b + 176 - L, (size_t)L);
            OnFrameInfoData(rec.data(), (int)rec.size());
        } else {
            XLog_Message(6, 0, "SDK_LOG", "OnFrameInfoData0[%d]----Error!\r\n", L);
        }
    }
    Push(block);
    return 0;
}

// Wraps a record, 4-byte head plus body, as an info frame behind a 4-byte start code and posts it.
// The payload begins at byte 8, past both heads: a record of 16 bytes gives a frame of 20 with a
// payload of 12. A record of 4 bytes or less has an empty payload.
void CDemuxer::OnFrameInfoData(const unsigned char* rec, int m) {
    if (m < 1 || m > 1024) {
        XLog_Message(6, 0, "SDK_LOG", "OnFrameInfoData[%d]----Error!\r\n", m);
        return;
    }
    XData* d = new XData(nullptr, m + 4);
    d->data[0] = 0;
    d->data[1] = 0;
    d->data[2] = 1;
    d->data[3] = 0xF9;
    std::memcpy(d->data + 4, rec, (size_t)m);
    FRAME_INFO* f = new FRAME_INFO(d);
    f->nType = EMFT_INFO;
    f->nSubType = rec[0];
    f->nCodec = 0;
    f->nFrameLength = m + 4;
    f->nPayloadLength = m + 4 - 8 > 0 ? m + 4 - 8 : 0;
    f->pPayload = d->data + (m + 4 >= 8 ? 8 : m + 4);
    f->nWidth = m_width;
    f->nHeight = m_height;
    f->nFrameRate = m_rateInUse;
    if (f->nSubType == EMIS_TIME && f->nPayloadLength >= 4) {
        // Tells ReaderLoop to restart its frame count at the picture that carried this date.
        m_dateSeen = true;
        const unsigned char* p = f->pPayload;
        ReadDate((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
    }
    PostNewTo(m_target, 4056, (int)f->nFrameLength, d->data, f);
}

// Cuts a known trailer off the packet, posts the info records of a leading SEI unit and returns
// where the picture data starts. The result points into the packet, so it is valid only until the
// packet is released. If no such unit is found, the packet start is returned with the trimmed
// length.
const unsigned char* CDemuxer::TakeRecords(const unsigned char* p, int len, int* outLen) {
    m_dateSeen = false;
    // Codec 3 compares the full 15 bytes, other codecs the same table without its first byte.
    int tl = m_codec == 3 ? 15 : 14;
    const unsigned char* trailer = m_codec == 3 ? kTrailer265 : kTrailer265 + 1;
    if (len >= tl && std::memcmp(p + len - tl, trailer, (size_t)tl) == 0) {
        XLOG_TRACE(m_codec == 3 ? "DEMUXER H265---->15\r\n" : "DEMUXER H264---->14\r\n");
        len -= tl;
    }
    *outLen = len;
    for (int i = 0; i + 5 < len; i++) {
        if (!(p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 0 && p[i + 3] == 1)) continue;
        int type = p[i + 4] & 0x1F;
        // Records are looked for only ahead of the first parameter set or slice, which saves
        // scanning the whole picture.
        if (type == 7 || type == 8 || type == 1 || type == 5) break;
        if (type != 6 || p[i + 5] != 5) continue;
        // An SEI size is a run of 0xFF bytes worth 255 each, ended by a smaller byte: FF 0A is
        // 265. Four 0xFF in a row end the search.
        int pos = i + 6, size = 0, k = 0;
        for (; k < 4 && pos < len; k++) {
            int v = p[pos++];
            size += v;
            if (v != 0xFF) break;
        }
        if (k == 4) break;
        // The payload must lie inside the packet and be followed by the 0x80 stop byte, otherwise
        // the packet is passed on with its SEI in place.
        if (size <= 1 || pos + size >= len || p[pos + size] != 0x80) break;
        if (size >= 17) {
            // The 16-byte UUID of user data comes first, then records of a 4-byte head and n
            // bytes. A record with n = 8 moves r on by 12; an empty one or one past the end stops
            // the walk.
            int r = pos + 16, end = pos + size;
            while (r + 4 <= end) {
                int sub = p[r], n = p[r + 2] | (p[r + 3] << 8);
                XLOG_TRACE("DEMUXER SEI:UserFrameData---->type=%d,len=%d\r\n", sub, n);
                if (n == 0 || r + 4 + n > end) break;
                if (sub != 0xFF) OnFrameInfoData(p + r, n + 4);
                r += 4 + n;
            }
        }
        *outLen = len - (pos + size + 1);
        // With pos = 7 and size = 30 the picture starts at offset 38. The length may come out as
        // 0, which ReaderLoop drops.
        return p + pos + size + 1;
    }
    return p;
}

// FFmpeg's read callback, run on the reader thread. It sleeps until the first bytes arrive, and
// reports the end of the stream only if it got none.
int CDemuxer::ReadPacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<CDemuxer*>(opaque);
    int copied = 0;
    while (self->m_running && copied < size) {
        int n = self->ReadWait(buf + copied, size - copied);
        if (n <= 0) break;
        copied += n;
        // Hand FFmpeg what there is rather than waiting for a full buffer.
        if (self->QueuedBytes() == 0) break;
    }
    return copied > 0 ? copied : AVERROR_EOF;
}

// Probes and opens the stream from the queue, blocking while data is short. Every failure goes
// through Close, so ReaderLoop can simply call it again.
int CDemuxer::Open() {
    XLOG_TRACE("%s\n", "Open");
    m_open = true;
    m_ioBuffer = (unsigned char*)av_malloc(IO_BUFFER);
    m_io = m_ioBuffer ? avio_alloc_context(m_ioBuffer, IO_BUFFER, 0, this, ReadPacket, nullptr, nullptr) : nullptr;
    if (!m_io) {
        XLOG_TRACE("avio alloc failed!\n");
        Close();
        return -1;
    }
    const AVInputFormat* fmt = nullptr;
    if (av_probe_input_buffer(m_io, &fmt, "", nullptr, 0, 8192) < 0 || !fmt) {
        XLOG_TRACE("probe failed!\n");
        Close();
        return -1;
    }
    XLOG_TRACE("probe success!\n");
    XLOG_TRACE("format: %s[%s]\n", fmt->name, fmt->long_name ? fmt->long_name : "");
    m_fmt = avformat_alloc_context();
    m_fmt->pb = m_io;
    // Makes FFmpeg leave m_io alone when it closes the input; Close frees it.
    m_fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&m_fmt, "", fmt, nullptr) < 0) {
        XLOG_TRACE("avformat open failed.\n");
        // FFmpeg frees the context itself when opening fails, so Close must not see it.
        m_fmt = nullptr;
        Close();
        return -1;
    }
    XLOG_TRACE("open stream success!\n");
    // The reader waits for data that arrives in real time: analyse a second of stream at most
    // rather than FFmpeg's default five.
    m_fmt->max_analyze_duration = AV_TIME_BASE;
    if (avformat_find_stream_info(m_fmt, nullptr) < 0) {
        XLOG_TRACE("could not fine stream.\n");
        Close();
        return -1;
    }
    FFmpegLogToLibraryLog();
    av_dump_format(m_fmt, 0, "", 0);
    return 0;
}

// The format context goes first because it reads through m_io. The buffer is freed through m_io
// since FFmpeg may have replaced the one allocated in Open; m_ioBuffer counts only if no I/O
// context was made. Repeated calls do no harm, as the pointers are cleared.
void CDemuxer::Close() {
    if (m_fmt) avformat_close_input(&m_fmt);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    } else if (m_ioBuffer) {
        av_free(m_ioBuffer);
    }
    m_ioBuffer = nullptr;
    m_open = false;
}

// Picks the first audio stream and the first video stream with a known size. If there is no such
// video, m_videoIndex stays -1 and the reader skips all packets. Rates are cut to whole numbers,
// so 30000/1001 becomes 29.
void CDemuxer::FindStreams() {
    m_videoIndex = m_audioIndex = -1;
    for (unsigned i = 0; i < m_fmt->nb_streams; i++) {
        AVStream* s = m_fmt->streams[i];
        AVCodecParameters* par = s->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && m_audioIndex < 0) m_audioIndex = (int)i;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && m_videoIndex < 0 && par->width > 0 && par->height > 0) {
            m_videoIndex = (int)i;
            m_codec = par->codec_id == AV_CODEC_ID_HEVC ? 3 : 2;
            if (s->avg_frame_rate.num >= 1 && s->avg_frame_rate.den >= 1)
                m_streamRate = s->avg_frame_rate.num / s->avg_frame_rate.den;
            else if (s->r_frame_rate.num >= 1 && s->r_frame_rate.den >= 1)
                m_streamRate = s->r_frame_rate.num / s->r_frame_rate.den;
        }
    }
}

void CDemuxer::ReaderLoop() {
    XLOG_TRACE("%s\n", "StartReadFrame");
    while (m_running) {
        if (Open() != 0) {
            // Waits 200 ms in short slices so that the destructor's join is not held up.
            for (int i = 0; i < 20 && m_running; i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        break;
    }
    if (!m_running) {
        Close();
        return;
    }
    FindStreams();
    if (m_headerRate > 0) m_rateInUse = m_headerRate.load();
    AVPacket* pkt = av_packet_alloc();
    auto windowStart = std::chrono::steady_clock::now();
    int windowCount = 0;
    std::vector<XAutoRef<FRAME_INFO>> batch;
    // Posts the waiting frames as one message. The array is built before the batch drops its own
    // references.
    auto flush = [&] {
        if (batch.empty()) return;
        auto** objs = new IReferable*[batch.size()];
        for (size_t i = 0; i < batch.size(); i++) objs[i] = batch[i].Get();
        XRefObjArray* arr = new XRefObjArray(objs, (int)batch.size());
        m_framesPosted += (int)batch.size();
        PostNewTo(m_target, 4106, (int)batch.size(), nullptr, arr);
        batch.clear();
    };
    while (m_running && m_open) {
        int r = av_read_frame(m_fmt, pkt);
        if (r < 0) {
            // Frames already built go out before the wait, since the next read may take long.
            flush();
            if (r == AVERROR_EOF && m_running) {
                // Our reader gives EOF only when stopping; anything else is worth a retry.
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            if (!m_running) break;
            continue;
        }
        if (pkt->stream_index != m_videoIndex || pkt->size <= 0) {
            av_packet_unref(pkt);
            // Otherwise finished pictures would wait while only other packets come in.
            if (QueuedBytes() == 0) flush();
            continue;
        }
        int payloadLen = 0;
        // Has to run before the time is chosen, as a date inside the packet changes the clock and
        // m_dateSeen.
        const unsigned char* payload = TakeRecords(pkt->data, pkt->size, &payloadLen);
        if (payloadLen <= 0) {
            XLOG_TRACE("DEMUXER nH264DataSize == [%d]\r\n", payloadLen);
            av_packet_unref(pkt);
            continue;
        }
        bool key = pkt->flags == AV_PKT_FLAG_KEY;
        // Reading the size at each key frame follows a change of resolution in mid-stream. The
        // first failure ends this for good, and the last known or the container's size stays.
        if (key && m_probeSize && m_codec == 2) {
            int ul = 0, sl = 0, w = 0, h = 0;
            const unsigned char* sps = FindNalUnit(payload, payloadLen, 7, &ul, &sl);
            if (sps && ProbePictureSize(sps, ul, &w, &h) == 0) {
                m_width = w;
                m_height = h;
            } else {
                m_probeSize = false;
            }
        } else if (key && m_codec != 2) {
            m_probeSize = false;
        }
        if (m_width <= 0 || m_height <= 0) {
            if (m_videoIndex >= 0) {
                AVCodecParameters* par = m_fmt->streams[m_videoIndex]->codecpar;
                m_width = par->width >= 1 ? par->width : 1920;
                m_height = par->height >= 1 ? par->height : 1080;
            } else {
                m_width = 1920;
                m_height = 1080;
            }
        }
        windowCount++;
        double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - windowStart).count();
        // Counts pictures over windows of about four seconds: 101 pictures in 4040 ms give a rate
        // of 25.
        if (elapsed >= 4001) {
            double exact = windowCount * 1000.0 / elapsed;
            m_measuredRate = (int)std::lround(exact);
            m_rateMeasured = true;
            XLOG_TRACE("DEMUXER FrameRate:%d,%d,%d,%f, %d, frame2:%d\n", m_rateInUse.load(), m_streamRate,
                       windowCount, exact, m_measuredRate, m_headerRate.load());
            windowStart = std::chrono::steady_clock::now();
            windowCount = 0;
        }
        // The starting guess of the measured rate (3) is not a measurement: the stream's own
        // rate counts until a window was counted.
        const bool measured = m_rateMeasured && m_measuredRate > 0;
        // The header's rate comes first, then the measured one, then the stream's, then 8. So f is
        // at least 1, which the divisions below rely on.
        int f = m_headerRate > 0 ? m_headerRate.load()
                                 : (measured ? m_measuredRate : (m_streamRate > 0 ? m_streamRate : 8));
        m_rateInUse = f;
        int64_t dtsMs = kNoDts;
        // Decode stamps are preferred because they rise in packet order, while display stamps go
        // back and forth with B-frames. In a 1/90000 time base, 3600 ticks become 40 ms.
        const int64_t stamp = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (stamp != AV_NOPTS_VALUE) {
            dtsMs = av_rescale_q(stamp, m_fmt->streams[m_videoIndex]->time_base, AVRational{1, 1000});
            // Far past any stream's clock (a damaged one): none, so no sum with it can overflow.
            if (dtsMs > (int64_t(1) << 50) || dtsMs < -(int64_t(1) << 50)) dtsMs = kNoDts;
        }
        bool dated;
        {
            std::lock_guard<std::mutex> g(m_timeLock);
            dated = m_timeSet;
        }
        // Called without the lock, since UndatedTime takes it itself.
        int64_t t = dated ? 0 : UndatedTime(dtsMs, f);
        if (dated) {
            std::lock_guard<std::mutex> g(m_timeLock);
            if (m_timeSet) {
                if (key || m_dateSeen) {
                    m_pCount = 0;
                    t = m_lastTime;
                } else {
                    // Counts on from the date. Multiplying before dividing keeps rounding from
                    // adding up: at rate 30 the third picture is 100 ms after the base, not 99.
                    m_pCount++;
                    if (m_pCount < 2 * f) {
                        t = m_timeBase + (int64_t)m_pCount * 1000 / f;
                        m_lastTime = t;
                    } else {
                        // After about two seconds without a key frame or date, time stands still
                        // instead of drifting on a guessed rate.
                        t = m_lastTime < m_timeBase ? m_timeBase : m_lastTime;
                    }
                }
            } else {
                t = m_lastTime;
            }
        }
        FRAME_INFO tmpl;
        tmpl.nType = EMFT_VIDEO;
        tmpl.nSubType = key ? EMFS_KEY : EMFS_P;
        tmpl.nCodec = m_codec;
        tmpl.nFrameRate = f;
        tmpl.nWidth = m_width;
        tmpl.nHeight = m_height;
        tmpl.SetTime(t);
        XLOG_TRACE("DEMUXER NewFrame[Type:%d][FrameSize:%d]\r\n", tmpl.nSubType, payloadLen);
        // payload points into pkt, so the frame must be built before the packet is released.
        XAutoRef<FRAME_INFO> frame(CSTDStream::BuildFrame(&tmpl, payload, payloadLen));
        av_packet_unref(pkt);
        if (frame) batch.push_back(std::move(frame));
        // Posts at once when the queue has run dry, to keep delay low, and groups up to 64 frames
        // while catching up.
        if (QueuedBytes() == 0 || batch.size() >= 64) flush();
    }
    flush();
    av_packet_free(&pkt);
    Close();
    XLOG_TRACE("CDemuxer::Close\n");
}
