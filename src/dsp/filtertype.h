#pragma once

#include <QMetaType>

// Which shelf the filter makes.
enum class FilterType : int {
    HighShelf = 0, // "High Shelf Filter"
    LowShelf = 1,  // "Low Shelf Filter"
};
Q_DECLARE_METATYPE(FilterType)
