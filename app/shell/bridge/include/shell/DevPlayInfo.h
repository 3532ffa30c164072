#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

// One play-window source: a device id (serial number or address) and a channel from 0.
class PlayItem {
public:
    PlayItem() = default;
    PlayItem(const QString& device, int32_t channel) : m_device(device), m_channel(channel) {}

    QString device() const { return m_device; }
    void setDevice(const QString& device) { m_device = device; }
    int32_t channel() const { return m_channel; }
    void setChannel(int32_t channel) { m_channel = channel; }

private:
    QString m_device;
    int32_t m_channel = 0;
};

// Items are shared between the lists that hold them; the lists are objects of their own, so a
// screen may keep the list it was handed.
using PlayItemPtr = std::shared_ptr<PlayItem>;
using PlayItemList = QList<PlayItemPtr>;
using PlayItemListPtr = std::shared_ptr<PlayItemList>;

// The process-wide source list of the play windows. Screens that open a play screen fill it;
// the opened screen reads it when it is built. Two lists: the live view's (`items`) and
// playback's (`playbackItems`); `PlayMode` picks the current one (0 live, else playback).
// GUI thread only.
class DevPlayInfo {
public:
    static DevPlayInfo* getInstance();

    // Empties the current list object, then makes the current list a new copy of list (the
    // items are shared, not copied); null makes it absent. A holder of the old list object
    // finds it empty. selectIndex goes back to 0.
    void setPlayArray(const PlayItemList* list);
    void setPlayArray(const PlayItemList& list) { setPlayArray(&list); }
    // The current list object itself (null when absent).
    PlayItemListPtr getPlayArray() const;
    int32_t getPlayCount() const;
    // "" and 0 for an index out of range (negative counts as out of range).
    QString getDeviceSN(int32_t index) const;
    int32_t getChannelNum(int32_t index) const;
    void removePlayArrayObject(int32_t index);

    int32_t selectIndex() const { return m_selectIndex; }
    void setSelectIndex(int32_t index) { m_selectIndex = index; }
    int32_t PlayMode() const { return m_playMode; }
    void setPlayMode(int32_t mode) { m_playMode = mode; }

    PlayItemListPtr items() const { return m_items; }
    void setItems(PlayItemListPtr list) { m_items = std::move(list); }
    PlayItemListPtr playbackItems() const { return m_playbackItems; }
    void setPlaybackItems(PlayItemListPtr list) { m_playbackItems = std::move(list); }

private:
    DevPlayInfo() = default;
    PlayItemListPtr& current() { return m_playMode != 0 ? m_playbackItems : m_items; }
    const PlayItemListPtr& current() const { return m_playMode != 0 ? m_playbackItems : m_items; }
    const PlayItem* itemAt(int32_t index) const;

    int32_t m_selectIndex = 0;
    int32_t m_playMode = 0;
    PlayItemListPtr m_items;
    PlayItemListPtr m_playbackItems;
};
