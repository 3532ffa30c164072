#pragma once
#include "media/CVideoDecBase.h"
#include "media/IHW265D.h"

// H.265 through the decoder kit; the kit instance is remade when pictures outgrow it.
class CH265Dec : public CVideoDecBase {
public:
    CH265Dec();
    ~CH265Dec() override;

    int DecodeFrame(FRAME_INFO* frame, unsigned char*& buf, int& width, int& height) override;
    int IsSoftware() override { return 1; }
    void clean();

    int MaxWidth() const { return m_maxWidth; }
    int MaxHeight() const { return m_maxHeight; }
    int Creations() const { return m_creations; }

private:
    int Prepare(int width, int height);
    int Create();

    IHW265D_HANDLE m_kit = nullptr;
    int m_maxWidth = 0;
    int m_maxHeight = 0;
    int m_creations = 0;
};
