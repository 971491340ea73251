#pragma once

#include "db/sessiontrial.h"

#include <QList>
#include <QMap>
#include <QString>

// The confusion matrix of a session from its trials: for each actual X ("A"
// or "B") how often each answer ("A" or "B") was given. All four cells are
// there, 0 where nothing fell; an answer text other than the two labels
// counts in no cell.
namespace ConfusionCounts {
QMap<QString, QMap<QString, int>> ofTrials(const QList<SessionTrial>& trials);
}
