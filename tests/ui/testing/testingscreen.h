#pragma once

#include "messageboxanswerer.h"
#include "testaudio.h"
#include "testwav.h"

#include "db/databasemanager.h"
#include "ui/testing/testingwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>
#include <QVariant>

#include <memory>

// A test screen on its page, with every message box answered by `boxes`.
struct TestingScreen {
    explicit TestingScreen(DatabaseManager* database)
    {
        page.reset(window.createWidget());
        window.setMessageBoxRunner(boxes.runner());
        window.setDatabaseManager(database);
        window.populateAudioFiles();
    }

    QPushButton* button(const QString& text) const
    {
        for (QPushButton* candidate : page->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
    QLabel* labelStartingWith(const QString& prefix) const
    {
        for (QLabel* candidate : page->findChildren<QLabel*>()) {
            if (candidate->text().startsWith(prefix))
                return candidate;
        }
        return nullptr;
    }
    QSpinBox* trialsSpinBox() const { return page->findChild<QSpinBox*>(); }
    QComboBox* fileComboBox() const { return page->findChild<QComboBox*>(); }
    QComboBox* procedureComboBox() const { return page->findChild<QComboBox*>("procedureComboBox"); }
    // Picks a procedure by its text, as a listener would from the list.
    void chooseProcedure(const QString& text)
    {
        QComboBox* procedures = procedureComboBox();
        procedures->setCurrentIndex(procedures->findText(text));
    }
    QString attemptText() const { return labelText("Attempt "); }
    QString playingText() const { return labelText("Currently "); }
    QString statusText() const { return labelText("Status: "); }

    // Clicks "Start Session" and accepts the confirmation.
    void startSession()
    {
        boxes.answerWith({"Start session"});
        QTest::mouseClick(button("Start Session"), Qt::LeftButton);
        // The file decodes and the engine connects off the GUI thread before
        // the session starts.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isStartingSession() && !window.isLoadingFile(), 20000);
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }

    bool isIdle() const
    {
        return button("Start Session") && trialsSpinBox()->isEnabled() && fileComboBox()->isEnabled();
    }

    MessageBoxAnswerer boxes;
    std::unique_ptr<QWidget> page;
    TestingWindow window;

private:
    QString labelText(const QString& prefix) const
    {
        QLabel* label = labelStartingWith(prefix);
        return label ? label->text() : QString();
    }
};

// Reads the stored rows straight from the tables.
inline int countRows(const QString& sql)
{
    QSqlQuery query(sql);
    return query.next() ? query.value(0).toInt() : -1;
}

// A second of stereo noise: every sample value different, so a stretch of
// output pins the frame it came from.
inline AudioFile<float> writeNoiseWav(const QString& path)
{
    const std::size_t frames = 44100;
    AudioFile<float> audio = TestAudio::audioFile({TestAudio::noise(frames, 7), TestAudio::noise(frames, 8)});
    TestWav::write(path, audio.samples, 44100, TestWav::Encoding::Float32);
    return audio;
}
