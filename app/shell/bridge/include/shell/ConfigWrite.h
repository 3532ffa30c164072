#pragma once
#include <QByteArray>
#include <QJsonValue>
#include <QString>

// What a write sends of a configuration the application read: the device's own record with
// the user's changes. Every place that writes a record it read (the configuration screens'
// saves, the live view's picture flip) builds the record it would write from what it holds;
// this puts that over the record as the device's read carried it, so that
// - members (and list entries) the read did not carry are not made up: a device that left a
//   member out of its answer keeps its own value, not a default of the application's;
// - a value equal to the read one under the devices' number rule ("0x0000000a", 10 and "10"
//   are one value, true is 1) goes back in the device's own form, and a changed number goes in
//   that form too (a JSON number, a decimal text, a "0x" text of as many digits);
// - members a writer left out go back as they came.
// A result equal to the read record is no change: nothing is sent.
namespace configwrite {

// The read record with the written values over it (the read one where they are the same
// value or of another kind: an object is not replaced by a number).
QJsonValue onto(const QJsonValue& read, const QJsonValue& written);

// The device's value `read` and a writer's value `written` are one value: equal as JSON, or the
// number the screens read the device's value as (JsonValueToInt) and the writer's number (a
// JSON number, a switch, a whole decimal or "0x" text) with the same 32 bits.
bool sameValue(const QJsonValue& read, const QJsonValue& written);

// A write of configuration `name` as a writer made it, over what the device's read carried.
struct Write {
    enum Kind {
        Send,      // `text` goes to the device; it holds `record` once it took it
        NoChange,  // the device holds it already: nothing is sent
        NotRead,   // nothing of the device's was read to write over: nothing is sent
        NotJson,   // the writer's text is no JSON
    };
    Kind kind = NotRead;
    QByteArray text;
    QJsonValue record{QJsonValue::Undefined};
};
// `written` is the record, or a whole answer around it ("Name", the name or "<name>.[n]", and the
// member of that name), which is sent around the record again. `read` is the record as read
// (undefined: none). The text goes in the writer's layout: indented when it was.
Write over(const QJsonValue& read, const QString& name, const QByteArray& written);

} // namespace configwrite
