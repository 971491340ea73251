#pragma once

#include <QTimeZone>

#include <utility>
#include <vector>

// The local time zone's offset from UTC at any instant, from a table of the
// zone's transitions between 1970 and 2100 made once. Each QTimeZone lookup
// costs microseconds and the statistics make tens of thousands of them;
// instants outside the table are looked up in the zone itself.
class LocalUtcOffsets {
public:
    // The system time zone's, built at the first call.
    static const LocalUtcOffsets& system();

    explicit LocalUtcOffsets(const QTimeZone& zone);
    // Seconds east of UTC at `utcSeconds` since the epoch.
    int at(qint64 utcSeconds) const;

private:
    QTimeZone zone;
    qint64 tableStart;
    qint64 tableEnd;
    int offsetAtStart;
    // Instant of each transition and the offset from then on, in order.
    std::vector<std::pair<qint64, int>> transitions;
};
