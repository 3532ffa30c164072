#pragma once
#include <QJsonValue>

// What a save sends of a configuration: the device's own record with the user's changes.
// Every screen builds the record it would write from what it holds; this puts that over the
// record as the device's read carried it, so that
// - members (and list entries) the read did not carry are not made up: a device that left a
//   member out of its answer keeps its own value, not a screen's default;
// - a value equal to the read one under the devices' number rule ("0x0000000a", 10 and "10"
//   are one value, true is 1) goes back in the device's own form;
// - members a screen left out go back as they came.
// A result equal to the read record is no change: nothing is sent.
namespace configwrite {

// The read record with the written values over it (the read one where they are the same
// value or of another kind: an object is not replaced by a number).
QJsonValue onto(const QJsonValue& read, const QJsonValue& written);

// Two values are one value: equal as JSON, both numbers as devices write them (a JSON number,
// a switch, a "0x" hexadecimal or a decimal text) with the same 32 bits, or a device's text
// and the number the screens read it as (JsonValueToInt).
bool sameValue(const QJsonValue& a, const QJsonValue& b);

} // namespace configwrite
