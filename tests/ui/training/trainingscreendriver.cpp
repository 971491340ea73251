/*
 * Drives a training screen for UI tests. The constructor deletes and recreates a database file in
 * the working directory and builds the window. It also swaps the window's error and file dialogs
 * for lambdas that record what was asked and return the canned dialogAnswer. build() creates the
 * page that all widget lookups search, so it must run before them. Lookups go by visible text or
 * by position in findChildren order and return null when nothing matches. The compound steps
 * report a failed step by returning false rather than asserting.
 */
#include "trainingscreendriver.h"

#include "jacktestclient.h"

#include "audio/engine/jackworker.h"
#include "db/databasemanager.h"
#include "db/databaseschema.h"
#include "ui/training/customcombobox.h"
#include "ui/training/eqgraph.h"
#include "ui/training/trainingwindow.h"

#include <QAbstractItemView>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>
#include <algorithm>

TrainingScreenDriver::TrainingScreenDriver()
{
    // Removing the file first means each driver starts on an empty schema, not on rows left by an
    // earlier run.
    QFile::remove("audio_testing.db");
    database = std::make_unique<DatabaseManager>("audio_testing.db");
    DatabaseSchema(*database).setUp();
    screen = std::make_unique<TrainingWindow>();
    // Errors are collected rather than shown, so a test checks the list instead of blocking on a
    // modal dialog.
    screen->setErrorDialog([this](const QString& message) { errors << message; });
    screen->setFileDialog([this](QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter) {
        // Each file-dialog request is logged with its arguments, and the answer is whatever
        // dialogAnswer holds at that moment, so set it before the click that opens the dialog.
        dialogCalls.append({parent, caption, directory, filter});
        return dialogAnswer;
    });
}

TrainingScreenDriver::~TrainingScreenDriver()
{
    // The database goes last because attachDatabase hands the screen a raw pointer to it.
    screen.reset();
    page.reset();
    database.reset();
}

bool TrainingScreenDriver::build()
{
    // The page owns the widget the window creates; calling build() again deletes the earlier page.
    page.reset(screen->createWidget());
    // Large enough that nothing lies outside the scrolled view: clicks land
    // where the widgets are.
    page->resize(1600, 900);
    page->show();
    return QTest::qWaitForWindowActive(page.get());
}

void TrainingScreenDriver::attachDatabase()
{
    // The database is attached before the list is populated, because populateAudioFiles reads the
    // file list from it.
    screen->setDatabaseManager(database.get());
    screen->populateAudioFiles();
}

bool TrainingScreenDriver::startTrainingOn(const QString& path, int volumePercent)
{
    dialogAnswer = {path};
    QTest::mouseClick(button("Import file"), Qt::LeftButton);
    // The error list is never cleared here, so an error recorded by any earlier step also stops
    // the import path.
    if (!errors.isEmpty())
        return false;
    slider(0)->setValue(volumePercent);
    return startTraining();
}

bool TrainingScreenDriver::pressRecorded(JackTestClient& recorder, const QString& buttonText)
{
    // Port names are built from the engine's client name, e.g. "JACK External Client:output0" is
    // wired to the recorder's first input.
    const QString engine = QStringLiteral("JACK External Client");
    if (!recorder.activate() || !recorder.connectPorts(engine + ":output0", recorder.inputPortName(0))
        || !recorder.connectPorts(engine + ":output1", recorder.inputPortName(1)))
        return false;
    recorder.record();
    // The press happens only after the recorder has run for two periods, so recording is already
    // under way when the button is clicked.
    if (!recorder.waitForPeriods(2))
        return false;
    QTest::mouseClick(button(buttonText), Qt::LeftButton);
    return true;
}

bool TrainingScreenDriver::startTraining()
{
    QTest::mouseClick(button("Start Training"), Qt::LeftButton);
    const JackWorker& worker = screen->audioWorker();
    // Waits up to 10 s for the worker to stop connecting. The session counts as running only if a
    // "Stop Training" button then exists.
    return QTest::qWaitFor([&worker] { return !worker.isConnecting(); }, 10000) && button("Stop Training");
}

QPushButton* TrainingScreenDriver::button(const QString& text) const
{
    // Returns the first match in findChildren order, so with duplicate texts later buttons are
    // never found.
    for (QPushButton* candidate : page->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QLabel* TrainingScreenDriver::label(const QString& text) const
{
    for (QLabel* candidate : page->findChildren<QLabel*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

QLabel* TrainingScreenDriver::labelStartingWith(const QString& prefix) const
{
    for (QLabel* candidate : page->findChildren<QLabel*>())
        if (candidate->text().startsWith(prefix))
            return candidate;
    return nullptr;
}

CustomComboBox* TrainingScreenDriver::sourceCombo() const
{
    // The source combo is the first CustomComboBox and the filter combo the second; value() yields
    // null when there are fewer.
    return page->findChildren<CustomComboBox*>().value(0);
}

CustomComboBox* TrainingScreenDriver::filterCombo() const
{
    return page->findChildren<CustomComboBox*>().value(1);
}

QSlider* TrainingScreenDriver::slider(int index) const
{
    return page->findChildren<QSlider*>().value(index);
}

QStackedWidget* TrainingScreenDriver::pages() const
{
    return page->findChild<QStackedWidget*>();
}

QWidget* TrainingScreenDriver::fileColumn() const
{
    QLabel* title = label("Imported audio files");
    return title ? title->parentWidget() : nullptr;
}

QStringList TrainingScreenDriver::listedFiles() const
{
    QList<QLabel*> entries = fileColumn()->findChild<QScrollArea*>()->widget()->findChildren<QLabel*>();
    // Sorting by y gives the order shown top to bottom, independent of the order the children were
    // created in.
    std::sort(entries.begin(), entries.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList names;
    for (QLabel* entry : entries)
        names << entry->text();
    return names;
}

QLabel* TrainingScreenDriver::listedEntry(const QString& name) const
{
    for (QLabel* entry : fileColumn()->findChild<QScrollArea*>()->widget()->findChildren<QLabel*>())
        if (entry->text() == name)
            return entry;
    return nullptr;
}

QList<QPointF> TrainingScreenDriver::plottedCurve() const
{
    QChart* chart = page->findChild<EQGraph*>()->findChild<QChartView*>()->chart();
    // qobject_cast yields null when there is no series or the first is not a line series; the
    // result is then an empty list.
    auto* series = qobject_cast<QLineSeries*>(chart->series().value(0));
    return series ? series->points() : QList<QPointF>();
}

bool TrainingScreenDriver::choose(QComboBox* combo, int index)
{
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }))
        return false;
    // This only moves the view's current row; the Return key below commits it the way a user
    // would.
    view->setCurrentIndex(view->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
    // Succeeds only if the list closed and the combo ended on the requested index.
    return QTest::qWaitFor([view] { return !view->isVisible(); }) && combo->currentIndex() == index;
}
