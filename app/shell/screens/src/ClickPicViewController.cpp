/*
 * Shows the log file as read-only text and starts the SDK's logging from the stored settings.
 * initLogServer() fills in missing settings before it passes them on, and
 * ConfigureViewController::save() calls it again through Instance() after storing new ones. The
 * text on screen is a snapshot: viewWillAppear() rereads the file, and clearLog() empties the view
 * and removes the file.
 */
#include "shell/ClickPicViewController.h"
#include <QFile>
#include <QStringDecoder>
#include "LogBar.h"
#include "shell/ConfigureViewController.h"
#include "shell/GUI.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/Points.h"
#include "shell/SdkSeam.h"
#include "shell/SettingsStore.h"

namespace {
ClickPicViewController* g_instance = nullptr;
// The build's own log server is a setting; here it defaults to loopback.
const char* kDefaultIp = "127.0.0.1";
const char* kDefaultPort = "9911";
// A bit mask kept as text, with the bits of ConfigureViewController::getMsgType(): 3 is 1 + 2,
// phone log and log file, without the server bit 4.
const char* kDefaultType = "3";
constexpr int kServerOutput = 4;

} // namespace

ClickPicViewController* ClickPicViewController::Instance() {
    // GUI thread only, like every widget.
    if (!g_instance) g_instance = new ClickPicViewController();
    return g_instance;
}

// Resetting the pointer lets a later Instance() build a new screen instead of returning the
// deleted one.
void ClickPicViewController::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

ClickPicViewController::ClickPicViewController() {
    setObjectName(QStringLiteral("ClickPicViewController"));
    setProperty("keepAlive", true);
}

QString ClickPicViewController::logFilePath() { return GUI::GetDocumentPath(QStringLiteral("log.txt")); }

int ClickPicViewController::initLogServer() {
    SettingsStore& s = SettingsStore::standard();
    // An empty value counts as missing. The default is written back, so the fields of
    // ConfigureViewController, which read the same keys, show what is in use.
    auto get = [&s](const char* key, const char* dflt) {
        QString v = s.string(QLatin1String(key));
        if (v.isEmpty()) {
            v = QLatin1String(dflt);
            s.setValue(QLatin1String(key), v);
        }
        return v;
    };
    QString ip = get(SettingKeys::kLogServerIp, kDefaultIp);
    QString port = get(SettingKeys::kLogServerPort, kDefaultPort);
    QString type = get(SettingKeys::kLogServerType, kDefaultType);
    QByteArray path = logFilePath().toLocal8Bit();
    int outputs = type.toInt();
    // Clears just the server bit: 7 becomes 3, while 3 stays 3. The stored setting keeps its bit.
    if (!logScreensEnabled()) outputs &= ~kServerOutput;  // no log lines leave the machine unasked
    // The UTF-8 temporary lives until this call returns, so its pointer is valid no longer than
    // that. A port that is not a number is passed as 0.
    return SdkSeam::LogInit(MsgHandle(), ip.toUtf8().constData(), port.toInt(), path.constData(), outputs);
}

bool ClickPicViewController::logScreensEnabled() {
#ifndef NDEBUG
    return true;
#else
    return SettingsStore::standard().boolean(QLatin1String(SettingKeys::kLogScreens));
#endif
}

QString ClickPicViewController::deviceIPAdress() const {
    QString a = NetHelpers::getCurrent_IP_Address();
    return a == u"error" ? QStringLiteral("an error occurred when obtaining ip address") : a;
}

// A file that cannot be opened gives the same empty text as an empty one.
QString ClickPicViewController::readLogFile() {
    QFile f(logFilePath());
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // A chunk may end inside a multi-byte character: the decoder keeps the partial bytes
    // for the next chunk, so the text comes out whole.
    QStringDecoder dec(QStringDecoder::Utf8);
    QString text;
    QByteArray chunk;
    while (!(chunk = f.read(kChunk)).isEmpty()) text += dec.decode(chunk);
    return text;
}

void ClickPicViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    const double W = Points::screenWidth(), H = Points::screenHeight();
    resize(Points::pt(W), Points::pt(H));
    QWidget* bar = LogBar::make(this, W);
    QPushButton* back = LogBar::button(QStringLiteral("返回"), bar, Points::rect(0, 0, 40, 40), "backButton", false);
    connect(back, &QPushButton::clicked, this, [this] { dismissViewController(false); });
    QPushButton* conf = LogBar::button(QStringLiteral("配置"), bar, Points::rect(W - 50, 0, 40, 40), "configButton", true);
    connect(conf, &QPushButton::clicked, this, [this] { presentViewController(new ConfigureViewController(), false); });

    m_textview = new QTextEdit(this);
    m_textview->setObjectName(QStringLiteral("textview"));
    // The text fills what the 60-point top and the 40-point button leave: at a height of 568 it is
    // 468 points tall.
    m_textview->setGeometry(Points::rect(0, 60, W, H - 60 - 40));
    m_textview->setReadOnly(true);
    QFont f = m_textview->font();
    f.setBold(true);
    f.setPointSizeF(12);
    m_textview->setFont(f);

    m_cancelbtn = new QPushButton(QStringLiteral("清除"), this);
    m_cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    m_cancelbtn->setGeometry(Points::rect(0, H - 40, W, 40));
    m_cancelbtn->setStyleSheet(QStringLiteral("color: black;"));
    connect(m_cancelbtn, &QPushButton::clicked, this, [this] { clearLog(); });
}

void ClickPicViewController::viewWillAppear() { reload(); }

void ClickPicViewController::reload() {
    m_textstr = readLogFile();
    // The text is kept even before viewDidLoad() has made the view.
    if (m_textview) m_textview->setPlainText(m_textstr);
}

void ClickPicViewController::clearLog() {
    m_textstr.clear();
    if (m_textview) m_textview->clear();
    // Until something writes the file again, readLogFile() cannot open it and reload() shows
    // nothing.
    QFile::remove(logFilePath());
}
