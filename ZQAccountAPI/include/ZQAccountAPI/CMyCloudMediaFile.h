#pragma once
// The cloud recording source: reads a day of cloud recording through the day reader from a
// start time and pushes it in blocks of up to 500000 bytes to its parent, the decoder
// (4009 data, 4019 end, 4020 flow question; the decoder answers 4020 with param1 1 when it
// wants more). It answers the data-source messages of the record-by-date player.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include "ZQAccountAPI/CCSSDateFile.h"
#include "base/CMSGObject.h"

enum {
    EMSG_DS_TICK = 2,
    EMSG_DS_DATA = 4009,
    EMSG_DS_OPEN = 4017,
    EMSG_DS_CLOSE = 4018,
    EMSG_DS_END = 4019,
    EMSG_DS_FLOW = 4020,
    EMSG_DS_CLOSE_QUIET = 4024,
    EMSG_DS_SEEK_POS1 = 4047,
    EMSG_DS_SEEK_POS2 = 4048,
    EMSG_DS_SEEK_SECOND = 4050,
    EMSG_DS_SEEK_RESULT = 4051,
    EMSG_DS_SEEK_TIME = 4054,
    EMSG_DS_SEEK_POS = 5510,
    EMSG_DS_STREAM_TYPE = 5522,
    EDS_ATTR_CLEAR = 100,
    EDS_BLOCK = 500000,
};

class CMyCloudMediaFile : public XBASIC::CMSGObject {
public:
    CMyCloudMediaFile(int hDecoder, const char* serial, int streamType, time_t start);
    ~CMyCloudMediaFile() override;
    int OnMsg(XMSG* msg) override;
    virtual int Open();
    virtual void Close();
    int BlocksSent() const { return m_blocks; }

private:
    void SendBlocks();
    int SeekSecond(int second);

    std::unique_ptr<CCSSDateFile> m_reader;
    std::string m_serial;
    time_t m_start;
    XAutoRef<XData> m_buf;
    int m_timer = 0;
    bool m_reading = false;
    bool m_end = false;
    uint64_t m_lastAsk = 0;
    int m_blocks = 0;
};
