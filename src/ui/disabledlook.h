#pragma once

#include <QString>

// The screens' fixed style sheets set a text colour of their own, which would
// make a locked control look just like a usable one: this adds a muted text
// colour for the disabled state and leaves the enabled look as it was.
class DisabledLook {
public:
    static constexpr const char* textColour = "#77779a";

    // `declarations` as a style sheet of their own (e.g. "color: white;
    // padding: 4px") plus the disabled rule. Qt reads a style sheet without
    // selectors as "* { ... }", so the enabled look is unchanged.
    static QString appliedTo(const QString& declarations);
};
