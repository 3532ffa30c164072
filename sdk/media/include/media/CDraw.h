#pragma once
#include "base/CMSGObject.h"
#include "media/CYUVDrawBase.h"
#include "media/gl/CRenderView.h"

namespace TESKSDK_LIB {

// The message object that draws decoded I420 pictures into a render view.
//
// Messages:
//   4013 drawing on (no answer)
//   4014 drawing off; answers 4014, param1 0, to the parent
//   4015 a picture: param1 width, param2 height, pData the I420 bytes (Y, then U and V of
//        a quarter each), pObject their owner (its IPictureInfo gives the colour range;
//        an XData owner must hold all three planes from pData on, or nothing is drawn).
//        Refused (post returns -1 and the message is released) while more than two
//        messages already wait, so at most three pictures queue and the sender drops the rest.
// The renderer is set up by the first picture and again at every size change.
class CDraw : public XBASIC::CMSGObject {
public:
    enum { MSG_DRAW_ON = 4013, MSG_DRAW_OFF = 4014, MSG_PICTURE = 4015 };
    static constexpr int MAX_WAITING = 2;

    // renderer: null for the OpenGL ES renderer; the draw object owns it either way.
    CDraw(XGL::CRenderView* view, int hParent = -1, CYUVDrawBase* renderer = nullptr);
    ~CDraw() override;

    int PostMsg(XMSG* msg) override;
    int OnMsg(XMSG* msg) override;

    bool DrawingOn() const { return m_on; }

private:
    void DrawPicture(XMSG* msg);

    XAutoRef<XGL::CRenderView> m_view;
    CYUVDrawBase* m_renderer;
    bool m_on = false;
    int m_width = 0;
    int m_height = 0;
};

} // namespace TESKSDK_LIB
