#pragma once
#include <QList>

class QBoxLayout;
class QGridLayout;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The screens' layouts on the toolkit's layout managers, so that a screen follows any window
// size in any order (a wider window, a narrower one, and back) the way it was laid out for its
// first: the frames of a screen become margins, a column and rows here. All sizes in points.
namespace ScreenLayout {

// The screen's column under its title bar (the bar keeps its own place; null: from the top):
// it starts `top` points below the bar's foot, `sides` points in from either edge.
QVBoxLayout* under(QWidget* screen, const QWidget* bar, double top = 0, double sides = 0);

// A block centred in a column, as wide as maxWidth points, or as the column where that is
// narrower; its own column is returned.
QVBoxLayout* centred(QBoxLayout* into, double maxWidth);

// Captions beside their fields: the captions' column as wide as the widest caption (at least
// minCaption points), the fields taking the rest; rows `rowHeight` high, `gap` points apart.
QGridLayout* form(QBoxLayout* into, double minCaption, double rowHeight, double gap, double captionGap = 0);
void formRow(QGridLayout* form, QWidget* caption, QWidget* field);

// Widgets side by side sharing a row's width equally, `gap` points apart, `height` high.
QHBoxLayout* row(QBoxLayout* into, const QList<QWidget*>& widgets, double gap, double height);

// A small key inside a field at its right end (a password's eye): the field's text stops
// before it, and the key goes wherever the field goes.
void keyInField(QWidget* field, QWidget* key, double rightInset);

} // namespace ScreenLayout
