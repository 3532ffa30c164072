/*
 * Decodes audio frames to PCM blocks and tells the caller how many such blocks make a second. One
 * decoder and one scratch buffer are made on demand and reused from frame to frame until Close or
 * a format change.
 */
#include "media/CAudioDecBase.h"
#include "base/XLog.h"

CAudioDecBase::CAudioDecBase() { XLOG_TRACE("CAudioDecBase::CAudioDecBase\n"); }

CAudioDecBase::~CAudioDecBase() {
    XLOG_TRACE("CAudioDecBase::~CAudioDecBase\n");
    Close();
}

void CAudioDecBase::Close() {
    delete[] m_pcm;
    m_pcm = nullptr;
    delete m_dec;
    m_dec = nullptr;
}

XData* CAudioDecBase::Decode(FRAME_INFO* f, int& perSecond, int& bits) {
    if (!f || f->nType != EMFT_AUDIO || !f->pPayload || f->nSamplesPerSecond < 1 ||
        f->nBitsPerSample < 1 || f->nPayloadLength < 1 || f->nChannels < 1)
        return nullptr;
    // A decoder is bound to the format it was opened with, so a change in any of these values
    // replaces it.
    if (m_dec && (f->nCodec != m_codec || f->nChannels != m_channels ||
                  f->nBitsPerSample != m_bits || f->nSamplesPerSecond != m_rate)) {
        delete m_dec;
        m_dec = nullptr;
    }
    if (!m_dec) {
        m_dec = CreateAudioDecoder(f->nCodec, f->nChannels, f->nBitsPerSample, f->nSamplesPerSecond);
        if (!m_dec) return nullptr;
        m_codec = f->nCodec;
        m_channels = f->nChannels;
        m_bits = f->nBitsPerSample;
        m_rate = f->nSamplesPerSecond;
    }
    if (!m_pcm) m_pcm = new unsigned char[PCM_BUFFER_BYTES];
    // A local copy keeps the caller's bits unchanged when decoding fails.
    int outBits = bits;
    int len = m_dec->Decode(f->pPayload, (int)f->nPayloadLength, m_pcm, PCM_BUFFER_BYTES, outBits);
    if (len < 1) return nullptr;
    bits = outBits;
    if (len == m_lastLen) {
        perSecond = m_perSecond;
    } else {
        int b = bits > 0 ? bits : 16;
        // 320 bytes of 16-bit mono are 160 samples; at 8000 Hz that gives 50 blocks a second.
        double blockSamples = (double)len * 8.0 / ((double)f->nChannels * b);
        double v = blockSamples > 0 ? f->nSamplesPerSecond / blockSamples : 0;
        if (v > 0) m_perSecond = (int)v;
        perSecond = m_perSecond;
        m_lastLen = len;
    }
    return new XData(m_pcm, len);
}
