#include "session/sessionduration.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace SessionDuration {

namespace {

// Every instant (Unix seconds) at which the local clock shows `text`: one
// normally, two in the repeated autumn hour. A time skipped in spring has
// none of its own; it is then read with the offsets on either side.
QList<qint64> readings(const QString& text)
{
    // Read as UTC first: read as local time, a text in the skipped spring
    // hour would already be moved.
    const QString dateText = text.section(QLatin1Char('T'), 0, 0).section(QLatin1Char(' '), 0, 0);
    const QString timeText = text.mid(dateText.size() + 1);
    const QDateTime wallClock(QDate::fromString(dateText, Qt::ISODate),
                              QTime::fromString(timeText, Qt::ISODateWithMs), Qt::UTC);
    if (!wallClock.isValid())
        return {};
    // Looked up once: building the system zone reads the zone database, and
    // the statistics read thousands of times.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    // Whole seconds as SQLite's strftime('%s') gave them: milliseconds dropped.
    const qint64 asIfUtc = wallClock.toSecsSinceEpoch();
    const qint64 day = 24 * 3600;
    QList<qint64> offsets;
    for (qint64 shift : {-day, day}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(asIfUtc + shift, Qt::UTC));
        if (!offsets.contains(offset))
            offsets.append(offset);
    }
    QList<qint64> instants;
    for (qint64 offset : offsets) {
        const qint64 instant = asIfUtc - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) == offset)
            instants.append(instant);
    }
    if (instants.isEmpty()) {
        for (qint64 offset : offsets)
            instants.append(asIfUtc - offset);
    }
    return instants;
}

} // namespace

int seconds(const QString& startTime, const QString& endTime)
{
    if (startTime.isEmpty() || endTime.isEmpty())
        return 0;
    qint64 best = -1;
    for (qint64 start : readings(startTime)) {
        for (qint64 end : readings(endTime)) {
            const qint64 duration = end - start;
            if (duration >= 0 && (best < 0 || duration < best))
                best = duration;
        }
    }
    return best < 0 ? 0 : int(std::min<qint64>(best, std::numeric_limits<int>::max()));
}

} // namespace SessionDuration
