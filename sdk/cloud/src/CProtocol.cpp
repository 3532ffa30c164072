/*
 * Keeps one packet and its length as a pair that FreePacket clears together; GetPacket returns the
 * held packet or falls back to BuildPacket, which here yields null and length 0.
 */
#include "cloud/CProtocol.h"

CProtocol::~CProtocol() = default;

void CProtocol::FreePacket() {
    m_packet.reset();
    m_packetLen = 0;
}

int CProtocol::Reset() {
    FreePacket();
    return 0;
}

const char* CProtocol::BuildPacket(int& len) {
    len = 0;
    return nullptr;
}

const char* CProtocol::GetPacket(int& len) {
    if (!m_packet) return BuildPacket(len);
    len = m_packetLen;
    return m_packet.get();
}

int CProtocol::SetContent(const char*) { return 0; }
const char* CProtocol::GetContent() { return nullptr; }
int CProtocol::GetContentLen() { return 0; }
int CProtocol::GetHeadLen() { return 0; }
