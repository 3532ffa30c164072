#include "shell/BaseViewController.h"
#include "jfield/DevNumber.h"
#include <cmath>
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

BaseViewController::~BaseViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

void BaseViewController::loadViewIfNeeded() {
    if (m_loaded) return;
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
        QString s = v.toString();
        // A number as devices write it (a decimal or "0x" text): the SDK's reader, so the
        // screens read every value as the reply rule took it.
        const QByteArray utf8 = s.toUtf8();
        long long n = 0;
        const devnumber::Form form = devnumber::FromText(utf8.constData(), (size_t)utf8.size(), &n);
        if (form != devnumber::Form::None) return devnumber::ToInt32(n, form);
        // Any other text as the platform reads it.
        if (s.contains(QStringLiteral("0x"))) {
            // Read as "0x%x" from the first character: a text that does not begin with it is 0.
            if (!s.startsWith(QStringLiteral("0x"))) return 0;
            uint32_t r = 0;
            int n = 0;
            for (qsizetype i = 2; i < s.size(); ++i, ++n) {
                int d = QChar(s[i]).isDigit() && s[i].unicode() < 0x80 ? s[i].unicode() - '0'
                        : (s[i] >= u'a' && s[i] <= u'f') ? s[i].unicode() - 'a' + 10
                        : (s[i] >= u'A' && s[i] <= u'F') ? s[i].unicode() - 'A' + 10
                                                          : -1;
                if (d < 0) break;
                r = (r << 4) | (uint32_t)d;
            }
            return (int)r;
        }
        // Leading blanks, a sign and digits, as a decimal reading of a text does.
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace()) ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
        int64_t r = 0;
        for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            r = r * 10 + (s[i].unicode() - '0');
            if (r > INT32_MAX) return neg ? INT32_MIN : INT32_MAX;
        }
        return (int)(neg ? -r : r);
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool: {
        double d = v.toDouble();
        if (std::isnan(d)) return 0;  // casting it would be undefined
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return (int)d;
    }
    default:
        return 0;
    }
}

int BaseViewController::JsonValueToInt(const QJsonValue& v) { return JsonValueToInt(v.toVariant()); }

NavigationStack* BaseViewController::navigationStack() const { return NavigationStack::of(const_cast<BaseViewController*>(this)); }

void BaseViewController::presentOrderViewController(QWidget* vc) {
    QTimer::singleShot(0, this, [this, vc] { presentViewController(vc, false); });
}

void BaseViewController::presentViewController(QWidget* vc, bool animated) {
    if (NavigationStack* nav = navigationStack()) nav->present(vc, animated);
}

void BaseViewController::dismissViewController(bool animated) {
    if (NavigationStack* nav = navigationStack()) nav->dismiss(this, animated);
}
