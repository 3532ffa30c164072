#pragma once
class QLineEdit;

// A field's hint is read whole: while the placeholder is wider than the field the field's font
// shrinks (down to minPixelSize), and grows back to its own size when there is room, as the
// field is resized or its placeholder changes.
namespace PlaceholderFit {
void install(QLineEdit* field, int minPixelSize = 10);
// The width the placeholder has in the field, in pixels.
int room(const QLineEdit* field);
} // namespace PlaceholderFit
