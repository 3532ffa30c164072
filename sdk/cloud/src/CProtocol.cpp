#include "cloud/CProtocol.h"

CProtocol::~CProtocol() { FreePacket(); }

void CProtocol::FreePacket() {
    if (m_packetOwned) delete[] m_packet;
    m_packet = nullptr;
    m_packetLen = 0;
    m_packetOwned = false;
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
    return m_packet;
}

int CProtocol::SetContent(const char*) { return 0; }
const char* CProtocol::GetContent() { return nullptr; }
int CProtocol::GetContentLen() { return 0; }
int CProtocol::GetHeadLen() { return 0; }
