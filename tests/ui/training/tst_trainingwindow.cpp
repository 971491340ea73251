// The training screen without a running engine: how it is built, how its
// controls drive the graph and the relay signals, importing, clearing, the
// file selection, and a start that fails because no server is reachable.
#include "db/databasemanager.h"
#include "ui/training/customcombobox.h"
#include "ui/training/eqgraph.h"
#include "ui/training/filelistwidget.h"
#include "ui/training/trainingwindow.h"

#include <QAbstractItemView>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>
#include <memory>

namespace {
// A line plotted by the graph, as (frequency, gain) points.
QList<QPointF> plottedCurve(QWidget* page)
{
    auto* series = qobject_cast<QLineSeries*>(
        page->findChild<EQGraph*>()->findChild<QChartView*>()->chart()->series().value(0));
    return series ? series->points() : QList<QPointF>();
}

// Frequency at which a monotonic curve first reaches the gain, interpolated
// on the log axis between neighbouring points.
double frequencyAtGain(const QList<QPointF>& curve, double gain)
{
    for (int i = 1; i < curve.size(); ++i) {
        const double g0 = curve[i - 1].y(), g1 = curve[i].y();
        if ((g0 - gain) * (g1 - gain) <= 0 && g0 != g1) {
            const double t = (gain - g0) / (g1 - g0);
            return std::exp(std::log(curve[i - 1].x()) + t * (std::log(curve[i].x()) - std::log(curve[i - 1].x())));
        }
    }
    return -1.0;
}
}

class TestTrainingWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<TrainingWindow> screen;
    std::unique_ptr<QWidget> page;
    QStringList errors;
    QStringList dialogAnswer;
    struct DialogCall {
        QObject* parent;
        QString caption, directory, filter;
    };
    QList<DialogCall> dialogCalls;

    void buildScreen()
    {
        page.reset(screen->createWidget());
        page->show();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
    }

    QPushButton* button(const QString& text) const
    {
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }

    QLabel* label(const QString& text) const
    {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == text)
                return l;
        return nullptr;
    }

    QLabel* labelStartingWith(const QString& prefix) const
    {
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text().startsWith(prefix))
                return l;
        return nullptr;
    }

    CustomComboBox* sourceCombo() const { return page->findChildren<CustomComboBox*>().value(0); }
    CustomComboBox* filterCombo() const { return page->findChildren<CustomComboBox*>().value(1); }
    QSlider* slider(int index) const { return page->findChildren<QSlider*>().value(index); }
    QSlider* volumeSlider() const { return slider(0); }
    QSlider* gainSlider() const { return slider(1); }
    QSlider* frequencySlider() const { return slider(2); }
    QStackedWidget* pages() const { return page->findChild<QStackedWidget*>(); }
    QWidget* fileColumn() const { return label("Imported audio files")->parentWidget(); }

    // The names shown in the file list, top to bottom.
    QStringList listedFiles() const
    {
        QList<QLabel*> entries;
        for (QLabel* l : fileColumn()->findChild<QScrollArea*>()->widget()->findChildren<QLabel*>())
            entries << l;
        std::sort(entries.begin(), entries.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        QStringList names;
        for (QLabel* l : entries)
            names << l->text();
        return names;
    }

    QLabel* listedEntry(const QString& name) const
    {
        for (QLabel* l : fileColumn()->findChild<QScrollArea*>()->widget()->findChildren<QLabel*>())
            if (l->text() == name)
                return l;
        return nullptr;
    }

    // Picks an item the way a user does: open the list, move, press return.
    static void choose(QComboBox* combo, int index)
    {
        combo->setFocus();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
    }

    // A path in the test's working directory holding the given bytes.
    static QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return QFileInfo(file).absoluteFilePath();
    }

