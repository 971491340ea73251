#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>

class CustomComboBox;
class DatabaseManager;
class JackTestClient;
class QComboBox;
class QLabel;
class QObject;
class QPushButton;
class QSlider;
class QStackedWidget;
class QWidget;
class TrainingWindow;

// Builds a training screen on a fresh database in the working directory,
// answers its dialogs unattended, and finds its widgets the way a user sees
// them (by text, by position).
class TrainingScreenDriver {
public:
    struct DialogCall {
        QObject* parent;
        QString caption;
        QString directory;
        QString filter;
    };

    TrainingScreenDriver();
    ~TrainingScreenDriver();

    // Creates the page and shows it; the screen's construction-time signals
    // can be watched between the constructor and this call.
    bool build();
    // The order the main window uses: database, then the file list.
    void attachDatabase();
    // Clicks "Start Training" and waits while the engine connects; true when
    // the session runs.
    bool startTraining();
    // Imports the file through the dialog, sets the volume and starts a
    // training session on it; false when a step fails.
    bool startTrainingOn(const QString& path, int volumePercent);
    // Has the recorder record the engine's two outputs, then presses the button.
    bool pressRecorded(JackTestClient& recorder, const QString& buttonText);

    std::unique_ptr<DatabaseManager> database;
    std::unique_ptr<TrainingWindow> screen;
    std::unique_ptr<QWidget> page;
    QStringList errors;
    QStringList dialogAnswer;
    QList<DialogCall> dialogCalls;

    QPushButton* button(const QString& text) const;
    QLabel* label(const QString& text) const;
    QLabel* labelStartingWith(const QString& prefix) const;
    CustomComboBox* sourceCombo() const;
    CustomComboBox* filterCombo() const;
    QSlider* slider(int index) const; // 0 volume, 1 gain, 2 frequency
    QStackedWidget* pages() const;
    QWidget* fileColumn() const;
    QStringList listedFiles() const;
    QLabel* listedEntry(const QString& name) const;
    // The EQ graph's line as (frequency, gain) points.
    QList<QPointF> plottedCurve() const;

    // Picks an item the way a user does: open the list, move, press return.
    static bool choose(QComboBox* combo, int index);
};
