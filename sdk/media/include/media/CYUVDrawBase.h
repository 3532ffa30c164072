#pragma once
#include <cstdint>

namespace XGL {
class CRenderView;
}

// A renderer of I420 pictures into a render view.
class CYUVDrawBase {
public:
    virtual ~CYUVDrawBase() = default;
    // Sets up for pictures of width x height drawn into view. 1 when ready, 0 otherwise.
    virtual int Init(XGL::CRenderView* view, int width, int height) = 0;
    // Draws one picture (planes of width x height and (width/2) x (height/2) bytes) with its
    // colour range (TESKSDK_LIB::EColourRange). 0 when drawn, -1 otherwise.
    virtual int Render(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                       int height, int colourRange) = 0;
    virtual void Uninit() = 0;
};
