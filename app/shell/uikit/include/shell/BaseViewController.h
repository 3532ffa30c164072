#pragma once
#include <QJsonValue>
#include <QVariant>
#include <QWidget>
#include "TeskSDK/UIBridge.h"

class BaseViewController;
class NavigationStack;

// Owns a screen's receiver id: unregisters it when the screen object goes, so the id lives
// exactly as long as the screen object, not as long as its view.
class CBaseObjInfo {
public:
    CBaseObjInfo() : _hWnd(0), _pWnd(nullptr) {}
    virtual ~CBaseObjInfo();
    int _hWnd;
    BaseViewController* _pWnd;
};

// The base of the screens: the view life cycle (did load once, will/did appear and
// disappear), the SDK receiver id taken when the view loads, and helpers all screens share.
class BaseViewController : public QWidget, public ITeskSDKReceiver {
    Q_OBJECT
public:
    explicit BaseViewController(QWidget* parent = nullptr);
    ~BaseViewController() override;

    int MsgHandle() const { return _hWnd; }
    int hWnd() const { return _hWnd; }
    void CloseMsgHandle() {}

    // Builds the view (viewDidLoad) the first time it is asked for.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    // The screens' reader of device JSON values (devvalue::ScreenValue): a text containing
    // "0x" scanned with "0x%x" from its first character (0 unless it begins so), any other
    // text by the platform's integer reading (blanks, a sign, leading digits; saturated), a
    // number its integer value (its low 32 bits), a switch 1 or 0, anything else 0.
    static int JsonValueToInt(const QVariant& v);
    static int JsonValueToInt(const QJsonValue& v);

    // Presents vc from this screen on the next turn of the event loop; returns at once.
    void presentOrderViewController(QWidget* vc);
    void presentViewController(QWidget* vc, bool animated = false);
    // Dismisses this screen from the navigation stack it is on.
    void dismissViewController(bool animated = false);
    NavigationStack* navigationStack() const;

    virtual bool shouldAutorotate() const { return true; }
    virtual bool shouldAutorotateToInterfaceOrientation(int o) const { return o == 1; }
    virtual int supportedInterfaceOrientations() const { return 2; }

    // Results of this screen's requests, on the GUI thread; the record is valid only
    // during the call. The default ignores them.
    void OnTeskSDKResult(MsgContent* msg) override;

signals:
    void sdkResult(int msgId, int param1, int param2, int param3, const QString& text);

protected:
    virtual void viewDidLoad();
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}
    virtual void applicationWillResignActives();
    virtual void applicationWillEnterForegrounds() {}
    void handleinit();
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    CBaseObjInfo _info;
    int _hWnd = 0;
    bool m_loaded = false;
};
