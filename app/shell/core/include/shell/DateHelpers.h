#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct DateComponents {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const DateComponents&) const = default;
};

// Date parsing and formatting in the forms devices and web services send.
namespace DateHelpers {

// Parses by length: 10 "yyyy-MM-dd", 19 with "T" or blank at index 10, 20/24/25 with a zone
// ("Z", "+0800", "+08:00"), 30 "EEE MMM dd HH:mm:ss Z yyyy"; fields are read back in GMT.
// Anything else, longer than 32 characters or not parsable gives nothing.
std::optional<DateComponents> toComponents(const QString& text);

QString dateString(const QDateTime& d);     // "yyyy-MM-dd", local
QString timeString(const QDateTime& d);     // "HH:mm:ss"
QString dateTimeString(const QDateTime& d); // "yyyy-MM-dd HH:mm:ss"
// Local wall-clock fields of d.
std::optional<DateComponents> currentCompent(const QDateTime& d);
QDateTime dateWithDateString(const QString& s);
QDateTime dateWithTimeString(const QString& s);
QDateTime dateWithDateTimeString(const QString& s);

QDateTime dateFromString(const QString& s, const QString& format);
QString datestrFromDate(const QDateTime& d, const QString& format);
int64_t cTimestampFromDate(const QDateTime& d);
int64_t cTimestampFromString(const QString& s, const QString& format);
QString dateStrFromCstampTime(int64_t seconds, const QString& format);
// "yyyy-MM-dd" split in three; "2017", "1", "1" when that fails.
QStringList getDateAray(const QDateTime& d);
int getYearFormDate(const QDateTime& d);
int getMonthFormDate(const QDateTime& d);
int getDayFormDate(const QDateTime& d);
bool checkDate(const QDateTime& a, const QDateTime& b);

} // namespace DateHelpers
