#pragma once

#include "chunkbuilder.h"

#include <QMetaType>
#include <QString>

#include <cstring>
#include <vector>

// Column types for data-driven audio tests.
using Channels = std::vector<std::vector<float>>;
Q_DECLARE_METATYPE(ByteVector)
Q_DECLARE_METATYPE(Channels)

// Empty when both hold the same samples bit for bit; otherwise the first
// difference, for a test's failure message.
inline QString channelDifference(const Channels& actual, const Channels& expected)
{
    if (actual.size() != expected.size())
        return QString("%1 channels, expected %2").arg(actual.size()).arg(expected.size());
    for (size_t k = 0; k < actual.size(); ++k) {
        if (actual[k].size() != expected[k].size())
            return QString("channel %1 has %2 samples, expected %3").arg(k).arg(actual[k].size()).arg(expected[k].size());
        for (size_t i = 0; i < actual[k].size(); ++i) {
            if (std::memcmp(&actual[k][i], &expected[k][i], sizeof(float)) != 0)
                return QString("channel %1 sample %2 is %3, expected %4")
                    .arg(k).arg(i).arg(double(actual[k][i]), 0, 'g', 9).arg(double(expected[k][i]), 0, 'g', 9);
        }
    }
    return {};
}
