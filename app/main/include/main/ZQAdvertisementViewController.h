#pragma once
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <functional>
#include <memory>
#include "shell/BaseViewController.h"
#include "shell/UiTimer.h"

class GestureRecognizer;
class QGridLayout;

// The start-up advertisement: the cached picture over the whole screen, a countdown button
// that skips it ("<skip text> 6s" ... "1s") and a tap on the picture that opens its link.
class ZQAdvertisementViewController : public BaseViewController {
    Q_OBJECT
public:
    ZQAdvertisementViewController();
    ~ZQAdvertisementViewController() override;

    QString adImagePath;
    QString adUrl;
    quint64 tick = 0;
    // Installs the main screen (the delegate's setWindowRootViewController).
    std::function<void()> onClose;

    QPushButton* closeBtn();
    QLabel* adImageView();
    UiTimer* adTimer() const { return m_timer.get(); }

    void closeBtnClicked();
    void tappedAdImage();
    void clockTick();

    // Opens a link outside the application: the desktop opener run with an argument vector
    // (never a shell). Tests replace it.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpener(Opener o);  // empty restores the desktop opener
    // http and https links only.
    static bool isOpenable(const QUrl& url);

protected:
    void viewDidLoad() override;

private:
    void setTitle();
    // The page's layout: the picture over the whole page, the key over it.
    QGridLayout* grid();
    QPushButton* m_close = nullptr;
    QLabel* m_image = nullptr;
    GestureRecognizer* m_tap = nullptr;
    std::unique_ptr<UiTimer> m_timer;
};
