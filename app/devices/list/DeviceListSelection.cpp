// Choosing channels on the device list and opening them: the selection buttons and row taps,
// the play limit, the summary on the confirm button and the play list handed to the play
// screens through DevPlayInfo.
#include <QCoreApplication>
#include <QIcon>
#include <cstring>
#include "list/ChannelChoice.h"
#include "list/DeviceListViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

std::function<void(QWidget*)>& DeviceListViewController::presentDisplayHook() {
    static std::function<void(QWidget*)> hook;
    return hook;
}

void DeviceListViewController::selectCell(int row) {
    TableItemInfoPtr item = GetTableItemInfoAt(row);
    if (!item) return;
    if (item->type == TableItemInfo::TypeDevice)
        onSelectedDeviceItem(item, true, item->IsSelect() ? 0 : 1);
    else
        onSelectedChnItem(item, !item->IsSelect());
    updateSelectedInfo();
}

void DeviceListViewController::respondDidSelectCell(int row) {
    TableItemInfoPtr item = GetTableItemInfoAt(row);
    if (!item) return;
    if (item->type == TableItemInfo::TypeChannel) {
        if (isPlayback) {
            selectCell(row);
            return;
        }
        item->setSelect(true);
        updateSelectedInfo();
        presentDisplayViewController(row);
        return;
    }
    onSelectedDeviceItem(item, !item->bShowChannel, 0);
    updateSelectedInfo();
}

bool DeviceListViewController::onSelectedChnItem(const TableItemInfoPtr& item, bool selected) {
    if (!item) return false;
    if (selected == item->IsSelect()) return true;
    if (selected && checkPlayNumberMax(1)) return false;
    item->setSelect(selected);
    reloadData();
    return true;
}

bool DeviceListViewController::checkPlayNumberMax(int request) {
    if (request == 0) return false;
    if (getSelectedChnCount() < playLimit()) return false;
    ProgressHUD::instance().showError(
        GUI::GUI_TS(isPlayback ? "the_Channle_Count_cannot_beyond4" : "the_Channle_Count_cannot_beyond32"),
        kLimitNoticeMs);
    return true;
}

int DeviceListViewController::getSelectedChnCount() const { return ChannelChoice::selectedCount(deviceListArr); }

int DeviceListViewController::updateSelectedInfo() {
    const int n = getSelectedChnCount();
    if (!m_previewBtn || !m_previewLab) return n;
    m_previewLab->setText(ChannelChoice::summary(n, playLimit()));
    Images::setBackground(m_previewBtn, n < 1 ? QStringLiteral("preview_gray.png") : QStringLiteral("naviBarImage.png"));
    fitPreviewPicture();
    return n;
}

void DeviceListViewController::fitPreviewPicture() {
    // The picture fills the whole bar, not only its height.
    if (!m_previewBtn || m_previewBtn->size().isEmpty()) return;
    const QPixmap pm = Images::named(Images::shownName(m_previewBtn));
    if (pm.isNull()) return;
    m_previewBtn->setIcon(QIcon(pm.scaled(m_previewBtn->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    m_previewBtn->setIconSize(m_previewBtn->size());
}

void DeviceListViewController::preparePrezentPlayViewController() { presentDisplayViewController(-1); }

PlayItemList DeviceListViewController::playListFor(int row) const {
    if (row == -1) return ChannelChoice::chosen(deviceListArr, playLimit());
    return ChannelChoice::single(GetTableItemInfoAt(row));
}

void DeviceListViewController::presentDisplayViewController(int row) {
    const PlayItemList list = playListFor(row);
    if (list.isEmpty()) {
        ProgressHUD::instance().showError(GUI::GUI_TS("please_Choose_Channle_To_Play"));
        return;
    }
    DevPlayInfo* info = DevPlayInfo::getInstance();
    // The device list fills the live list even when playback was the last mode used.
    if (!isPlayback) info->setPlayMode(0);
    info->setPlayArray(list);
    if (isPlayback) {
        dismissViewController(true);
        // The playback screen rereads its list once the picker is gone.
        RunAfter(0, QCoreApplication::instance(), [] {
            NotificationCenter::defaultCenter().post(QLatin1String(Notify::PlaybackSelectDevice));
        });
        return;
    }
    // Over the stack the list lives on (under the side-menu container).
    if (presentDisplayHook()) presentDisplayHook()(this);
}
