// The training screen without a running engine: how it is built, how its
// controls drive the graph and the relay signals, importing, clearing, the
// file selection, and a start that fails because no server is reachable.
#include "trainingscreendriver.h"

#include "db/audiofilelist.h"
#include "db/databasemanager.h"
#include "dsp/loudnesscomparison.h"
#include "testsignals.h"
#include "testwav.h"
#include "ui/training/customcombobox.h"
#include "ui/training/eqgraph.h"
#include "ui/training/filelistwidget.h"
#include "ui/training/trainingwindow.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLogValueAxis>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {
// Frequency at which a monotonic curve first reaches the gain, interpolated
// on the log axis between neighbouring points; -1 if it never does.
double frequencyAtGain(const QList<QPointF>& curve, double gain)
{
    for (int i = 1; i < curve.size(); ++i) {
        const double g0 = curve[i - 1].y(), g1 = curve[i].y();
        if ((g0 - gain) * (g1 - gain) <= 0 && g0 != g1) {
            const double t = (gain - g0) / (g1 - g0);
            const double l0 = std::log(curve[i - 1].x()), l1 = std::log(curve[i].x());
            return std::exp(l0 + t * (l1 - l0));
        }
    }
    return -1.0;
}

// A short stereo WAV in the working directory; returns its full path.
QString writeWav(const QString& name)
{
    // Both channels are constant, at opposite signs. On a failed write the empty path goes back to
    // the caller.
    const std::vector<float> left(441, 0.25f), right(441, -0.25f);
    if (!TestWav::write(name, std::vector<std::vector<float>>{left, right}))
        return {};
    return QFileInfo(name).absoluteFilePath();
}

// Writes arbitrary bytes under an audio-looking name, so a file exists that the loader cannot
// decode. Returns an empty string if the file cannot be opened for writing.
QString writeBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return QFileInfo(file).absoluteFilePath();
}

// Records the relay signals in the order they arrive.
QStringList* recordRelay(TrainingWindow* screen, QObject* context)
{
    // The list is allocated here and handed to the caller, who owns it; watchRelay wraps it at
    // once. Both connections use the context object as receiver, so deleting the context removes
    // them.
    auto* log = new QStringList;
    QObject::connect(screen, &TrainingWindow::didChangeAudioFilter, context,
                     [log](FilterType filter) { *log << QString("filter %1").arg(int(filter)); });
    QObject::connect(screen, &TrainingWindow::didChangeSliderValue, context, [log](int gain, int frequency) {
        *log << QString("sliders %1 %2").arg(gain).arg(frequency);
    });
    return log;
}
}

class TestTrainingWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TrainingScreenDriver> ui;
    // Receiver for the relay connections; its lifetime bounds theirs, and each watchRelay call
    // replaces it, dropping the connections made by the previous one.
    std::unique_ptr<QObject> relayContext;

    // Call this before the step whose signals should be recorded; anything the screen emitted
    // earlier is not in the returned log.
    std::unique_ptr<QStringList> watchRelay()
    {
        relayContext = std::make_unique<QObject>();
        return std::unique_ptr<QStringList>(recordRelay(ui->screen.get(), relayContext.get()));
    }

