#pragma once
#include "base/IReferable.h"

// Base of the wire messages: holds the built packet, either its own buffer or a view into
// the subclass's head text.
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
    const char* m_packet = nullptr;
    int m_packetLen = 0;
    bool m_packetOwned = false;
};
