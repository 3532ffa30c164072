/*
 * Forwards each call to one CSTDStream that the parser creates and deletes itself; with a null
 * stream, PushData returns -1, the frame getters return nullptr and Reset does nothing.
 */
#include "media/XStreamParser.h"

XStreamParser::XStreamParser() : m_stream(new CSTDStream()) {}
XStreamParser::~XStreamParser() { delete m_stream; }

int XStreamParser::PushData(const unsigned char* data, int len) {
    if (!m_stream) return -1;
    return m_stream->Push(data, len);
}
FRAME_INFO* XStreamParser::GetNextKeyFrame() { return m_stream ? m_stream->GetNextKeyFrame() : nullptr; }
FRAME_INFO* XStreamParser::GetNextFrame() { return m_stream ? m_stream->GetNextFrame() : nullptr; }
FRAME_INFO* XStreamParser::GetNextFrameFlush() {
    return m_stream ? m_stream->GetNextFrameFlush() : nullptr;
}
void XStreamParser::Reset() {
    if (m_stream) m_stream->Reset();
}
