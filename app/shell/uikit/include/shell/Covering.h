#pragma once

class QWidget;

// A view laid over part of its parent for a while (a full screen over the whole screen, a
// panel over the lower one): what it covers whole is hidden while it stands, so nothing under
// it is in reach of a click or the keyboard's focus or counted as shown, and shown again when it
// goes. Only views below the cover that were shown and lie inside its rectangle are hidden.
namespace Covering {
void hideUnder(QWidget* cover);
// Shows what hideUnder hid (those still alive); harmless when nothing was hidden.
void showUnder(QWidget* cover);
} // namespace Covering
