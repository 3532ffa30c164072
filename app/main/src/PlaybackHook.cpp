/*
 * Connects the playback screens to the rest of the application. InstallPlaybackHook sets the maker
 * of capability readers and registers two screens by id, so it has to run before either is asked
 * for. AddPlaybackEntry adds a menu entry that leads to OpenPlayback with channel 0, which fills
 * the shared DevPlayInfo and presents the screen on the origin's navigation stack.
 */
#include "main/PlaybackHook.h"
#include <QAction>
#include <QWidget>
#include <QPointer>
#include "capability/CapabilityControl.h"
#include "list/SelectDeviceListViewController.h"
#include "playback/PlayBackViewController.h"
#include "shell/DevPlayInfo.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/ScreenRegistry.h"

namespace {

// The configuration area's capability reader behind the playback windows' interface.
class CapabilityAdapter : public PlaybackCapability, public CapabilityControlDelegate {
public:
    CapabilityAdapter() { m_control.setDelegate(this); }
    // m_control is destroyed after this body, so it is detached first and cannot call back into an
    // adapter that is already partly gone.
    ~CapabilityAdapter() override { m_control.setDelegate(nullptr); }
    void setDeviceMac(const QString& id) override { m_control.setDeviceMac(id); }
    void setChannel(int channel) override { m_control.setChannel(channel); }
    void getCapability() override { m_control.getCapability(); }
    bool SupportIntelligentPlayBack() const override { return m_control.SupportIntelligentPlayBack(); }
    // Called by m_control when its read ends; passed on only if a listener has been set.
    void CapabilityControlGetResult() override {
        if (onResult) onResult();
    }

private:
    CapabilityControl m_control;
};

} // namespace

template <>
void ScreenRegistry::provide<ScreenId::PlayBackViewController>() {
    ScreenRegistry::registerScreen(ScreenId::PlayBackViewController, [] { return new PlayBackViewController(); });
}

template <>
void ScreenRegistry::provide<ScreenId::SelectDeviceListViewController>() {
    ScreenRegistry::registerScreen(ScreenId::SelectDeviceListViewController, [] { return new SelectDeviceListViewController(); });
}

void InstallPlaybackHook() {
    PlaybackCapability::setMaker([] { return std::make_unique<CapabilityAdapter>(); });
    ScreenRegistry::provide<ScreenId::PlayBackViewController>();
    ScreenRegistry::provide<ScreenId::SelectDeviceListViewController>();
}

void AddPlaybackEntry(QWidget* menu, QWidget* from, const QString& devId) {
    if (!menu) return;
    QAction* a = menu->addAction(GUI::GUI_TS("Record_Playback"));
    a->setObjectName(QStringLiteral("Record_Playback"));
    // Guarded because the menu can outlive the widget it was opened for.
    QPointer<QWidget> origin(from);
    QObject::connect(a, &QAction::triggered, menu, [origin, devId] {
        if (origin) OpenPlayback(origin, devId, 0);
    });
}

PlayBackViewController* OpenPlayback(QWidget* from, const QString& devId, int channel) {
    NavigationStack* nav = from ? NavigationStack::of(from) : nullptr;
    if (!nav) return nullptr;
    // The screen is handed no device directly: the shared DevPlayInfo carries mode and channel, so
    // it is filled before the screen is made. Mode 1 stands against the 0 that OpenLiveView sets.
    DevPlayInfo* info = DevPlayInfo::getInstance();
    info->setPlayMode(1);
    info->setPlayArray(PlayItemList{std::make_shared<PlayItem>(devId, channel)});
    auto* vc = new PlayBackViewController();
    vc->resize(nav->size());
    nav->present(vc, true);
    return vc;
}
