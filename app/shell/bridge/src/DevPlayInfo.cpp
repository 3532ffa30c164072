#include "shell/DevPlayInfo.h"

DevPlayInfo* DevPlayInfo::getInstance() {
    // Made once whatever the thread; lives for the process.
    static DevPlayInfo* instance = new DevPlayInfo();
    return instance;
}

void DevPlayInfo::setPlayArray(const PlayItemList* list) {
    // The copy is taken before the old list is emptied: the list given may be that very list.
    PlayItemListPtr copy = list ? std::make_shared<PlayItemList>(*list) : nullptr;
    if (PlayItemListPtr& old = current()) old->clear();
    current() = std::move(copy);
    m_selectIndex = 0;
}

PlayItemListPtr DevPlayInfo::getPlayArray() const { return current(); }

int32_t DevPlayInfo::getPlayCount() const {
    const PlayItemListPtr& list = current();
    return list ? int32_t(list->size()) : 0;
}

const PlayItem* DevPlayInfo::itemAt(int32_t index) const {
    const PlayItemListPtr& list = current();
    if (!list || index < 0 || index >= list->size()) return nullptr;
    return list->at(index).get();
}

QString DevPlayInfo::getDeviceSN(int32_t index) const {
    const PlayItem* item = itemAt(index);
    return item ? item->device() : QString(QLatin1String(""));
}

int32_t DevPlayInfo::getChannelNum(int32_t index) const {
    const PlayItem* item = itemAt(index);
    return item ? item->channel() : 0;
}

void DevPlayInfo::removePlayArrayObject(int32_t index) {
    PlayItemListPtr& list = current();
    if (!list || index < 0 || index >= list->size()) return;
    list->removeAt(index);
}