private slots:
    void initTestCase()
    {
        // The start-failure test must not find any server.
        qputenv("JACK_DEFAULT_SERVER", QByteArray("abxtest-absent-") + QByteArray::number(QCoreApplication::applicationPid()));
    }

    void init()
    {
        QFile::remove("audio_testing.db");
        database = std::make_unique<DatabaseManager>();
        QVERIFY(database->setupDatabase());
        errors.clear();
        dialogAnswer.clear();
        dialogCalls.clear();
        screen = std::make_unique<TrainingWindow>();
        screen->setErrorDialog([this](const QString& message) { errors << message; });
        screen->setFileDialog([this](QWidget* parent, const QString& caption, const QString& directory,
                                     const QString& filter) {
            dialogCalls.append({parent, caption, directory, filter});
            return dialogAnswer;
        });
    }

    void cleanup()
    {
        screen.reset();
        page.reset();
        database.reset();
    }

    void buildingAnnouncesTheInitialFilter()
    {
        QStringList announced;
        connect(screen.get(), &TrainingWindow::didChangeAudioFilter, this,
                [&](FilterType filter) { announced << QString("filter %1").arg(int(filter)); });
        connect(screen.get(), &TrainingWindow::didChangeSliderValue, this,
                [&](int gain, int frequency) { announced << QString("sliders %1 %2").arg(gain).arg(frequency); });
        buildScreen();
        QCOMPARE(announced, (QStringList{"filter 0", "sliders 12 10000"}));
    }

    void startsOnTheTrainingPageWithDefaultSettings()
    {
        buildScreen();
        QCOMPARE(pages()->count(), 2);
        QCOMPARE(pages()->currentIndex(), 1);

        QCOMPARE(sourceCombo()->count(), 2);
        QCOMPARE(sourceCombo()->itemText(0), "Local audio files");
        QCOMPARE(sourceCombo()->itemText(1), "Microphone/JACK");
        QCOMPARE(sourceCombo()->currentIndex(), 0);
        QCOMPARE(filterCombo()->itemText(0), "High Shelf Filter");
        QCOMPARE(filterCombo()->itemText(1), "Low Shelf Filter");
        QCOMPARE(filterCombo()->currentIndex(), 0);
        for (QComboBox* combo : {static_cast<QComboBox*>(sourceCombo()), static_cast<QComboBox*>(filterCombo())}) {
            QCOMPARE(combo->size(), QSize(250, 30));
            QCOMPARE(combo->styleSheet(), "color: #FFFFFF; padding: 4px");
            QVERIFY(combo->isEnabled());
        }
        QCOMPARE(label("Select Source")->buddy(), sourceCombo());
        QCOMPARE(label("Select Filter")->buddy(), filterCombo());

        QCOMPARE(label("Status: Stopped")->styleSheet(), "color: white; font-size: 12pt");
        QCOMPARE(label("CPU Load: N/A")->styleSheet(), "color: white; font-size: 12pt");
        for (const char* text : {"Start Training", "Play Reference", "Play Modified"})
            QCOMPARE(button(text)->styleSheet(), "color: #FFFFFF; padding: 4px");
        for (const char* text : {"Control Panel", "Filter Parameters"}) {
            QCOMPARE(label(text)->styleSheet(), "color: white; font-size: 12pt; font-weight: bold");
            QVERIFY(label(text)->font().underline());
        }

        QCOMPARE(page->findChild<EQGraph*>()->size(), QSize(850, 400));
        QVERIFY(fileColumn()->isVisible());
        QVERIFY(listedFiles().isEmpty());
    }

    void slidersHaveTheirRangesAndStartValues_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("tickInterval");
        QTest::addColumn<int>("value");
        QTest::newRow("volume") << 0 << "Volume" << 0 << 100 << 0 << 50;
        QTest::newRow("gain") << 1 << "Gain (dB)" << -20 << 20 << 2 << 12;
        QTest::newRow("frequency") << 2 << "Frequency (Hz)" << 20 << 24100 << 1000 << 10000;
    }

    void slidersHaveTheirRangesAndStartValues()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, tickInterval);
        QFETCH(int, value);
        buildScreen();
        QSlider* s = slider(index);
        QCOMPARE(s->orientation(), Qt::Horizontal);
        QCOMPARE(s->minimum(), minimum);
        QCOMPARE(s->maximum(), maximum);
        QCOMPARE(s->tickInterval(), tickInterval);
        QCOMPARE(s->value(), value);
        QCOMPARE(s->width(), 250);
        QVERIFY(label(name));
        QCOMPARE(label(name)->height(), 20);
        // The value label sits in the same row as the name, right-aligned.
        QLabel* valueLabel = nullptr;
        for (QLabel* l : page->findChildren<QLabel*>())
            if (l->text() == QString::number(value) && l->y() == label(name)->y())
                valueLabel = l;
        QVERIFY(valueLabel);
        QVERIFY(valueLabel->alignment() & Qt::AlignRight);
        QVERIFY(valueLabel->x() > label(name)->x());
    }

    void firstGraphIsAHighShelfPassingSixDbNear1591Hz()
    {
        buildScreen();
        const QList<QPointF> curve = plottedCurve(page.get());
        QCOMPARE(curve.size(), 1000);
        QCOMPARE(curve.first().x(), 20.0);
        QVERIFY(qAbs(curve.last().x() - 22050.0) < 1e-6);
        QVERIFY2(qAbs(curve.first().y()) < 0.1, qPrintable(QString::number(curve.first().y())));
        QVERIFY2(qAbs(curve.last().y() - 12.0) < 0.1, qPrintable(QString::number(curve.last().y())));
        const double halfGain = frequencyAtGain(curve, 6.0);
        QVERIFY2(qAbs(halfGain - 1591.5) < 10.0, qPrintable(QString::number(halfGain)));

        QChart* chart = page->findChild<EQGraph*>()->findChild<QChartView*>()->chart();
        QCOMPARE(chart->title(), "EQ Graph");
        auto* gainAxis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
        QCOMPARE(gainAxis->min(), -20.0);
        QCOMPARE(gainAxis->max(), 20.0);
        QCOMPARE(gainAxis->titleText(), "Gain(dB)");
        auto* frequencyAxis = qobject_cast<QLogValueAxis*>(chart->axes(Qt::Horizontal).value(0));
        QCOMPARE(frequencyAxis->titleText(), "Normalized Frequency(Hz)");
    }

    void choosingLowShelfAnnouncesFilterThenSlidersAndRedraws()
    {
        buildScreen();
        QStringList announced;
        connect(screen.get(), &TrainingWindow::didChangeAudioFilter, this,
                [&](FilterType filter) { announced << QString("filter %1").arg(int(filter)); });
        connect(screen.get(), &TrainingWindow::didChangeSliderValue, this,
                [&](int gain, int frequency) { announced << QString("sliders %1 %2").arg(gain).arg(frequency); });

        choose(filterCombo(), 1);
        QCOMPARE(announced, (QStringList{"filter 1", "sliders 12 10000"}));
        QVERIFY(!filterCombo()->hasFocus());
        const QList<QPointF> curve = plottedCurve(page.get());
        QVERIFY(qAbs(curve.first().y() - 12.0) < 0.1);
        QVERIFY(qAbs(curve.last().y()) < 0.1);

        announced.clear();
        choose(filterCombo(), 0);
        QCOMPARE(announced, (QStringList{"filter 0", "sliders 12 10000"}));
        QVERIFY(qAbs(plottedCurve(page.get()).last().y() - 12.0) < 0.1);
    }

    void filterSlotKeepsTheComboInStep()
    {
        buildScreen();
        QSignalSpy filters(screen.get(), &TrainingWindow::didChangeAudioFilter);
        screen->didSelectAudioFilter(FilterType::LowShelf);
        QCOMPARE(filters.count(), 1);
        QCOMPARE(filters.at(0).at(0).value<FilterType>(), FilterType::LowShelf);
        QCOMPARE(filterCombo()->currentIndex(), 1);
        QVERIFY(qAbs(plottedCurve(page.get()).first().y() - 12.0) < 0.1);
    }

    void draggingChangesOnlyTheLabelReleasingApplies_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expectedGain");
        QTest::addColumn<int>("expectedFrequency");
        QTest::newRow("gain") << 1 << 6 << 6 << 10000;
        QTest::newRow("frequency") << 2 << 2000 << 12 << 2000;
    }

    void draggingChangesOnlyTheLabelReleasingApplies()
    {
        QFETCH(int, index);
        QFETCH(int, value);
        QFETCH(int, expectedGain);
        QFETCH(int, expectedFrequency);
        buildScreen();
        QSignalSpy relayed(screen.get(), &TrainingWindow::didChangeSliderValue);
        const QList<QPointF> before = plottedCurve(page.get());

        QSlider* s = slider(index);
        s->setSliderDown(true);
        s->setValue(value);
        QVERIFY(label(QString::number(value)));
        QCOMPARE(relayed.count(), 0);
        QCOMPARE(plottedCurve(page.get()), before);

        s->setSliderDown(false);
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(relayed.at(0).at(0).toInt(), expectedGain);
        QCOMPARE(relayed.at(0).at(1).toInt(), expectedFrequency);
        QVERIFY(plottedCurve(page.get()) != before);
    }

    void releasedGainShowsInTheGraph()
    {
        buildScreen();
        gainSlider()->setSliderDown(true);
        gainSlider()->setValue(6);
        gainSlider()->setSliderDown(false);
        QVERIFY(qAbs(plottedCurve(page.get()).last().y() - 6.0) < 0.1);
    }

    // A change without a drag (keyboard, click on the groove) has no release
    // and must still reach the filter, or the graph and the engine would
    // differ from what the slider shows.
    void keyboardChangeAppliesAtOnce()
    {
        buildScreen();
        QSignalSpy relayed(screen.get(), &TrainingWindow::didChangeSliderValue);
        gainSlider()->setFocus();
        QTest::keyClick(gainSlider(), Qt::Key_Right);
        QCOMPARE(gainSlider()->value(), 13);
        QCOMPARE(relayed.count(), 1);
        QCOMPARE(relayed.at(0).at(0).toInt(), 13);
        QCOMPARE(relayed.at(0).at(1).toInt(), 10000);
        QVERIFY(qAbs(plottedCurve(page.get()).last().y() - 13.0) < 0.1);
    }

    void choosingLiveInputHidesTheFileList()
    {
        buildScreen();
        choose(sourceCombo(), 1);
        QVERIFY(!fileColumn()->isVisible());
        choose(sourceCombo(), 0);
        QVERIFY(fileColumn()->isVisible());
    }

    void statusShowsTheWorkerReady()
    {
        buildScreen();
        QTRY_VERIFY(label("Status: Ready"));
    }

    void emptyDatabaseLeavesTheListEmpty()
    {
        QSignalSpy files(screen.get(), &TrainingWindow::didChangeAudioFile);
        buildScreen();
        screen->setDatabaseManager(database.get());
        screen->populateAudioFiles();
        QVERIFY(listedFiles().isEmpty());
        QCOMPARE(files.count(), 0);
    }

    void cancelledImportChangesNothing()
    {
        buildScreen();
        screen->setDatabaseManager(database.get());
        QTest::mouseClick(button("Import file"), Qt::LeftButton);
        QCOMPARE(dialogCalls.size(), 1);
        QCOMPARE(dialogCalls[0].parent, static_cast<QObject*>(screen->findChild<FileListWidget*>()));
        QCOMPARE(dialogCalls[0].caption, "Select Audio");
        QCOMPARE(dialogCalls[0].directory, QString());
        QCOMPARE(dialogCalls[0].filter, "Audio Files (*.wav)");
        QVERIFY(database->getAudioFiles().isEmpty());
        QVERIFY(errors.isEmpty());
    }

    void withoutDatabaseImportAndClearDoNothing()
    {
        buildScreen();
        dialogAnswer = {writeFile("x.wav", "not audio")};
        QSignalSpy files(screen.get(), &TrainingWindow::didChangeAudioFile);
        QTest::mouseClick(button("Import file"), Qt::LeftButton);
        QTest::mouseClick(button("Clear files"), Qt::LeftButton);
        screen->populateAudioFiles();
        QVERIFY(listedFiles().isEmpty());
        QCOMPARE(files.count(), 0);
        QVERIFY(errors.isEmpty());
    }

    void startFailureKeepsTheScreenStopped()
    {
        buildScreen();
        QTRY_VERIFY(label("Status: Ready"));
        QSignalSpy states(screen.get(), &TrainingWindow::didChangeTrainingSessionState);

        QTest::mouseClick(button("Start Training"), Qt::LeftButton);

        QCOMPARE(errors.size(), 1);
        QLabel* status = labelStartingWith("Status: Error: ");
        QVERIFY2(status, "the worker's failure is shown as the status");
        const QString reason = status->text().mid(QString("Status: Error: ").size());
        QVERIFY(!reason.isEmpty());
        QCOMPARE(errors[0], "Could not start the training session: " + reason);
        QVERIFY(button("Start Training"));
        QVERIFY(!button("Stop Training"));
        QVERIFY(sourceCombo()->isEnabled());
        QCOMPARE(sourceCombo()->toolTip(), QString());
        QCOMPARE(states.count(), 0);
        QVERIFY(label("CPU Load: N/A"));
        QVERIFY(!screen->findChild<QTimer*>()->isActive());

        // The play buttons stay without effect, and a second try fails alike.
        QTest::mouseClick(button("Play Modified"), Qt::LeftButton);
        QTest::mouseClick(button("Start Training"), Qt::LeftButton);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(states.count(), 0);
    }
};

QTEST_MAIN(TestTrainingWindow)
#include "tst_trainingwindow.moc"
