/*
 * Turns date texts into calendar fields and dates into texts. toComponents picks a layout from the
 * text's length alone, then fixed-position readers check each digit and separator, so near-miss
 * texts are refused, not guessed at. A text with a zone is shifted to UTC, while one without a
 * zone keeps its fields as written. The formatting functions convert to local time first, which
 * makes the fields from currentCompent local ones.
 */
#include "shell/DateHelpers.h"
#include <QTimeZone>

namespace DateHelpers {

namespace {

// Reads n digits at pos; -1 when any is missing or not a digit.
int Digits(const QString& s, int pos, int n) {
    if (pos < 0 || pos + n > s.size()) return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        QChar c = s[pos + i];
        // Only ASCII digits pass, so signs, spaces and other scripts' digits give -1. That leaves
        // -1 free as the failure mark, because a successful read is never negative.
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

bool At(const QString& s, int pos, char16_t c) { return pos < s.size() && s[pos] == c; }

// "yyyy-MM-dd" at 0 and optionally "HH:mm:ss" at 11.
bool ReadDateTime(const QString& s, bool withTime, QDateTime* out) {
    int y = Digits(s, 0, 4), mo = Digits(s, 5, 2), d = Digits(s, 8, 2);
    // The character at index 10, between date and time, is not looked at here. The caller checks
    // it, because some layouts allow a space there and others only "T".
    if (y < 0 || mo < 0 || d < 0 || !At(s, 4, u'-') || !At(s, 7, u'-')) return false;
    int h = 0, mi = 0, se = 0;
    if (withTime) {
        h = Digits(s, 11, 2), mi = Digits(s, 14, 2), se = Digits(s, 17, 2);
        if (h < 0 || mi < 0 || se < 0 || !At(s, 13, u':') || !At(s, 16, u':')) return false;
    }
    QDate date(y, mo, d);
    QTime time(h, mi, se);
    // Digits alone do not make a date: "2017-02-30" and "24:00:00" get this far and are refused
    // here. *out is written only on success.
    if (!date.isValid() || !time.isValid()) return false;
    *out = QDateTime(date, time, Qt::UTC);
    return true;
}

// "Z", "+hhmm" or "+hh:mm" (whole text); offset in seconds.
bool ReadZone(const QString& z, int* offset) {
    if (z == u"Z") {
        *offset = 0;
        return true;
    }
    // This length test also guarantees that z[0] exists below.
    if (z.size() != 5 && z.size() != 6) return false;
    int sign = z[0] == u'+' ? 1 : z[0] == u'-' ? -1 : 0;
    if (!sign) return false;
    int h = Digits(z, 1, 2);
    // "+0530" has its minutes at index 3, "+05:30" at index 4 after the colon.
    int m = z.size() == 5 ? Digits(z, 3, 2) : (At(z, 3, u':') ? Digits(z, 4, 2) : -1);
    // "+0800" gives 8 * 3600 = 28800 and "-0530" gives -(5 * 3600 + 30 * 60) = -19800.
    if (h < 0 || m < 0 || h > 23 || m > 59) return false;
    *offset = sign * (h * 3600 + m * 60);
    return true;
}

DateComponents Fields(const QDateTime& utc) {
    QDateTime u = utc.toUTC();
    return {u.date().year(), u.date().month(), u.date().day(),
            u.time().hour(), u.time().minute(), u.time().second()};
}

// The columns are fixed: in the example the day is at 8, the time at 11, the zone at 20 and the
// year at 26. The caller has already checked that the length is 30.
std::optional<DateComponents> ParseLong(const QString& s) {
    // "EEE MMM dd HH:mm:ss Z yyyy", e.g. "Sun Mar 05 14:22:10 +0800 2017"
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (!At(s, 3, u' ') || !At(s, 7, u' ') || !At(s, 10, u' ') || !At(s, 19, u' ') || !At(s, 25, u' '))
        return std::nullopt;
    bool dayOk = false;
    // The weekday only has to be one of the known names. It is not compared with the date, so a
    // wrong weekday is still accepted.
    for (auto* d : kDays) dayOk |= s.left(3) == QLatin1String(d);
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (s.mid(4, 3) == QLatin1String(kMonths[i])) month = i + 1;
    int day = Digits(s, 8, 2), h = Digits(s, 11, 2), mi = Digits(s, 14, 2), se = Digits(s, 17, 2);
    int y = Digits(s, 26, 4);
    int off = 0;
    if (!dayOk || !month || day < 0 || h < 0 || mi < 0 || se < 0 || y < 0 || !At(s, 13, u':') ||
        !At(s, 16, u':') || !ReadZone(s.mid(20, 5), &off))
        return std::nullopt;
    QDate date(y, month, day);
    QTime time(h, mi, se);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    // The offset is subtracted to reach UTC: 14:22:10 +0800 becomes 06:22:10.
    return Fields(QDateTime(date, time, Qt::UTC).addSecs(-off));
}

} // namespace

std::optional<DateComponents> toComponents(const QString& s) {
    if (s.isNull() || s.size() > 32) return std::nullopt;
    QDateTime dt;
    switch (s.size()) {
    case 10:
        if (!ReadDateTime(s, false, &dt)) return std::nullopt;
        return Fields(dt);
    case 19:
        if (!(At(s, 10, u'T') || At(s, 10, u' ')) || !ReadDateTime(s, true, &dt)) return std::nullopt;
        return Fields(dt);
    // Nineteen characters of date and time plus the zone: "Z" makes 20, "+hhmm" 24 and "+hh:mm"
    // 25.
    case 20:
    case 24:
    case 25: {
        int off = 0;
        if (!At(s, 10, u'T') || !ReadDateTime(s, true, &dt) || !ReadZone(s.mid(19), &off))
            return std::nullopt;
        // The shift can change the day: "2017-03-05T01:00:00+0800" gives 17:00:00 on 4 March.
        return Fields(dt.addSecs(-off));
    }
    case 30:
        return ParseLong(s);
    default:
        return std::nullopt;
    }
}

QString dateString(const QDateTime& d) { return d.toLocalTime().toString(u"yyyy-MM-dd"); }
QString timeString(const QDateTime& d) { return d.toLocalTime().toString(u"HH:mm:ss"); }
QString dateTimeString(const QDateTime& d) { return d.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"); }

// The local text has 19 characters and no zone, so toComponents returns its fields unshifted. An
// invalid date formats to an empty text and gives nullopt.
std::optional<DateComponents> currentCompent(const QDateTime& d) { return toComponents(dateTimeString(d)); }

QDateTime dateWithDateString(const QString& s) { return QDateTime::fromString(s, u"yyyy-MM-dd"); }
// The format has no date part, so Qt fills in 1 January 1900. Only the time of the result is
// meaningful.
QDateTime dateWithTimeString(const QString& s) { return QDateTime::fromString(s, u"HH:mm:ss"); }
QDateTime dateWithDateTimeString(const QString& s) { return QDateTime::fromString(s, u"yyyy-MM-dd HH:mm:ss"); }

QDateTime dateFromString(const QString& s, const QString& format) { return QDateTime::fromString(s, format); }
QString datestrFromDate(const QDateTime& d, const QString& format) { return d.toLocalTime().toString(format); }

int64_t cTimestampFromDate(const QDateTime& d) {
    // An invalid date gives 0, the same value as the epoch itself, so callers cannot tell the two
    // apart.
    if (!d.isValid()) return 0;
    int64_t ms = d.toMSecsSinceEpoch();
    return ms / 1000; // truncates toward zero
}

int64_t cTimestampFromString(const QString& s, const QString& format) {
    return cTimestampFromDate(dateFromString(s, format));
}

QString dateStrFromCstampTime(int64_t seconds, const QString& format) {
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(format);
}

QStringList getDateAray(const QDateTime& d) {
    QStringList parts = d.isValid() ? dateString(d).split(u'-') : QStringList();
    // The fallback parts are not padded, whereas a real date gives two-digit months and days such
    // as "03".
    if (parts.size() < 3) return {QStringLiteral("2017"), QStringLiteral("1"), QStringLiteral("1")};
    return parts;
}

namespace {
int Part(const QDateTime& d, int i, int fallback) {
    QStringList p = getDateAray(d);
    // A negative year formats with a leading minus, which splits into four parts. The fallback is
    // used then.
    return p.size() == 3 ? p[i].toInt() : fallback;
}
} // namespace

int getYearFormDate(const QDateTime& d) { return Part(d, 0, 2017); }
int getMonthFormDate(const QDateTime& d) { return Part(d, 1, 1); }
int getDayFormDate(const QDateTime& d) { return Part(d, 2, 1); }

bool checkDate(const QDateTime& a, const QDateTime& b) {
    // Compares local calendar days, not instants. An invalid date matches nothing, not even
    // another invalid one.
    return a.isValid() && b.isValid() && a.toLocalTime().date() == b.toLocalTime().date();
}

} // namespace DateHelpers
