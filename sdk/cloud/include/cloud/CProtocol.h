#pragma once
#include <memory>
#include "base/IReferable.h"

// Base of the wire messages: holds the built packet in a buffer of its own.
class CProtocol : public IReferable {
public:
    CProtocol() {}
    ~CProtocol() override;

    virtual int Reset();
    virtual const char* BuildPacket(int& len);
    // The built packet, building it first when none is built.
    virtual const char* GetPacket(int& len);
    virtual int SetContent(const char* text);
    virtual const char* GetContent();
    virtual int GetContentLen();
    virtual int GetHeadLen();

protected:
    void FreePacket();
    std::unique_ptr<char[]> m_packet;
    int m_packetLen = 0;
};
