#pragma once
#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include "shell/MyNavigationBar.h"

class QCalendarWidget;

// ---- toolbar and speed strip ----

class PlayToolbarDelegate {
public:
    virtual ~PlayToolbarDelegate() {}
    virtual void toolbarFunctionSelected(int tag) = 0;
};

// A button showing a speed label in the highlight colour or white.
class SpeedButton : public QPushButton {
    Q_OBJECT
public:
    static QColor highlightColor() { return QColor(8, 171, 255); }
    explicit SpeedButton(QWidget* parent = nullptr);
    void setSpeed(const QString& text);
    void setSpeedTitle(const QString& text);   // text, highlight colour
    void setButtonTitle(const QString& text);  // text, white
    void setSpeedColor(int n);                 // 1 highlight, 0 white, else nothing
    QLabel* lab() const { return m_lab; }
    QColor labelColor() const { return m_color; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyColor(const QColor& c);
    QLabel* m_lab = nullptr;
    QColor m_color = Qt::white;
};

// The row of five buttons under the play windows: stop, sound, speed, snapshot, record.
class PlayToolbar : public QWidget {
    Q_OBJECT
public:
    explicit PlayToolbar(QWidget* parent = nullptr);
    void setDelegate(PlayToolbarDelegate* d) { m_delegate = d; }  // not owned
    void toolBtnclick(QAbstractButton* b);
    void setUpdate(int tag, bool selected);
    void setSpeedUpdateUI(const QString& text);
    QAbstractButton* button(int tag) const;
    QPushButton* stopBtn() const { return m_stop; }
    QPushButton* voice() const { return m_voice; }
    SpeedButton* speedBtn() const { return m_speed; }
    QPushButton* capture() const { return m_capture; }
    QPushButton* record() const { return m_record; }
    QWidget* ImgV() const { return m_imgV; }
    void setBackgroundOpacity(double a);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    PlayToolbarDelegate* m_delegate = nullptr;
    QWidget* m_imgV;
    QPushButton* m_stop;
    QPushButton* m_voice;
    SpeedButton* m_speed;
    QPushButton* m_capture;
    QPushButton* m_record;
};

class SpeedSelectDelegate {
public:
    virtual ~SpeedSelectDelegate() {}
    virtual void SpeedSelect(int index) = 0;
};

// The strip of seven speed labels; hides itself 5 seconds after it was shown or touched.
class SpeedSelecteView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideAfterMs = 5000;
    explicit SpeedSelecteView(QWidget* parent = nullptr);
    ~SpeedSelecteView() override;
    void setDelegate(SpeedSelectDelegate* d) { m_delegate = d; }  // not owned
    static const QStringList& speedArray();
    void showSpeedView();
    void show();
    void dismis();
    void speedSelect(SpeedButton* b);
    // Marks the label of index alone (the level in force).
    void markSpeed(int index);
    SpeedButton* button(int index) const { return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    void cancelHide();
    SpeedSelectDelegate* m_delegate = nullptr;
    QList<SpeedButton*> m_buttons;
    int m_hideId = 0;
};

// ---- navigation bar and date panel ----

// The playback screen's bar: title (a tap switches one/four windows), window-count icon,
// back button and date button.
class PlaybackNavigationBar : public MyNavigationBar {
    Q_OBJECT
public:
    explicit PlaybackNavigationBar(QWidget* parent = nullptr, int model = 0);
    static PlaybackNavigationBar* initWithPlayBackModel(QWidget* parent) { return new PlaybackNavigationBar(parent, 0); }
    static PlaybackNavigationBar* createWithCloudModel(QWidget* parent) { return new PlaybackNavigationBar(parent, 1); }
    void setBtnRightTitle(const QDateTime& date);
    void setTitleImageV(int n);
    QLabel* titleImageV() const { return m_icon; }
    bool titleImageHighlighted() const { return m_highlighted; }
    void backAction();
    void btnDateClicked();
    void labTitleSelected();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    int m_model;
    QLabel* m_icon = nullptr;
    QString m_title;
    bool m_highlighted = false;
};

class DateSelectViewDelegate {
public:
    virtual ~DateSelectViewDelegate() {}
    virtual void dateSelectedAction(bool chosen) = 0;
};

// The panel in which the user picks the day to play (1970-01-01 up to today).
class DateSelectView : public QWidget {
    Q_OBJECT
public:
    explicit DateSelectView(QWidget* parent = nullptr);
    // The picker's locale from the stored "Language_String" and the preferred languages.
    static QLocale pickerLocale();
    void dateSelectVIewShow();
    void confirmSelectedAction();
    void cancelAction();
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime& d) { m_date = d; }
    void setDelegate(DateSelectViewDelegate* d) { m_delegate = d; }  // not owned
    QCalendarWidget* picker() const { return m_picker; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void place();
    QDateTime m_date;
    DateSelectViewDelegate* m_delegate = nullptr;
    QCalendarWidget* m_picker;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
