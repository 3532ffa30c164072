#pragma once
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include "shell/BaseViewController.h"

class NavigationStack;
class MyNavigationBar;

// The shell's first screen: title bar, the SDK results it received, a button that asks the
// SDK bridge for an answer and the way to the log viewer.
class HomeViewController : public BaseViewController {
    Q_OBJECT
public:
    HomeViewController();
    void OnTeskSDKResult(MsgContent* msg) override;
    QListWidget* results() const { return m_results; }
    QPushButton* pingButton() const { return m_ping; }
    QPushButton* logButton() const { return m_log; }
    QPushButton* versionButton() const { return m_version; }
    QPushButton* helpButton() const { return m_help; }
    // Asks the bridge to answer this screen (a round trip through the main run loop).
    void ping();

protected:
    void viewDidLoad() override;

private:
    MyNavigationBar* m_bar = nullptr;
    QListWidget* m_results = nullptr;
    QPushButton* m_ping = nullptr;
    QPushButton* m_log = nullptr;
    QPushButton* m_version = nullptr;
    QPushButton* m_help = nullptr;
    QLabel* m_info = nullptr;
    int m_seq = 0;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;
    NavigationStack* stack() const { return m_stack; }
    HomeViewController* home() const { return m_home; }
    void openLogViewer();
    // The version and help screens, presented over the current screen.
    void openVersion();
    void openHelp();

private:
    NavigationStack* m_stack;
    HomeViewController* m_home;
};
