#include "media/CAudioPlayer.h"
#include <AL/alc.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include "base/XLog.h"
#include "base/XValues.h"

namespace {
std::mutex g_deviceLock;
ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
} // namespace

int CAudioPlayer::OpenDevice() {
    std::lock_guard<std::mutex> g(g_deviceLock);
    if (!g_device) {
        // Not through JACK (unless the user names the back-ends): its client library opens a
        // shared database under /dev/shm whose lock a killed process can leave held, and every
        // later open then waits for ever. The system's other back-ends carry the sound.
        setenv("ALSOFT_DRIVERS", "-jack,", 0);
        g_device = alcOpenDevice(nullptr);
        if (!g_device) {
            std::printf("open audio device error!\n");
            return -1;
        }
    }
    if (!g_context) {
        g_context = alcCreateContext(g_device, nullptr);
        if (!g_context) return -1;
        if (!alcMakeContextCurrent(g_context)) {
            std::printf("Make context current error!\n");
            alcDestroyContext(g_context);
            g_context = nullptr;
            return -1;
        }
    }
    return 0;
}

void CAudioPlayer::CloseDevice() {
    std::lock_guard<std::mutex> g(g_deviceLock);
    if (g_context) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_context);
        g_context = nullptr;
    }
    if (g_device) {
        alcCloseDevice(g_device);
        g_device = nullptr;
    }
}

CAudioPlayer::CAudioPlayer(int hParent) : CAudioPlayerBase(hParent) { Open(); }

CAudioPlayer::~CAudioPlayer() {
    Stop();
    Close();
}

int CAudioPlayer::Open() {
    if (m_source) return 0;
    if (OpenDevice() != 0) return -1;
    alGetError();
    alGenSources(1, &m_source);
    ALenum err = alGetError();
    if (m_source == 0 || err != AL_NO_ERROR) {
        std::printf("alGenSources error! error = %d\n", err);
        if (m_source && err != AL_NO_ERROR) m_source = 0;
        if (!m_source) return -1;
    }
    alSpeedOfSound(1.0f);
    alDopplerVelocity(1.0f);
    alDopplerFactor(1.0f);
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSourcef(m_source, AL_GAIN, 1.0f);
    alSourcei(m_source, AL_LOOPING, AL_FALSE);
    alSourcef(m_source, AL_SOURCE_TYPE, AL_STREAMING);
    alListener3f(AL_POSITION, 0, 0, 0);
    SetVolume(m_volume.load());
    return 0;
}

int CAudioPlayer::Close() {
    if (!m_source) return 0;
    // Stopping marks every queued buffer processed, so all of them can be freed.
    alSourceStop(m_source);
    UnqueueProcessed();
    alDeleteSources(1, &m_source);
    m_source = 0;
    return 0;
}

int CAudioPlayer::SetVolume(int volume) {
    if (volume < 0 || volume > 100) return -1;
    CAudioPlayerBase::SetVolume(volume);
    if (m_source) alSourcef(m_source, AL_GAIN, volume / 100.0f);
    return 0;
}

void CAudioPlayer::UnqueueProcessed() {
    ALint done = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &done);
    while (done-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m_source, 1, &b);
        if (b) alDeleteBuffers(1, &b);
    }
}

int CAudioPlayer::PlayPCM(const uint8_t* bytes, int length, int channels, int rate, int bits) {
    if (length < 1 || length > MAX_BLOCK || !bytes || !m_source) return -1;
    if (rate < 1 || rate > 384000) return -1;
    ALenum format;
    bool stereo = channels > 1;
    const void* pcm = bytes;
    int size = length;
    if (bits == 8) {
        format = stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    } else if (bits == 16) {
        format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        size &= ~1;
    } else if (bits == 32) {
        // 32-bit samples keep their top 16 bits; fed as 16-bit they would be noise at half speed.
        format = stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        int n = length / 4;
        m_convert.resize(n);
        for (int i = 0; i < n; i++) {
            int32_t s;
            __builtin_memcpy(&s, bytes + 4 * i, 4);
            m_convert[i] = (int16_t)(s >> 16);
        }
        pcm = m_convert.data();
        size = n * 2;
    } else {
        return -1;
    }
    if (stereo) size &= ~(bits == 8 ? 1 : 3);
    if (size <= 0) return -1;
    // Played buffers go before new ones come, whatever the state: a stopped source
    // with old buffers still queued would play them again when restarted.
    UnqueueProcessed();
    if ((format != m_format || rate != m_rate) && QueuedBuffers() > 0) {
        // A source queues blocks of one format only; the stream changed, so the rest of
        // the old one goes rather than every new block being refused.
        alSourceStop(m_source);
        UnqueueProcessed();
    }
    m_format = format;
    m_rate = rate;
    alGetError();
    ALuint buf = 0;
    alGenBuffers(1, &buf);
    if (!buf) return -1;
    alBufferData(buf, format, pcm, size, rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        return -1;
    }
    alSourceQueueBuffers(m_source, 1, &buf);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &buf);
        return -1;
    }
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) alSourcePlay(m_source);
    return 0;
}

int CAudioPlayer::QueuedBuffers() {
    if (!m_source) return 0;
    ALint n = 0;
    alGetSourcei(m_source, AL_BUFFERS_QUEUED, &n);
    return n;
}

bool CAudioPlayer::IsPlaying() {
    if (!m_source) return false;
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

int CAudioPlayer::PostMsg(XMSG* msg) {
    XBASIC::XAutoLock g(m_lock);
    if (msg->id == MSG_PLAY_PCM && m_queue.size() > (size_t)MAX_WAITING) return -1;
    return CAudioPlayerBase::PostMsg(msg);
}

int CAudioPlayer::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case MSG_SET_VOLUME:
        SetVolume(msg->param1);
        return 0;
    case MSG_PLAY_PCM: {
        if (m_volume.load() <= 0) return 0;
        auto pcm = dynamic_cast<XData*>(msg->pObject);
        if (!pcm) return 0;
        PlayPCM(pcm->data, pcm->len, msg->param1, msg->param2, msg->param3);
        return 0;
    }
    default:
        return CAudioPlayerBase::OnMsg(msg);
    }
}
