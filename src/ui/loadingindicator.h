#pragma once

#include <QHash>
#include <QString>
#include <QTimer>
#include <QWidget>

class AudioLoader;
class QLabel;
class QProgressBar;

// "Loading <file>... 42 %" with a thin bar, shown while an AudioLoader works
// on a file for longer than a moment and hidden otherwise, so quick loads
// do not flash it.
class LoadingIndicator : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultShowDelayMs = 150;

    explicit LoadingIndicator(QWidget* parent = nullptr);

    // Follows this loader's progress and results from now on.
    void connectTo(AudioLoader* loader);
    void setShowDelay(int milliseconds);
    QString text() const;
    int percent() const;

private:
    void onProgress(const QString& path, int percent);
    void onFinished(const QString& path);
    void showCurrent();

    QLabel* label;
    QProgressBar* bar;
    QTimer showDelay;
    QHash<QString, int> percentByPath; // loads under way
    QString current;
};
