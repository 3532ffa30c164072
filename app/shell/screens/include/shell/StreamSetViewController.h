/*
 * Declares a table screen that keeps its rows as a string list. functionTableV() hands out the
 * stored pointer as it stands, null until a table has been assigned.
 */
#pragma once
#include <QStringList>
#include <QWidget>
#include "shell/TableView.h"

// The default stream: device's choice (-1), sub (0), main (1), stored under "mainStream".
class StreamSetViewController : public QWidget {
    Q_OBJECT
public:
    StreamSetViewController();
    QStringList functionArray() const { return m_functionArray; }
    TableView* functionTableV() const { return m_table; }
    void didSelectRow(int row);
    void backAction();

private:
    QStringList m_functionArray;
    TableView* m_table = nullptr;
    class QStringListModel* m_model = nullptr;
};
