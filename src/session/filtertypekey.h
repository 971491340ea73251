#pragma once

#include "dsp/filtertype.h"

#include <QString>

#include <optional>

// The text that stands for a filter type in stored settings and exports.
namespace FilterTypeKey {
QString of(FilterType filterType);
std::optional<FilterType> parse(const QString& key);
}
