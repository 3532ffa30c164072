#pragma once

class QLabel;
class QWidget;

// The one type scale of the application's screens: a text's size follows its role, never the
// window's size. A screen that lacks room for a text at its role's size gives it another line
// or more room (a row that stacks, a wrapped line), not a smaller face. In points.
namespace TypeScale {

enum class Role {
    Heading,  // a dialog's or a section's heading
    Name,     // what a row of a list is: a device's, a peripheral's, an alarm's name
    Value,    // a form's value: a read-only text, a field, a drop-down's or a segment bar's choice
    Body,     // a form's words before a value, a list row's words, a key's words
    Detail,   // a row's second line: a kind, a date, a type, a channel
    Note,     // small grey words under a row
};

constexpr double points(Role r) {
    switch (r) {
    case Role::Heading: return 17;
    case Role::Name: return 16;
    case Role::Value: return 15;
    case Role::Body: return 13;
    case Role::Detail: return 13;
    case Role::Note: return 12;
    }
    return 13;
}

// Sets w's font to the role's size (its family, weight and the rest kept).
void apply(QWidget* w, Role r);

} // namespace TypeScale
