/*
 * Maps filter types to their stored text keys and back; of() gives high_shelf for every type other
 * than LowShelf, and parse() returns nullopt for unknown keys.
 */
#include "session/filtertypekey.h"

namespace FilterTypeKey {

QString of(FilterType filterType)
{
    return filterType == FilterType::LowShelf ? QStringLiteral("low_shelf") : QStringLiteral("high_shelf");
}

std::optional<FilterType> parse(const QString& key)
{
    if (key == QLatin1String("high_shelf"))
        return FilterType::HighShelf;
    if (key == QLatin1String("low_shelf"))
        return FilterType::LowShelf;
    return std::nullopt;
}

} // namespace FilterTypeKey
