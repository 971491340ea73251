#include "ui/positiontext.h"

namespace PositionText {
QString format(std::size_t frame, int sampleRate)
{
    if (sampleRate <= 0)
        return QStringLiteral("--:--.-");
    // Tenths, truncated: the label never runs ahead of what was heard.
    const unsigned long long tenths = (unsigned long long)frame * 10ULL / (unsigned long long)sampleRate;
    const unsigned long long minutes = tenths / 600;
    const unsigned long long secondTenths = tenths % 600;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secondTenths / 10, 2, 10, QLatin1Char('0'))
        .arg(secondTenths % 10);
}
} // namespace PositionText
