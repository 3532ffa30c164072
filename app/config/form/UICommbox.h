#pragma once
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QList>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class UICommbox;
class TableView;

class CommboxSelectedDelegate {
public:
    virtual ~CommboxSelectedDelegate() {}
    virtual void commboxTableviewSelected(UICommbox* box) = 0;
};

class CommboxdropdownDelegate {
public:
    virtual ~CommboxdropdownDelegate() {}
    virtual void commboxTableviewdropdown(UICommbox* box) = 0;
};

// The forms' drop-down selector: a button shows the current choice, touching it opens the
// list of all choices beneath it (inside the enclosing table, over the rows below), picking
// a row selects it and closes the list. Every choice has a display text and, optionally, a
// text value and an integer value in parallel lists.
class UICommbox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kMaxRowsShown = 6;

    // Frame in points; the height asked for is not used (the box is 30 high until opened).
    explicit UICommbox(const QRect& frame, QWidget* parent = nullptr);
    ~UICommbox() override;

    void Select(int index);
    void SetFromIntValue(int value);
    void SetFromStrValue(const QString& value);
    QString GetShowValue() const;
    QString GetStrValue() const;
    int GetIntValue() const;

    void dropdown();
    void hideTableView();
    // A box whose choice was never read shows none (FormValues); it keeps its choice.
    void setBlank(bool blank);
    bool showsValue() const { return !m_blank && m_selected >= 0 && m_selected < m_showArray.size(); }
    // The nearest screen above the box, or null.
    QWidget* viewController() const;

    QPushButton* textField() const { return m_button; }
    QListWidget* tv() const { return m_tv; }
    QStringList showArray() const { return m_showArray; }
    void setShowArray(const QStringList& l) { m_showArray = l; }
    const std::optional<QStringList>& strvalues() const { return m_strvalues; }
    void setStrvalues(std::optional<QStringList> l) { m_strvalues = std::move(l); }
    const std::optional<QList<int>>& intValues() const { return m_intValues; }
    void setIntValues(std::optional<QList<int>> l) { m_intValues = std::move(l); }
    bool showList() const { return m_showList; }
    int nSelectedIndex() const { return m_selected; }
    // Not held: the owner clears them before it goes.
    void setDelegate(CommboxSelectedDelegate* d) { m_delegate = d; }
    CommboxSelectedDelegate* delegate() const { return m_delegate; }
    void setDropDelegate(CommboxdropdownDelegate* d) { m_dropDelegate = d; }
    CommboxdropdownDelegate* dropDelegate() const { return m_dropDelegate; }
    // 1.1 until the list has been placed into its host, then 1.
    double listBorderWidth() const { return m_borderWidth; }
    bool shouldAutorotateToInterfaceOrientation(int o) const { return o == 1; }
    // The opening's resize of box and list ("ResizeForKeyBoard", linear); null before the
    // first opening.
    QParallelAnimationGroup* resizeAnimation() const { return m_resize; }
    static constexpr int kResizeMs = 200; // the platform's default length of an animation

private:
    int listHeight() const;
    void reloadList();
    void setListBorder(double w);

    QPushButton* m_button;
    QLabel* m_subscript;
    QPointer<QListWidget> m_tv;
    QPointer<TableView> m_hostTable;
    QPointer<QParallelAnimationGroup> m_resize;
    QStringList m_showArray;
    std::optional<QStringList> m_strvalues;
    std::optional<QList<int>> m_intValues;
    bool m_showList = false;
    int m_selected = 0;
    bool m_blank = false;
    double m_borderWidth = 1.1;
    CommboxSelectedDelegate* m_delegate = nullptr;
    CommboxdropdownDelegate* m_dropDelegate = nullptr;
};

// Keeps at most one list open among the boxes that report to it: opening one closes the
// list of the box opened before.
class UICommboxCloseControl : public QObject, public CommboxdropdownDelegate {
    Q_OBJECT
public:
    static UICommboxCloseControl* getCommboxControlInstance();
    void commboxTableviewdropdown(UICommbox* box) override;
    UICommbox* currentBox() const { return m_current.data(); }

private:
    QPointer<UICommbox> m_current;
};
