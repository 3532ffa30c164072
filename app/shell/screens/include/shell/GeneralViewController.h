#pragma once
#include <QMessageBox>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include "shell/ActionSheet.h"
#include "shell/BaseViewController.h"
#include "shell/TableView.h"
#include "shell/UISwitch.h"

class MyNavigationBar;

// The application-wide settings: brighten the screen while video plays, the default stream,
// the display language (which runs the launch sequence again) and cleaning of the local
// caches. Presented from the settings screen; writes stored settings and files only.
class GeneralViewController : public BaseViewController, public ActionSheetDelegate {
    Q_OBJECT
public:
    static constexpr int kCleanSheetTag = 101;
    static constexpr int kLanguageSheetTag = 102;

    GeneralViewController();

    QString streamType() const { return m_streamType; }
    QStringList functionArray() const { return m_functionArray; }
    TableView* functionTableV();
    UISwitch* lightSwitch() const { return m_light; }
    QLabel* streamLabel() const { return m_streamLabel; }
    ActionSheet* sheet() const { return m_sheet; }
    QMessageBox* notice() const { return m_notice; }
    MyNavigationBar* navigationBar() const { return m_bar; }

    void backAction();
    void didSelectRow(int row);
    void lightSwitchAction(bool on);
    void actionSheetClickedButtonAtIndex(ActionSheet* sheet, int index) override;
    // The language notice's "OK": stops the SDK and runs the launch sequence.
    void alertClicked();
    // The library's "user_history" folder, then the Config caches; the failures.
    static QStringList historyPaths();
    // Every path cache cleaning removes, in order.
    static QStringList cleanPaths();
    // The stored "mainStream" as its looked-up name (any other value keeps the last text).
    void refreshStreamType();

signals:
    // After the cleaning's notice is shown (the removal runs off the GUI thread).
    void cacheCleaned(const QStringList& failed);

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void showLanguageSheet();
    void showCleanSheet();
    void cleanCaches();
    QString m_streamType;
    QStringList m_functionArray;
    TableView* m_table = nullptr;
    class QStringListModel* m_model = nullptr;
    UISwitch* m_light = nullptr;
    QLabel* m_streamLabel = nullptr;
    QPointer<ActionSheet> m_sheet;
    QPointer<QMessageBox> m_notice;
    MyNavigationBar* m_bar = nullptr;
};
