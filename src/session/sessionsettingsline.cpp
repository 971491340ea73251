/*
 * Builds the one-line summary of recorded settings. Filter, signed gain, frequency and volume are
 * always shown. The file, its shortened hash, the server rate and any answers given before a play
 * are added only when set, each after a middle-dot separator.
 */
#include "session/sessionsettingsline.h"

namespace SessionSettingsLine {

namespace {

const int shownHashDigits = 8;

QString signedGain(double gainDb)
{
    const QString magnitude = QString::number(gainDb, 'g', 6);
    // Only positive gains get a plus: negatives already carry their minus, and 0 stays unsigned.
    // With 'g' and 6 digits, 6.0 prints as "6".
    return gainDb > 0.0 ? QLatin1Char('+') + magnitude : magnitude;
}

} // namespace

QString describe(const std::optional<SessionSettings>& settings)
{
    // A session stored without settings gets a fixed text instead of a line.
    if (!settings)
        return QStringLiteral("Settings not recorded");
    const QString separator = QStringLiteral(" \u00b7 ");
    const QString filter = settings->filterType == FilterType::LowShelf ? QStringLiteral("Low shelf")
                                                                         : QStringLiteral("High shelf");
    QString line = QStringLiteral("%1 %2 dB at %3 Hz")
                       .arg(filter, signedGain(settings->gainDb))
                       .arg(settings->frequencyHz);
    QString file = settings->fileName;
    if (!settings->fileSha256.isEmpty())
        file += QStringLiteral(" (SHA-256 %1\u2026)").arg(settings->fileSha256.left(shownHashDigits));
    // With neither a name nor a hash the file item and its separator are left out entirely.
    if (!file.isEmpty())
        line += separator + file;
    if (settings->serverSampleRate > 0)
        line += separator + QStringLiteral("%1 Hz").arg(settings->serverSampleRate);
    line += separator + QStringLiteral("volume %1 %").arg(settings->volumePercent);
    // One answer takes the singular wording; zero adds nothing.
    if (settings->unheardAnswers == 1)
        line += separator + QStringLiteral("1 answer before any play");
    else if (settings->unheardAnswers > 1)
        line += separator + QStringLiteral("%1 answers before any play").arg(settings->unheardAnswers);
    return line;
}

} // namespace SessionSettingsLine
