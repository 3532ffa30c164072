/*
 * Runs the main window: a navigation stack with a home page at its root, whose buttons present the
 * log viewer, the version page and the help page. The home page also tests the message path.
 * ping() posts a numbered message to the page's own handle, and what arrives in OnTeskSDKResult is
 * added to the list as one line. The buttons are made in viewDidLoad, so the window connects to
 * them after the page is on the stack.
 */
#include "shell/MainWindow.h"
#include <QVBoxLayout>
#include "TeskSDK/UIBridge.h"
#include "shell/ClickPicViewController.h"
#include "shell/GUI.h"
#include "shell/HelpViewController.h"
#include "shell/Language.h"
#include "shell/MyNavigationBar.h"
#include "shell/NavigationStack.h"
#include "shell/NetHelpers.h"
#include "shell/Points.h"
#include "shell/ProgressHUD.h"
#include "shell/VersionViewController.h"

namespace {
constexpr int kPingMsg = 90001; // the shell's own round-trip message
}

HomeViewController::HomeViewController() { setObjectName(QStringLiteral("HomeViewController")); }

void HomeViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
    m_bar = MyNavigationBar::makeFullBar(this, "App_Title", nullptr);
    // This is the root page, with nothing to go back to.
    m_bar->btnLeft()->hide();
    auto* body = new QWidget(this);
    body->setGeometry(Points::rect(0, 64, Points::screenWidth(), Points::screenHeight() - 64));
    auto* lay = new QVBoxLayout(body);
    m_info = new QLabel(body);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setWordWrap(true);
    m_info->setText(QStringLiteral("%1: %2\n%3: %4")
                        .arg(GUI::GUI_TS("Receiver_Id"))
                        .arg(MsgHandle())
                        .arg(GUI::GUI_TS("Language"))
                        .arg(CurrentAppLanguage()));
    lay->addWidget(m_info);
    m_results = new QListWidget(body);
    m_results->setObjectName(QStringLiteral("results"));
    lay->addWidget(m_results, 1);
    m_ping = new QPushButton(GUI::GUI_TS("Ask_SDK"), body);
    m_ping->setObjectName(QStringLiteral("pingButton"));
    connect(m_ping, &QPushButton::clicked, this, [this] { ping(); });
    lay->addWidget(m_ping);
    m_log = new QPushButton(GUI::GUI_TS("Log_Viewer"), body);
    m_log->setObjectName(QStringLiteral("logButton"));
    lay->addWidget(m_log);
    m_version = new QPushButton(GUI::GUI_TS("Version"), body);
    m_version->setObjectName(QStringLiteral("versionButton"));
    lay->addWidget(m_version);
    m_help = new QPushButton(GUI::GUI_TS("Help"), body);
    m_help->setObjectName(QStringLiteral("helpButton"));
    lay->addWidget(m_help);
}

void HomeViewController::ping() {
    ++m_seq;
    // The counter is sent twice, as the third argument and as the last, so successive pings can be
    // told apart in the list. A nonzero return is shown as an error at once.
    int r = IOS_PostMsgWithData(MsgHandle(), kPingMsg, m_seq, 0, 0, "pong", nullptr, 0, m_seq);
    if (r != 0) GUI::ShowNError(r);
}

void HomeViewController::OnTeskSDKResult(MsgContent* msg) {
    // The message text is filled in last on purpose: chained arg() calls rescan the string, so a
    // "%5" inside the text would otherwise be replaced by a later value.
    QString line = QStringLiteral("id %1  p1 %2  p2 %3  p3 %4  seq %5  %6")
                       .arg(msg->id)
                       .arg(msg->param1)
                       .arg(msg->param2)
                       .arg(msg->param3)
                       .arg(msg->seq)
                       .arg(GUI::ToNSStr(msg->str));
    // The list exists only after viewDidLoad, so an earlier result skips the line but still
    // reaches the base class.
    if (m_results) m_results->addItem(line);
    BaseViewController::OnTeskSDKResult(msg);
}

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(GUI::GUI_TS("App_Title"));
    m_stack = new NavigationStack(this);
    setCentralWidget(m_stack);
    m_home = new HomeViewController();
    // Must come before the connects below, which need the buttons that viewDidLoad creates.
    m_stack->setRoot(m_home);
    connect(m_home->logButton(), &QPushButton::clicked, this, [this] { openLogViewer(); });
    connect(m_home->versionButton(), &QPushButton::clicked, this, [this] { openVersion(); });
    connect(m_home->helpButton(), &QPushButton::clicked, this, [this] { openHelp(); });
    resize(Points::pt(Points::screenWidth()), Points::pt(Points::screenHeight()));
}

// m_stack is still valid here, since Qt deletes child widgets after this body has run.
MainWindow::~MainWindow() {
    // The log viewer lives for the process: take it off the stack before the stack goes.
    ClickPicViewController* v = ClickPicViewController::Instance();
    if (m_stack->contains(v)) m_stack->dismiss(v);
}

void MainWindow::openLogViewer() { m_stack->present(ClickPicViewController::Instance(), true); }

// A new page is made per click, unlike the log viewer, which is one shared instance.
void MainWindow::openVersion() { m_stack->present(new VersionViewController(), true); }
void MainWindow::openHelp() { m_stack->present(new HelpViewController(), true); }
