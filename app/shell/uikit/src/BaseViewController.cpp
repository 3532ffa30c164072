/*
 * Gives screens a load, appear and disappear cycle driven by Qt's show and hide events, and
 * connects them to SDK messages and application notifications. The first show, or an earlier
 * loadViewIfNeeded, runs viewDidLoad, whose handleinit registers the receiver and the observers.
 * SDK messages are passed on as the sdkResult signal. Presenting and dismissing go through the
 * navigation stack found for the screen and do nothing when there is none.
 */
#include "shell/BaseViewController.h"
#include "devvalue/Readers.h"
#include <QTimer>
#include "shell/NavigationStack.h"
#include "shell/NotificationCenter.h"
#include "shell/ProgressHUD.h"
#include "shell/SdkSeam.h"

CBaseObjInfo::~CBaseObjInfo() {
    SdkSeam::UnRegisterReceiver(_hWnd);
    _hWnd = 0;
}

BaseViewController::BaseViewController(QWidget* parent) : QWidget(parent) {}

// The observers' lambdas capture this, so they must be gone before the screen is.
BaseViewController::~BaseViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void BaseViewController::loadViewIfNeeded() {
    if (m_loaded) return;
    // Set before the call, so that a show or load triggered inside viewDidLoad does not register
    // everything twice.
    m_loaded = true;
    viewDidLoad();
}

void BaseViewController::viewDidLoad() { handleinit(); }

void BaseViewController::handleinit() {
    _info._pWnd = this;
    int id = SdkSeam::RegisterReceiver(this);
    _info._hWnd = id;
    _hWnd = id;
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(QLatin1String(Notify::WillResignActive), this,
                   [this](const NSMessage*) { applicationWillResignActives(); });
    nc.addObserver(QLatin1String(Notify::WillEnterForeground), this,
                   [this](const NSMessage*) { applicationWillEnterForegrounds(); });
}

void BaseViewController::applicationWillResignActives() {
    if (ProgressHUD::instance().isShown()) ProgressHUD::instance().dismiss();
}

void BaseViewController::OnTeskSDKResult(MsgContent* msg) {
    emit sdkResult(msg->id, msg->param1, msg->param2, msg->param3, QString::fromUtf8(msg->str ? msg->str : ""));
}

void BaseViewController::showEvent(QShowEvent* e) {
    // Loading comes first, so viewWillAppear can rely on what viewDidLoad set up.
    loadViewIfNeeded();
    viewWillAppear();
    QWidget::showEvent(e);
    viewDidAppear();
}

void BaseViewController::hideEvent(QHideEvent* e) {
    viewWillDisappear();
    QWidget::hideEvent(e);
    viewDidDisappear();
}

int BaseViewController::JsonValueToInt(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Text goes through the devvalue reader as UTF-8 with its length, not through
        // QString::toInt.
        const QByteArray utf8 = v.toString().toUtf8();
        return devvalue::ScreenText(utf8.constData(), (size_t)utf8.size()).value;
    }
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // A whole number as the platform's number object holds it: its low 32 bits.
        return devvalue::Bits32(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return devvalue::ScreenNumber(v.toDouble()).value;
    // Null, lists and maps end here as 0, which a caller cannot tell from a real 0.
    default: return 0;
    }
}

int BaseViewController::JsonValueToInt(const QJsonValue& v) { return JsonValueToInt(v.toVariant()); }

NavigationStack* BaseViewController::navigationStack() const { return NavigationStack::of(const_cast<BaseViewController*>(this)); }

void BaseViewController::presentOrderViewController(QWidget* vc) {
    // Waits for the next turn of the event loop. The call is dropped if this screen is destroyed
    // first, but vc is a plain pointer and must live until then.
    QTimer::singleShot(0, this, [this, vc] { presentViewController(vc, false); });
}

void BaseViewController::presentViewController(QWidget* vc, bool animated) {
    if (NavigationStack* nav = navigationStack()) nav->present(vc, animated);
}

void BaseViewController::dismissViewController(bool animated) {
    if (NavigationStack* nav = navigationStack()) nav->dismiss(this, animated);
}
