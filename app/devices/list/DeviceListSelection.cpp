// Choosing channels on the device list and opening them: the selection buttons and row taps,
// the play limit, the summary on the confirm button and the play list handed to the play
// screens through DevPlayInfo.
#include <QCoreApplication>
#include <QIcon>
#include <cstring>
#include "list/DeviceListViewController.h"
#include "shell/GUI.h"
#include "shell/Images.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/UiTimer.h"

namespace {
QString DeviceText(const SDBDeviceInfo* rec) {
    return GUI::ToNSStr(QByteArray(rec->Devmac, (qsizetype)strnlen(rec->Devmac, sizeof rec->Devmac)));
}
} // namespace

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

int DeviceListViewController::getSelectedChnCount() const {
    int n = 0;
    for (const TableItemInfoPtr& row : deviceListArr) {
        if (row->type != TableItemInfo::TypeDevice || !row->devInfo) continue;
        const int count = row->devInfo->getChannelCount();
        for (int j = 0; j < count; ++j)
            if (row->getSelect(j)) ++n;
    }
    return n;
}

int DeviceListViewController::updateSelectedInfo() {
    const int n = getSelectedChnCount();
    if (!m_previewBtn || !m_previewLab) return n;
    if (n < 1) {
        m_previewLab->setText(GUI::GUI_TS("Please_check_channel"));
        Images::setBackground(m_previewBtn, QStringLiteral("preview_gray.png"));
    } else {
        m_previewLab->setText(QStringLiteral("%1(%2)").arg(GUI::GUI_TS("start_preview")).arg(std::min(n, playLimit())));
        Images::setBackground(m_previewBtn, QStringLiteral("naviBarImage.png"));
    }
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
    PlayItemList list;
    if (row == -1) {
        const int limit = playLimit();
        for (const TableItemInfoPtr& dev : deviceListArr) {
            if (dev->type != TableItemInfo::TypeDevice || !dev->devInfo) continue;
            const SDBDeviceInfo* rec = dev->getUserData();
            if (!rec) continue;
            const int count = dev->devInfo->getChannelCount();
            for (int j = 0; j < count; ++j)
                if (dev->getSelect(j) && list.size() < limit) list.append(std::make_shared<PlayItem>(DeviceText(rec), j));
        }
        return list;
    }
    TableItemInfoPtr item = GetTableItemInfoAt(row);
    const SDBDeviceInfo* rec = item ? item->getUserData() : nullptr;
    if (item && item->type == TableItemInfo::TypeChannel && rec)
        list.append(std::make_shared<PlayItem>(DeviceText(rec), item->nChannelNum));
    return list;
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
