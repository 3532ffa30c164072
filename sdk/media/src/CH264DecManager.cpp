/*
 * Decodes with a hardware decoder first and falls back to a software one for the rest of the
 * object's life. m_index names the slot in use, and the software slot stays empty until the
 * switch.
 */
#include "media/CH264DecManager.h"
#include "media/CH264FFMPEGDec.h"
#include "media/CH264HardDec.h"
#include "media/CH265Dec.h"

CH264DecManager::CH264DecManager(int codec, int pixelFormat)
    : m_codec(codec), m_pixelFormat(pixelFormat) {
    m_decs[0] = new CH264HardDec(pixelFormat);
}

CH264DecManager::~CH264DecManager() {
    delete m_decs[0];
    delete m_decs[1];
}

int CH264DecManager::Init() {
    for (CVideoDecBase* d : m_decs)
        if (d) d->Init();
    return 0;
}

void CH264DecManager::Reset() {
    CVideoDecBase::Reset();
    for (CVideoDecBase* d : m_decs)
        if (d) d->Reset();
}

int CH264DecManager::GetFrameRate() {
    CVideoDecBase* d = m_decs[m_index];
    return d ? d->GetFrameRate() : CVideoDecBase::GetFrameRate();
}

void CH264DecManager::SwitchToSoftware() {
    delete m_decs[0];
    m_decs[0] = nullptr;
    if (m_codec == 3) m_decs[1] = new CH265Dec();
    else m_decs[1] = new CH264FFMPEGDec(m_pixelFormat);
    m_index = 1;
}

int CH264DecManager::DecodeFrame(FRAME_INFO* f, unsigned char*& buf, int& width, int& height) {
    const int inW = width, inH = height;
    CVideoDecBase* d = m_decs[m_index];
    int r = d ? d->DecodeFrame(f, buf, width, height) : -1;
    bool picture = r >= 1 && buf;
    if (picture) m_failures = 0;
    else m_failures++;
    // The first call switches on a single miss; later calls switch only after more than
    // MAX_HARD_FAILURES misses in a row, since a picture resets the count. The same frame is then
    // decoded again with the caller's original size, so it is not lost with the old decoder.
    if (m_index == 0 && ((m_calls == 0 && !picture) || (m_calls > 0 && m_failures > MAX_HARD_FAILURES))) {
        delete[] buf;
        buf = nullptr;
        SwitchToSoftware();
        width = inW;
        height = inH;
        r = m_decs[1]->DecodeFrame(f, buf, width, height);
        m_failures = (r >= 1 && buf) ? 0 : 1;
    }
    m_calls++;
    if (m_decs[m_index]) m_range = m_decs[m_index]->LastColourRange();
    return r;
}
