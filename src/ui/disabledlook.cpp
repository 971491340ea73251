/*
 * Wraps declarations in a universal rule plus a disabled-text-colour rule.
 */
#include "ui/disabledlook.h"

QString DisabledLook::appliedTo(const QString& declarations)
{
    return QStringLiteral("* { %1 } *:disabled { color: %2; }").arg(declarations, QLatin1String(textColour));
}
