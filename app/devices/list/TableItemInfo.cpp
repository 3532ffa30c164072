/*
 * Keeps the channel selection of a device in one array owned by the device row, created on first
 * use; channel rows write through their parent, and the parent's own flag follows from the array.
 */
#include "list/TableItemInfo.h"

SDBDeviceInfo* TableItemInfo::getUserData() const {
    if (type == TypeChannel && parent) return parent->getUserData();
    return devInfo ? devInfo->getUserData() : nullptr;
}

void TableItemInfo::InitSelectInfo() {
    m_selected.reset();
    nChnCount = devInfo ? devInfo->getChannelCount() : 0;
    // The trailing parentheses zero the array, so every channel starts unselected.
    if (nChnCount > 0) m_selected.reset(new bool[nChnCount]());
}

void TableItemInfo::ensureArray() {
    if (!m_selected) InitSelectInfo();
}

bool TableItemInfo::getSelect(int channel) {
    if (type != TypeDevice) return false;
    ensureArray();
    return m_selected && channel >= 0 && channel < nChnCount && m_selected[channel];
}

void TableItemInfo::setSelect(int channel, bool selected) {
    if (type != TypeDevice) return;
    ensureArray();
    if (m_selected && channel >= 0 && channel < nChnCount) m_selected[channel] = selected;
}

void TableItemInfo::setSelect(bool selected) {
    isSelect = selected;
    if (type == TypeDevice) {
        ensureArray();
        if (nChnCount < 1 || !m_selected) return;
        for (int i = 0; i < nChnCount; ++i) m_selected[i] = selected;
        return;
    }
    if (!parent) return;
    parent->setSelect(nChannelNum, selected);
    const int n = devInfo ? devInfo->getChannelCount() : 0;
    bool any = false;
    // The device counts as selected while at least one channel is: with channels 0 and 2 chosen,
    // dropping 2 keeps it selected, and dropping 0 as well clears it.
    for (int i = 0; i < n && !any; ++i) any = parent->getSelect(i);
    parent->isSelect = any;
}

void TableItemInfo::clear() { m_selected.reset(); }