private slots:
    void initTestCase()
    {
        // The start-failure test must find no server at all.
        qputenv("JACK_DEFAULT_SERVER",
                QByteArray("abxtest-absent-") + QByteArray::number(QCoreApplication::applicationPid()));
    }

    // A fresh driver per test, so no screen, page or database state carries over from one test to
    // the next.
    void init() { ui = std::make_unique<TrainingScreenDriver>(); }

    void cleanup()
    {
        // The context goes first, so the relay connections are removed before the screen is
        // destroyed and nothing it emits on the way out reaches the lambdas.
        relayContext.reset();
        ui.reset();
    }

    void buildingAnnouncesTheInitialFilter()
    {
        // The relay is watched before build, because the announcement happens during building.
        auto relay = watchRelay();
        QVERIFY(ui->build());
        // The pair matches the start state: filter index 0 is the high shelf, and 12 and 10000 are
        // the gain and frequency sliders' start values checked further down.
        QCOMPARE(*relay, (QStringList{"filter 0", "sliders 12 10000"}));
    }

    void startsOnTheTrainingPageWithDefaultSettings()
    {
        QVERIFY(ui->build());
        QCOMPARE(ui->pages()->count(), 2);
        // Index 1 is the training page and index 0 the landing page, which showLandingWidget
        // brings up in the next test.
        QCOMPARE(ui->pages()->currentIndex(), 1);

        QCOMPARE(ui->sourceCombo()->count(), 2);
        QCOMPARE(ui->sourceCombo()->itemText(0), "Local audio files");
        QCOMPARE(ui->sourceCombo()->itemText(1), "Microphone/JACK");
        QCOMPARE(ui->sourceCombo()->currentIndex(), 0);
        QCOMPARE(ui->filterCombo()->count(), 2);
        QCOMPARE(ui->filterCombo()->itemText(0), "High Shelf Filter");
        QCOMPARE(ui->filterCombo()->itemText(1), "Low Shelf Filter");
        QCOMPARE(ui->filterCombo()->currentIndex(), 0);
        // Both combos carry the same size and the same style, which keeps the white text and gives
        // a dimmed colour when disabled.
        for (QComboBox* combo : {static_cast<QComboBox*>(ui->sourceCombo()), static_cast<QComboBox*>(ui->filterCombo())}) {
            QCOMPARE(combo->size(), QSize(250, 30));
            QCOMPARE(combo->styleSheet(), "* { color: #FFFFFF; padding: 4px } *:disabled { color: #77779a; }");
            QVERIFY(combo->isEnabled());
        }
        // The labels are buddies of the combos, so a label's shortcut moves focus to its combo.
        QCOMPARE(ui->label("Select Source")->buddy(), ui->sourceCombo());
        QCOMPARE(ui->label("Select Filter")->buddy(), ui->filterCombo());
        QCOMPARE(ui->label("Select Source")->styleSheet(), "color: white;");
        QCOMPARE(ui->label("Select Source")->height(), 20);

        QVERIFY(ui->labelStartingWith("Status: "));
        QCOMPARE(ui->labelStartingWith("Status: ")->styleSheet(), "color: white; font-size: 12pt");
        QCOMPARE(ui->label("CPU Load: N/A")->styleSheet(), "color: white; font-size: 12pt");
        for (const char* text : {"Start Training", "Play Reference", "Play Modified"})
            QCOMPARE(ui->button(text)->styleSheet(), "* { color: #FFFFFF; padding: 4px } *:disabled { color: #77779a; }");
        for (const char* text : {"Control Panel", "Filter Parameters"}) {
            QCOMPARE(ui->label(text)->styleSheet(), "color: white; font-size: 12pt; font-weight: bold");
            QVERIFY(ui->label(text)->font().underline());
        }

        // The file column is visible because the source combo starts on local files.
        QCOMPARE(ui->page->findChild<EQGraph*>()->size(), QSize(850, 400));
        QVERIFY(ui->fileColumn()->isVisible());
        QVERIFY(ui->listedFiles().isEmpty());
    }

    void landingPageOffersBothSources()
    {
        QVERIFY(ui->build());
        ui->screen->showLandingWidget();
        QCOMPARE(ui->pages()->currentIndex(), 0);
        QVERIFY(ui->label("Select audio source for training"));
        QCOMPARE(ui->label("Select audio source for training")->styleSheet(), "color: white; font-size: 20pt");
        const QString style = "color:white; font-size: 14pt; font-weight: semi-bold; padding: 16px; "
                              "border: 0.5px solid #67676A; border-radius: 8px; ";
        QCOMPARE(ui->button("Import Audio File From Computer (WAV)")->styleSheet(), style);
        QCOMPARE(ui->button("Microphone/JACK Compatible Input")->styleSheet(), style);
    }

    void liveInputButtonOpensTrainingWithLiveInput()
    {
        QVERIFY(ui->build());
        ui->screen->showLandingWidget();
        // This one button changes the page and also switches the source to live input, which hides
        // the file column.
        QTest::mouseClick(ui->button("Microphone/JACK Compatible Input"), Qt::LeftButton);
        QCOMPARE(ui->pages()->currentIndex(), 1);
        QCOMPARE(ui->sourceCombo()->currentIndex(), 1);
        QVERIFY(!ui->fileColumn()->isVisible());
    }

    void slidersHaveTheirRangesAndStartValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("tickInterval");
        QTest::addColumn<int>("value");
        // Volume has no ticks and is not a filter parameter; gain and frequency start at the
        // values the relay announces.
        QTest::newRow("volume") << 0 << "Volume" << 0 << 100 << 0 << 50;
        QTest::newRow("gain") << 1 << "Gain (dB)" << -20 << 20 << 2 << 12;
        QTest::newRow("frequency") << 2 << "Frequency (Hz)" << 20 << 20000 << 1000 << 10000;
    }

    void slidersHaveTheirRangesAndStartValues()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, tickInterval);
        QFETCH(int, value);
        QVERIFY(ui->build());
        QSlider* slider = ui->slider(index);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
        QCOMPARE(slider->minimum(), minimum);
        QCOMPARE(slider->maximum(), maximum);
        QCOMPARE(slider->tickInterval(), tickInterval);
        QCOMPARE(slider->value(), value);
        QCOMPARE(slider->width(), 250);

        QLabel* nameLabel = ui->label(name);
        QVERIFY(nameLabel);
        QCOMPARE(nameLabel->height(), 20);
        QLabel* valueLabel = nullptr;
        // The value label is found by its text and by sharing the name label's y, which is what
        // puts it on the same row.
        for (QLabel* candidate : ui->page->findChildren<QLabel*>())
            if (candidate->text() == QString::number(value) && candidate->y() == nameLabel->y())
                valueLabel = candidate;
        QVERIFY2(valueLabel, "the value stands in the name's row");
        QVERIFY(valueLabel->alignment() & Qt::AlignRight);
        QCOMPARE(valueLabel->height(), 20);
        // Name on the left, value right-aligned after it, slider on the row below.
        QVERIFY(valueLabel->x() > nameLabel->x());
        QVERIFY(slider->y() > nameLabel->y());
    }

    void firstGraphIsAHighShelfPassingSixDbAtTheSliderFrequency()
    {
        QVERIFY(ui->build());
        const QList<QPointF> curve = ui->plottedCurve();
        // A +12 dB high shelf stays near 0 dB at the low end, reaches about 12 dB at the top, and
        // crosses 6 dB, half the gain, within 10 Hz of the 10000 Hz slider frequency.
        QCOMPARE(curve.size(), 1000);
        QCOMPARE(curve.first().x(), 20.0);
        QVERIFY(qAbs(curve.last().x() - 22050.0) < 1e-6);
        QVERIFY2(qAbs(curve.first().y()) < 0.1, qPrintable(QString::number(curve.first().y())));
        QVERIFY2(qAbs(curve.last().y() - 12.0) < 0.1, qPrintable(QString::number(curve.last().y())));
        const double halfGain = frequencyAtGain(curve, 6.0);
        QVERIFY2(qAbs(halfGain - 10000.0) < 10.0, qPrintable(QString::number(halfGain)));

        QChart* chart = ui->page->findChild<EQGraph*>()->findChild<QChartView*>()->chart();
        QCOMPARE(chart->title(), "EQ Graph");
        auto* gainAxis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
        QVERIFY(gainAxis);
        QCOMPARE(gainAxis->min(), -20.0);
        QCOMPARE(gainAxis->max(), 20.0);
        QCOMPARE(gainAxis->titleText(), "Gain(dB)");
        // Frequency is on a log axis, which is why frequencyAtGain interpolates in log space.
        auto* frequencyAxis = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).value(0));
        QVERIFY(frequencyAxis);
        QCOMPARE(frequencyAxis->titleText(), "Normalized Frequency(Hz)");
    }

    void choosingAFilterAnnouncesItThenTheSlidersAndRedraws()
    {
        QVERIFY(ui->build());
        // Watching starts after build, so the build-time announcement is not in the log.
        auto relay = watchRelay();

        // A new filter is announced before the slider values, and the combo does not keep keyboard
        // focus afterwards.
        QVERIFY(TrainingScreenDriver::choose(ui->filterCombo(), 1));
        QCOMPARE(*relay, (QStringList{"filter 1", "sliders 12 10000"}));
        QVERIFY(!ui->filterCombo()->hasFocus());
        QList<QPointF> curve = ui->plottedCurve();
        // The low shelf mirrors the high shelf, with the full 12 dB at the bottom and about 0 dB
        // at the top, and it still passes 6 dB at 10000 Hz.
        QVERIFY(qAbs(curve.first().y() - 12.0) < 0.1);
        QVERIFY(qAbs(curve.last().y()) < 0.1);
        QVERIFY(qAbs(frequencyAtGain(curve, 6.0) - 10000.0) < 10.0);

        relay->clear();
        QVERIFY(TrainingScreenDriver::choose(ui->filterCombo(), 0));
        QCOMPARE(*relay, (QStringList{"filter 0", "sliders 12 10000"}));
        QVERIFY(qAbs(ui->plottedCurve().last().y() - 12.0) < 0.1);
    }

    void filterSlotKeepsTheComboInStep()
    {
        QVERIFY(ui->build());
        auto relay = watchRelay();
        // Calling the slot directly has the same effect as picking from the combo: the same two
        // signals, the combo index moves to match, and the graph is redrawn.
        ui->screen->didSelectAudioFilter(FilterType::LowShelf);
        QCOMPARE(*relay, (QStringList{"filter 1", "sliders 12 10000"}));
        QCOMPARE(ui->filterCombo()->currentIndex(), 1);
        QVERIFY(qAbs(ui->plottedCurve().first().y() - 12.0) < 0.1);
    }

    void draggingChangesOnlyTheLabelReleasingApplies_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<double>("topGain");
        // Gain to 6 lowers the top of the curve to 6; frequency to 2000 moves the shelf but keeps
        // the top at 12; volume sends nothing and leaves the curve alone.
        QTest::newRow("gain") << 1 << 6 << "sliders 6 10000" << 6.0;
        QTest::newRow("frequency") << 2 << 2000 << "sliders 12 2000" << 12.0;
        QTest::newRow("volume") << 0 << 80 << QString() << 12.0;
    }

    void draggingChangesOnlyTheLabelReleasingApplies()
    {
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(QString, expected);
        QFETCH(double, topGain);
        QVERIFY(ui->build());
        auto relay = watchRelay();
        const QList<QPointF> before = ui->plottedCurve();

        QSlider* slider = ui->slider(index);
        // While the slider is held down, a new value updates only its value label: no relay signal
        // and an unchanged curve.
        slider->setSliderDown(true);
        slider->setValue(value);
        QVERIFY(ui->label(QString::number(value)));
        QVERIFY(relay->isEmpty());
        QCOMPARE(ui->plottedCurve(), before);

        // The release is what applies the value, sending the one slider pair listed in the data
        // row.
        slider->setSliderDown(false);
        QCOMPARE(*relay, expected.isEmpty() ? QStringList() : QStringList{expected});
        QVERIFY(qAbs(ui->plottedCurve().last().y() - topGain) < 0.1);
        // Only the frequency row needs this check, because its top gain stays at 12 even though
        // the curve moves.
        if (index == 2)
            QVERIFY(ui->plottedCurve() != before);
    }

    // A change without a drag (keyboard, click on the groove) has no release
    // and must reach the filter all the same, or the graph and the engine
    // would differ from what the slider shows.
    void keyboardChangeAppliesAtOnce()
    {
        QVERIFY(ui->build());
        auto relay = watchRelay();
        ui->slider(1)->setFocus();
        // One arrow press steps the gain by one, from 12 to 13, with no press or release in
        // between, and still reaches the relay and the graph.
        QTest::keyClick(ui->slider(1), Qt::Key_Right);
        QCOMPARE(ui->slider(1)->value(), 13);
        QCOMPARE(*relay, QStringList{"sliders 13 10000"});
        QVERIFY(qAbs(ui->plottedCurve().last().y() - 13.0) < 0.1);
    }

    void choosingLiveInputHidesTheFileList()
    {
        QVERIFY(ui->build());
        // Switching the source to live input hides the file column, and switching back shows it
        // again.
        QVERIFY(TrainingScreenDriver::choose(ui->sourceCombo(), 1));
        QVERIFY(!ui->fileColumn()->isVisible());
        QVERIFY(TrainingScreenDriver::choose(ui->sourceCombo(), 0));
        QVERIFY(ui->fileColumn()->isVisible());
    }

    void statusShowsTheWorkerReady()
    {
        // Builds through createWidget directly rather than build, and hands the new widget to the
        // driver's page.
        ui->page.reset(ui->screen->createWidget());
        QVERIFY(ui->label("Status: Ready"));
    }

    void emptyDatabaseLeavesTheListEmpty()
    {
        // The spy exists before build and attach, so any file announcement at all would be
        // counted.
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        QVERIFY(ui->build());
        ui->attachDatabase();
        QVERIFY(ui->listedFiles().isEmpty());
        QCOMPARE(files.count(), 0);
    }

    void startupSelectsAndLoadsTheFirstStoredFile()
    {
        const QString first = writeWav("first.wav");
        const QString second = writeWav("second.wav");
        QVERIFY(AudioFileList(*ui->database).insert(first, "first.wav"));
        QVERIFY(AudioFileList(*ui->database).insert(second, "second.wav"));
        QVERIFY(ui->build());
        // The spy starts after build but before attach, so it catches the load that attaching the
        // database sets off.
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        ui->attachDatabase();
        QCOMPARE(ui->listedFiles(), (QStringList{"first.wav", "second.wav"}));
        // Loading runs asynchronously, so the test waits for the signal; the file loaded is the
        // first one stored.
        QTRY_COMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), first);
    }

    void importingAddsNewFilesAndSkipsKnownOnes()
    {
        const QString known = writeWav("known.wav");
        const QString newA = writeWav("new-a.wav");
        const QString newB = writeWav("new-b.wav");
        QVERIFY(AudioFileList(*ui->database).insert(known, "known.wav"));
        QVERIFY(ui->build());
        ui->attachDatabase();
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);

        // Of the three chosen paths, known.wav is already stored; the test expects it to be
        // skipped and the two new ones appended after it in the order chosen.
        ui->dialogAnswer = {newA, known, newB};
        QTest::mouseClick(ui->button("Import file"), Qt::LeftButton);

        QCOMPARE(ui->dialogCalls.size(), 1);
        // The import dialog is parented to the file list widget, opens with no directory, and
        // lists the accepted audio extensions.
        QCOMPARE(ui->dialogCalls[0].parent, static_cast<QObject*>(ui->screen->findChild<FileListWidget*>()));
        QCOMPARE(ui->dialogCalls[0].caption, "Select Audio");
        QCOMPARE(ui->dialogCalls[0].directory, QString());
        QCOMPARE(ui->dialogCalls[0].filter,
                 "Audio Files (*.wav *.wave *.aif *.aiff *.aifc *.flac *.ogg *.oga *.opus *.mp3)");

        const QList<AudioSample> stored = AudioFileList(*ui->database).all();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].path, newA);
        QCOMPARE(stored[1].fileName, "new-a.wav");
        QCOMPARE(stored[2].path, newB);
        QCOMPARE(ui->listedFiles(), (QStringList{"known.wav", "new-a.wav", "new-b.wav"}));
        // The single file signal names the known file, not an imported one.
        QTRY_COMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), known);
        QVERIFY(ui->errors.isEmpty());
    }

    void cancelledImportChangesNothing()
    {
        QVERIFY(ui->build());
        ui->attachDatabase();
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        // With no answer set, the dialog comes back empty, like a cancel: nothing is stored,
        // loaded or reported.
        QTest::mouseClick(ui->button("Import file"), Qt::LeftButton);
        QCOMPARE(ui->dialogCalls.size(), 1);
        QVERIFY(AudioFileList(*ui->database).all().isEmpty());
        QCOMPARE(files.count(), 0);
        QVERIFY(ui->errors.isEmpty());
    }

    void importFromTheLandingPageOpensTraining()
    {
        const QString path = writeWav("landing.wav");
        QVERIFY(ui->build());
        ui->attachDatabase();
        ui->screen->showLandingWidget();
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);

        // The first click finds no answer, so the screen stays on the landing page and loads
        // nothing.
        QTest::mouseClick(ui->button("Import Audio File From Computer (WAV)"), Qt::LeftButton);
        QCOMPARE(ui->pages()->currentIndex(), 0);
        QCOMPARE(files.count(), 0);

        ui->dialogAnswer = {path};
        QTest::mouseClick(ui->button("Import Audio File From Computer (WAV)"), Qt::LeftButton);
        QCOMPARE(ui->dialogCalls.size(), 2);
        // This time the dialog is parented to the landing button rather than the file list.
        QCOMPARE(ui->dialogCalls[1].parent,
                 static_cast<QObject*>(ui->button("Import Audio File From Computer (WAV)")));
        // A successful import from the landing page moves to the training page and loads the
        // imported file.
        QCOMPARE(ui->pages()->currentIndex(), 1);
        QCOMPARE(ui->listedFiles(), QStringList{"landing.wav"});
        QTRY_COMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), path);
    }

    void selectingAnEntryLoadsItsFile()
    {
        const QString first = writeWav("one.wav");
        const QString second = writeWav("two.wav");
        QVERIFY(AudioFileList(*ui->database).insert(first, "one.wav"));
        QVERIFY(AudioFileList(*ui->database).insert(second, "two.wav"));
        QVERIFY(ui->build());
        ui->attachDatabase();
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);

        // Clicking a listed entry loads the file stored under that entry's path.
        QTest::mouseClick(ui->listedEntry("two.wav"), Qt::LeftButton);
        QTRY_COMPARE(files.count(), 1);
        QCOMPARE(files.at(0).at(0).toString(), second);
        QVERIFY(ui->errors.isEmpty());
    }

    // The line under the graph: what the shelf does to the selected file's
    // integrated loudness, measured off the GUI thread and renewed with the filter.
    void loudnessLineFollowsTheFileAndTheFilter()
    {
        // Three seconds of noise per channel, written as 32-bit float so the test measures the
        // same samples the screen reads.
        const std::size_t frames = 3 * 44100;
        const std::vector<std::vector<float>> channels{TestSignals::pinkNoise(frames, 1, -20.0),
                                                       TestSignals::pinkNoise(frames, 2, -20.0)};
        QVERIFY(TestWav::write("pink.wav", channels, 44100, TestWav::Encoding::Float32));
        const QString path = QFileInfo("pink.wav").absoluteFilePath();
        QVERIFY(AudioFileList(*ui->database).insert(path, "pink.wav"));
        QVERIFY(ui->build());
        // The label starts empty while no file is loaded.
        auto* label = ui->page->findChild<QLabel*>("loudnessLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QString());

        // The sliders are set before the database is attached, and they apply at once because no
        // drag is in progress, so the first measurement already uses +6 dB at 2000 Hz.
        ui->slider(1)->setValue(6);
        ui->slider(2)->setValue(2000);
        // Computes on the test side the text the screen should show: the same whole-file
        // comparison, with a high shelf at 2000 Hz and the given gain.
        const auto expected = [&](double gainDb) {
            return LoudnessComparison::measure(channels, 44100, 0, frames, {FilterType::HighShelf, 2000.0, gainDb})
                .text();
        };
        ui->attachDatabase();
        QTRY_COMPARE(label->text(), expected(6.0));
        QVERIFY(label->text().startsWith("Modified is +"));

        // A filter change first replaces the old figure with a pending notice, then with the new
        // measurement once it is done; a cut reads as quieter.
        ui->slider(1)->setValue(-6);
        QCOMPARE(label->text(), QString("Measuring loudness…"));
        QTRY_COMPARE(label->text(), expected(-6.0));
        QVERIFY(label->text().contains("quieter"));
    }

    // The previous file stays loaded, the list goes back to it, and the user
    // learns which file could not be read.
    void fileThatFailsToLoadIsReported_data()
    {
        // One case has a file holding bytes that are not audio; in the other the stored path no
        // longer exists.
        QTest::addColumn<bool>("exists");
        QTest::newRow("not audio") << true;
        QTest::newRow("deleted since import") << false;
    }

    void fileThatFailsToLoadIsReported()
    {
        QFETCH(bool, exists);
        const QString good = writeWav("good.wav");
        const QString bad = writeBytes("bad.wav", "RIFF, but not really");
        if (!exists)
            QFile::remove(bad);
        QVERIFY(AudioFileList(*ui->database).insert(good, "good.wav"));
        QVERIFY(AudioFileList(*ui->database).insert(bad, "bad.wav"));
        QVERIFY(ui->build());
        ui->attachDatabase();
        // Waiting for the good file to finish loading keeps its own signal out of the spy created
        // next.
        QTRY_COMPARE(ui->screen->currentAudioFilePath(), good);
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        auto* list = ui->screen->findChild<FileListWidget*>();

        QTest::mouseClick(ui->listedEntry("bad.wav"), Qt::LeftButton);
        // Files load off the GUI thread; the reason follows the file name.
        QTRY_COMPARE(ui->errors.size(), 1);
        QVERIFY2(ui->errors[0].startsWith("Could not load the audio file " + bad + "\n"), qPrintable(ui->errors[0]));
        // No file signal is sent for the failed load, and the selection goes back to the good
        // file.
        QCOMPARE(files.count(), 0);
        QCOMPARE(list->getSelectedFilePath(), good);
        // Only the selected entry has the green background; the failed entry goes back to the
        // plain style.
        QCOMPARE(ui->listedEntry("good.wav")->styleSheet(), "color: white; background-color: green; padding: 4px");
        QCOMPARE(ui->listedEntry("bad.wav")->styleSheet(), "color: white; padding: 4px");
    }

    void firstStoredFileUnreadableLeavesNothingSelected()
    {
        // The only stored file is unreadable, so there is no earlier file for the selection to
        // return to.
        const QString bad = writeBytes("broken.wav", "nothing");
        QVERIFY(AudioFileList(*ui->database).insert(bad, "broken.wav"));
        QVERIFY(ui->build());
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        ui->attachDatabase();
        // Files load off the GUI thread; the reason follows the file name.
        QTRY_COMPARE(ui->errors.size(), 1);
        QVERIFY2(ui->errors[0].startsWith("Could not load the audio file " + bad + "\n"), qPrintable(ui->errors[0]));
        QCOMPARE(files.count(), 0);
        // The selection stays empty rather than pointing at the broken file.
        QCOMPARE(ui->screen->findChild<FileListWidget*>()->getSelectedFilePath(), QString());
    }

    void clearingEmptiesTheListAndTheTable()
    {
        const QString path = writeWav("gone.wav");
        QVERIFY(AudioFileList(*ui->database).insert(path, "gone.wav"));
        QVERIFY(ui->build());
        ui->attachDatabase();
        QTest::mouseClick(ui->button("Clear files"), Qt::LeftButton);
        // Lets pending events run before the list and the table are checked.
        QTest::qWait(0);
        QVERIFY(ui->listedFiles().isEmpty());
        QVERIFY(AudioFileList(*ui->database).all().isEmpty());
        QVERIFY(ui->errors.isEmpty());
    }

    void withoutDatabaseImportAndClearDoNothing()
    {
        // No attachDatabase here, so the screen has no database to work with.
        QVERIFY(ui->build());
        // The dialog would return a real file, so the empty list shows that import does nothing at
        // all, rather than being cancelled.
        ui->dialogAnswer = {writeWav("alone.wav")};
        QSignalSpy files(ui->screen.get(), &TrainingWindow::didChangeAudioFile);
        QTest::mouseClick(ui->button("Import file"), Qt::LeftButton);
        QTest::mouseClick(ui->button("Clear files"), Qt::LeftButton);
        // Filling the list without a database also leaves it empty and reports no error.
        ui->screen->populateAudioFiles();
        QVERIFY(ui->listedFiles().isEmpty());
        QCOMPARE(files.count(), 0);
        QVERIFY(ui->errors.isEmpty());
    }

    void playButtonsDoNothingWhileStopped()
    {
        QVERIFY(ui->build());
        // With no session running, neither play button reports an error or changes the screen.
        QTest::mouseClick(ui->button("Play Reference"), Qt::LeftButton);
        QTest::mouseClick(ui->button("Play Modified"), Qt::LeftButton);
        QVERIFY(ui->errors.isEmpty());
        QVERIFY(ui->label("CPU Load: N/A"));
        QVERIFY(ui->button("Start Training"));
    }

    void startFailureKeepsTheScreenStopped()
    {
        QVERIFY(ui->build());
        // Waiting for the worker to report ready first means the failure checked below comes from
        // the start itself.
        QTRY_VERIFY(ui->label("Status: Ready"));
        QSignalSpy states(ui->screen.get(), &TrainingWindow::didChangeTrainingSessionState);

        // startTraining gives false here because no server by the name set in initTestCase is
        // running.
        QVERIFY(!ui->startTraining());

        QCOMPARE(ui->errors.size(), 1);
        QLabel* status = ui->labelStartingWith("Status: Error: ");
        QVERIFY2(status, "the worker's failure shows as the status");
        // The reason is whatever follows the status prefix; the error shown to the user carries
        // that same text.
        const QString reason = status->text().mid(QString("Status: Error: ").size());
        QVERIFY(!reason.isEmpty());
        QCOMPARE(ui->errors[0], "Could not start the training session: " + reason);
        QVERIFY(ui->button("Start Training"));
        // The button keeps its start label, the source combo stays usable, no state change is
        // announced, and the CPU load timer is not running.
        QVERIFY(!ui->button("Stop Training"));
        QVERIFY(ui->sourceCombo()->isEnabled());
        QCOMPARE(ui->sourceCombo()->toolTip(), QString());
        QCOMPARE(states.count(), 0);
        QVERIFY(ui->label("CPU Load: N/A"));
        QVERIFY(!ui->screen->findChild<QTimer*>()->isActive());

        // Import stays open, and a second try fails alike.
        QTest::mouseClick(ui->button("Import file"), Qt::LeftButton);
        QCOMPARE(ui->dialogCalls.size(), 1);
        // Each attempt adds one error, and the session state still never changes.
        QVERIFY(!ui->startTraining());
        QCOMPARE(ui->errors.size(), 2);
        QCOMPARE(states.count(), 0);
    }
};

QTEST_MAIN(TestTrainingWindow)
#include "tst_trainingwindow.moc"
