/*
 * Hooks players to the run driver and stores volume without a range check.
 */
#include "media/CAudioPlayerBase.h"
#include "base/XBasic.h"

CAudioPlayerBase::CAudioPlayerBase(int hParent)
    : XBASIC::CMSGObject(hParent, XBASIC::GetRunDriver()) {}

int CAudioPlayerBase::SetVolume(int volume) {
    m_volume = volume;
    return 0;
}
