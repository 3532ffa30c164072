#include "binding/ConfigScreen.h"
#include <QLabel>
#include <QPushButton>
#include "shell/GUI.h"
#include "shell/MyNavigationBar.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"

ConfigScreen::ConfigScreen(QWidget* parent) : BaseViewController(parent), m_adapter(new ConfigAdapter(this)) {
    connect(m_adapter, &ConfigAdapter::configRead, this, [this](const ConfigAnswer& a) {
        onConfigRead(a);
        // A reply nobody can read is said on every screen, unless the screen has said why.
        if (!m_quiet && a.unreadable() && ProgressHUD::instance().kind() != ProgressHUD::Error)
            showFailure("EE_DVR_OPT_CONFIG_PARSE_ERROR");
    });
    connect(m_adapter, &ConfigAdapter::configWritten, this, [this](const QString& n, SdkResult r) { onConfigWritten(n, r); });
}

ConfigScreen::~ConfigScreen() = default;

void ConfigScreen::createConfigBar(Bar bar) {
    if (bar.background.isValid()) {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, bar.background);
        setPalette(pal);
    }
    std::function<void()> back = bar.onBack ? std::move(bar.onBack) : std::function<void()>([this] { dismissViewController(true); });
    m_bar = MyNavigationBar::makeCompactBar(this, bar.titleKey, bar.titleWidth, bar.titleHeight, std::move(back));
    if (bar.boldTitle) {
        QFont tf = m_bar->titleLabel()->font();
        tf.setBold(true);
        m_bar->titleLabel()->setFont(tf);
    }
    if (bar.onSave) {
        const double W = Points::fromPx(width());
        auto* save = new QPushButton(GUI::GUI_TS("Save"));
        save->setObjectName(QStringLiteral("saveButton"));
        save->setGeometry(Points::rect(W - 60, 10, 50, 30));
        save->setFlat(true);
        save->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; background: transparent; }"));
        if (bar.saveFont) {
            QFont f(QStringLiteral("Geeza Pro"));
            f.setPixelSize(Points::pt(18));
            save->setFont(f);
        }
        connect(save, &QPushButton::clicked, this, std::move(bar.onSave));
        m_bar->setBtnRight(save);
        m_saveBtn = save;
    }
    m_bar->showMyNavBar();
}

bool ConfigScreen::readConfig(const QString& devId, const QString& name, int channel, int bufSize) {
    if (m_adapter->getConfig(devId, name, channel, bufSize) >= 0) return true;
    showFailure("Get_cfg_failed");
    return false;
}

bool ConfigScreen::writeConfig(const QString& devId, const QString& name, const QByteArray& text, int channel,
                               ConfigAdapter::Ending ending, int failMs) {
    if (m_adapter->setConfig(devId, name, text, channel, ending) >= 0) return true;
    showFailure("Save_Failed", failMs);
    return false;
}

void ConfigScreen::showBusy(const QString& text) { ProgressHUD::instance().showStatus(text); }
void ConfigScreen::showBusy(const QString& text, int maskType) { ProgressHUD::instance().showStatus(text, maskType); }
void ConfigScreen::endBusy() { ProgressHUD::instance().dismiss(); }
bool ConfigScreen::isBusy() { return ProgressHUD::instance().isShown(); }
void ConfigScreen::showFailure(const char* key, int durationMs) { showFailureText(GUI::GUI_TS(key), durationMs); }
void ConfigScreen::showFailureText(const QString& text, int durationMs) { ProgressHUD::instance().showError(text, durationMs); }
void ConfigScreen::showSaved(const char* key, int durationMs) { ProgressHUD::instance().showSuccess(GUI::GUI_TS(key), durationMs); }
