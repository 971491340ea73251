#include "session/localutcoffsets.h"

#include <QDateTime>

#include <algorithm>

namespace {

QDateTime utcAt(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

const LocalUtcOffsets& LocalUtcOffsets::system()
{
    static const LocalUtcOffsets offsets(QTimeZone::systemTimeZone());
    return offsets;
}

LocalUtcOffsets::LocalUtcOffsets(const QTimeZone& zone)
    : zone(zone)
    , tableStart(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch())
    , tableEnd(QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch())
    , offsetAtStart(zone.offsetFromUtc(utcAt(tableStart)))
{
    // One at a time: Qt's list of transitions ends with the zone file's
    // explicit entries (2037), its next transition goes on by the zone's rule.
    // It does so only from after the last explicit entry, not from it: hence
    // the second.
    const QDateTime end = utcAt(tableEnd);
    for (QTimeZone::OffsetData next = zone.nextTransition(utcAt(tableStart)); next.atUtc.isValid() && next.atUtc < end;
         next = zone.nextTransition(next.atUtc.addSecs(1)))
        transitions.emplace_back(next.atUtc.toSecsSinceEpoch(), next.offsetFromUtc);
}

int LocalUtcOffsets::at(qint64 utcSeconds) const
{
    if (utcSeconds < tableStart || utcSeconds >= tableEnd)
        return zone.offsetFromUtc(utcAt(utcSeconds));
    // The last transition at or before the instant.
    const auto after = std::upper_bound(transitions.cbegin(), transitions.cend(), utcSeconds,
                                        [](qint64 instant, const std::pair<qint64, int>& transition) {
                                            return instant < transition.first;
                                        });
    return after == transitions.cbegin() ? offsetAtStart : std::prev(after)->second;
}
