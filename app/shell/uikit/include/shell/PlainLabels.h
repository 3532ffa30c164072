#pragma once

class QLabel;

// Labels show their text as plain text: names from devices, the cloud, files and users may hold
// "<" and "&", and a label left to guess would render "Hof <B> Tor" bold without its "<B>" or let
// a name inject pictures and links. Every label of the application that is still left to guess
// (Qt::AutoText) becomes Qt::PlainText as it is polished, before it is first shown; the
// application filter that does this is installed with the application object.
namespace PlainLabels {

// Installs the filter on the application object (again: no second one). Every application
// object gets it as it is made; the program also asks for it, so a build that links the
// libraries statically keeps it.
void install();

// A label whose text is the application's own markup (any outside part escaped with
// QString::toHtmlEscaped) keeps rich text.
void allowOwnMarkup(QLabel* label);

// Whether the label draws its text as markup (rich text, or left to guess on a text that looks
// like markup) without being marked as the application's own markup.
bool showsOutsideMarkup(const QLabel* label);

} // namespace PlainLabels
