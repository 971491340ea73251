#pragma once

#include <QSize>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

class AudioLoader;
class DatabaseManager;
class QPushButton;
class StatisticsWindow;
class TestingWindow;
class TrainingWindow;

// The main window: three mode buttons over the stack of screens. It owns the
// database manager and relays the training screen's settings to the test
// screen, so a test always uses the last training settings.
class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    ~Window() override;

public slots:
    void showTrainingWindow();
    void showTestingWindow();
    void showStatisticsWindow();

private:
    void setUpDatabaseConnection();
    void connectTrainingSignals();
    void createModeButtons();
    void layOut();
    QSize startSize() const;
    void updateButtonStyles(QPushButton* selectedButton);
    void updateModeLocks();
    QPushButton* createModeButton(const QString& text);

    QStackedWidget stackedWidget;
    QPushButton* trainingModeButton = nullptr;
    QPushButton* testModeButton = nullptr;
    QPushButton* statisticsButton = nullptr;
    QString selectedStyle;
    QString unselectedStyle;
    int buttonWidth;
    TrainingWindow* trainingWindow = nullptr;
    TestingWindow* testingWindow = nullptr;
    StatisticsWindow* statisticsWindow = nullptr;
    DatabaseManager* databaseManager = nullptr;
    AudioLoader* audioLoader = nullptr; // a child: outlives the screens
    // A running session of one screen locks the other screens.
    bool trainingRunning = false;
    bool testRunning = false;
};
