/*
 * Draws planar 4:2:0 pictures that arrive as messages. PostMsg limits how many pictures wait,
 * OnMsg handles the on and off switches, and DrawPicture checks a picture and passes its three
 * planes to the renderer. The renderer belongs to this object, even when passed in.
 */
#include "media/CDraw.h"
#include "base/XBasic.h"
#include "base/XLog.h"
#include "media/CYUVDrawer.h"
#include "media/XPictureInfo.h"

namespace TESKSDK_LIB {

CDraw::CDraw(XGL::CRenderView* view, int hParent, CYUVDrawBase* renderer)
    : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver()), m_view(view),
      m_renderer(renderer ? renderer : new CYUVDrawer()) {}

CDraw::~CDraw() {
    // No worker may be inside OnMsg while the renderer goes.
    Stop();
    delete m_renderer;
    m_view.Reset();
    XLOG_TRACE("Delete CDraw Object!\n");
}

int CDraw::PostMsg(XMSG* msg) {
    XBASIC::XAutoLock g(m_lock);
    // Older pictures are never dropped from the queue; newer ones are refused.
    if (msg->id == MSG_PICTURE && m_queue.size() > (size_t)MAX_WAITING) return -1;
    return XBASIC::CMSGObject::PostMsg(msg);
}

int CDraw::OnMsg(XMSG* msg) {
    switch (msg->id) {
    case MSG_DRAW_ON:
        m_on = true;
        return 0;
    case MSG_DRAW_OFF:
        m_on = false;
        // The parent hears of the switch-off with the request's own seq, so it can match the two.
        PostToParent(MSG_DRAW_OFF, 0, msg->seq);
        return 0;
    case MSG_PICTURE:
        if (m_on) DrawPicture(msg);
        return 0;
    default:
        return XBASIC::CMSGObject::OnMsg(msg);
    }
}

void CDraw::DrawPicture(XMSG* msg) {
    int w = msg->param1, h = msg->param2;
    const uint8_t* b = static_cast<const uint8_t*>(msg->pData);
    if (!b || w < 2 || h < 2 || w > 8192 || h > 8192) return;
    // The owner's length, where it says one, must cover the three planes.
    auto owner = dynamic_cast<const XData*>(msg->pObject);
    // A full-size Y plane plus two quarter-size ones: 640x480 needs 460800 bytes.
    size_t need = (size_t)w * h * 3 / 2;
    if (owner && (b < owner->data || b >= owner->data + owner->len ||
                  (size_t)(owner->data + owner->len - b) < need)) {
        XLOG_ERROR("CDraw: picture %dx%d larger than its buffer\n", w, h);
        return;
    }
    if (w != m_width || h != m_height) {
        m_width = w;
        m_height = h;
        // The renderer is set up for one size, so a new size means starting it afresh.
        m_renderer->Uninit();
        m_renderer->Init(m_view.Get(), w, h);
    }
    const uint8_t* y = b;
    const uint8_t* u = y + (size_t)w * h;
    const uint8_t* v = u + (size_t)w * h / 4;
    m_renderer->Render(y, u, v, w, h, PictureColourRange(msg->pObject));
}

} // namespace TESKSDK_LIB
