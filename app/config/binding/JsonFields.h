#pragma once
#include <QJsonObject>
#include <cstddef>
#include <span>

// One field of a fixed record bound to a member of a configuration's JSON object.
struct JsonField {
    enum Kind {
        Int,  // int32_t, written as a number
        Hex,  // uint32_t, written as the text "0x%08x"
        Bool, // bool, written as true or false
    };
    const char* group; // the nested object holding the member, or null for a member of its own
    const char* key;
    Kind kind;
    size_t offset; // of the field in the record (offsetof)
};

// A record bound to the JSON of a configuration by a table of fields, for the records the
// screens keep as fixed structures. Every kind reads a number or a text ("0x.." hexadecimal or
// decimal; anything else reads 0), so a device's odd value never stops the read. Writing
// patches the object the record was read from: members the table does not name go back as
// they came, and every field is written; what a save sends of it is the scaffold's to decide
// (ConfigScreen::sendWrite: fields the device left out are not sent).
class JsonFields {
public:
    explicit constexpr JsonFields(std::span<const JsonField> fields) : m_fields(fields) {}

    // A member missing from the object reads 0; a group that is not an object leaves the
    // record's fields of that group as they were.
    template <class R>
    void read(const QJsonObject& o, R& record) const { readInto(o, &record); }
    template <class R>
    QJsonObject write(const R& record, const QJsonObject& kept) const { return writeFrom(&record, kept); }

private:
    void readInto(const QJsonObject& o, void* record) const;
    QJsonObject writeFrom(const void* record, QJsonObject o) const;

    std::span<const JsonField> m_fields;
};
