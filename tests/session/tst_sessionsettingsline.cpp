/*
 * Tests SessionSettingsLine::describe by comparing its output for several optional SessionSettings
 * values with exact expected strings. The rows start from one filled-in set of settings and change
 * the filter, gain, hash and count of unheard answers. An empty optional must give the fixed
 * not-recorded text.
 */
#include "session/sessionsettingsline.h"

#include <QtTest>

// Registering the optional type with Qt's meta-type system lets it serve as a QTest data column.
Q_DECLARE_METATYPE(std::optional<SessionSettings>)

class TestSessionSettingsLine : public QObject {
    Q_OBJECT
private slots:
    void describes_data();
    void describes();
};

namespace {

SessionSettings drums()
{
    SessionSettings settings;
    settings.filterType = FilterType::HighShelf;
    settings.gainDb = 6;
    settings.frequencyHz = 8000;
    settings.volumePercent = 50;
    settings.serverSampleRate = 48000;
    settings.fileName = "drums.wav";
    // Only the first eight characters of this hash appear in the expected lines, followed by an
    // ellipsis.
    settings.fileSha256 = "3f9a1c0e5b7d2a4f6e8c0b1d3f5a7c9e2b4d6f8a0c1e3b5d7f9a2c4e6b8d0f1a";
    return settings;
}

} // namespace

void TestSessionSettingsLine::describes_data()
{
    QTest::addColumn<std::optional<SessionSettings>>("settings");
    QTest::addColumn<QString>("line");

    QTest::newRow("not recorded") << std::optional<SessionSettings>() << "Settings not recorded";
    QTest::newRow("high shelf")
        << std::optional<SessionSettings>(drums())
        << QString::fromUtf8("High shelf +6 dB at 8000 Hz · drums.wav (SHA-256 3f9a1c0e…) · 48000 Hz · volume 50 %");
    SessionSettings cut = drums();
    cut.filterType = FilterType::LowShelf;
    // A negative gain keeps its minus sign and its fraction, while the positive 6 above is shown
    // as +6.
    cut.gainDb = -2.5;
    cut.frequencyHz = 120;
    // A count of one uses the singular "answer"; the count of 3 below uses the plural.
    cut.unheardAnswers = 1;
    QTest::newRow("low shelf cut with an unheard answer")
        << std::optional<SessionSettings>(cut)
        << QString::fromUtf8("Low shelf -2.5 dB at 120 Hz · drums.wav (SHA-256 3f9a1c0e…) · 48000 Hz · volume 50 % · "
                             "1 answer before any play");
    SessionSettings unread = drums();
    // A zero gain is expected with no sign.
    unread.gainDb = 0;
    // With an empty hash, the whole parenthesised hash part is left out of the line.
    unread.fileSha256.clear();
    unread.unheardAnswers = 3;
    QTest::newRow("file not hashed, several unheard")
        << std::optional<SessionSettings>(unread)
        << QString::fromUtf8("High shelf 0 dB at 8000 Hz · drums.wav · 48000 Hz · volume 50 % · 3 answers before any play");
}

void TestSessionSettingsLine::describes()
{
    QFETCH(std::optional<SessionSettings>, settings);
    QFETCH(QString, line);
    QCOMPARE(SessionSettingsLine::describe(settings), line);
}

QTEST_GUILESS_MAIN(TestSessionSettingsLine)
#include "tst_sessionsettingsline.moc"
