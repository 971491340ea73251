#include "session/sessionduration.h"

#include "session/localutcoffsets.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace SessionDuration {

namespace {

// At most two instants, one per offset: a repeated autumn hour gives two.
struct Readings {
    qint64 instants[2] = {0, 0};
    int count = 0;
};

// The decimal number of `digits` digits at `at`; -1 when they are not all digits.
int number(const QString& text, int at, int digits)
{
    int value = 0;
    for (int i = at; i < at + digits; ++i) {
        const QChar digit = text.at(i);
        if (!digit.isDigit())
            return -1;
        value = value * 10 + digit.digitValue();
    }
    return value;
}

// The stored form, "yyyy-MM-ddTHH:mm:ss.zzz" (or with a space for the T,
// or without milliseconds), read directly: Qt's readers take microseconds.
QDateTime readStoredForm(const QString& text)
{
    if ((text.size() != 19 && text.size() != 23) || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || (text.at(10) != QLatin1Char('T') && text.at(10) != QLatin1Char(' ')) || text.at(13) != QLatin1Char(':')
        || text.at(16) != QLatin1Char(':') || (text.size() == 23 && text.at(19) != QLatin1Char('.')))
        return QDateTime();
    const QDate date(number(text, 0, 4), number(text, 5, 2), number(text, 8, 2));
    const QTime time(number(text, 11, 2), number(text, 14, 2), number(text, 17, 2),
                     text.size() == 23 ? number(text, 20, 3) : 0);
    // Anything odd is left to Qt's readers, as it always was.
    return date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
}

// The text's wall-clock time as if it were UTC. Read as local time, a text
// in the skipped spring hour would already be moved.
QDateTime readAsUtc(const QString& text)
{
    const QDateTime stored = readStoredForm(text);
    if (stored.isValid())
        return stored;
    const QString dateText = text.section(QLatin1Char('T'), 0, 0).section(QLatin1Char(' '), 0, 0);
    const QString timeText = text.mid(dateText.size() + 1);
    return QDateTime(QDate::fromString(dateText, Qt::ISODate), QTime::fromString(timeText, Qt::ISODateWithMs),
                     Qt::UTC);
}

// Every instant (Unix seconds) at which the local clock shows `text`: one
// normally, two in the repeated autumn hour. A time skipped in spring has
// none of its own; it is then read with the offsets on either side.
Readings readings(const QString& text)
{
    const QDateTime wallClock = readAsUtc(text);
    if (!wallClock.isValid())
        return {};
    const LocalUtcOffsets& zone = LocalUtcOffsets::system();
    // Whole seconds as SQLite's strftime('%s') gave them: milliseconds dropped.
    const qint64 asIfUtc = wallClock.toSecsSinceEpoch();
    const qint64 day = 24 * 3600;
    const int offsets[2] = {zone.at(asIfUtc - day), zone.at(asIfUtc + day)};
    const int offsetCount = offsets[0] == offsets[1] ? 1 : 2;
    Readings found;
    for (int i = 0; i < offsetCount; ++i) {
        const qint64 instant = asIfUtc - offsets[i];
        if (zone.at(instant) == offsets[i])
            found.instants[found.count++] = instant;
    }
    if (found.count == 0) {
        for (int i = 0; i < offsetCount; ++i)
            found.instants[found.count++] = asIfUtc - offsets[i];
    }
    return found;
}

} // namespace

int seconds(const QString& startTime, const QString& endTime)
{
    if (startTime.isEmpty() || endTime.isEmpty())
        return 0;
    const Readings starts = readings(startTime);
    const Readings ends = readings(endTime);
    qint64 best = -1;
    for (int s = 0; s < starts.count; ++s) {
        for (int e = 0; e < ends.count; ++e) {
            const qint64 duration = ends.instants[e] - starts.instants[s];
            if (duration >= 0 && (best < 0 || duration < best))
                best = duration;
        }
    }
    return best < 0 ? 0 : int(std::min<qint64>(best, std::numeric_limits<int>::max()));
}

} // namespace SessionDuration
