#pragma once

#include <QWidget>

#include <cstddef>
#include <utility>

class JackWorker;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QTimer;

// The playback options both audio screens share, under the file choice:
// "Keep position when switching", the loop range in seconds, "Match loudness"
// and the playback position. All off / the whole file by default, so that
// playback stays as it was without them.
class PlaybackOptions : public QWidget {
    Q_OBJECT
public:
    explicit PlaybackOptions(QWidget* parent = nullptr);

    bool keepPosition() const;
    bool matchLoudness() const;
    // A new file: the range fields reach up to its length and cover all of it.
    // Emits nothing; the screen applies the range itself.
    void setDuration(double seconds);
    // The chosen range as frames [start, end) of audio at `sampleRate` with
    // `frameCount` frames; the whole file when the range is empty.
    std::pair<std::size_t, std::size_t> loopFrames(int sampleRate, std::size_t frameCount) const;
    // The range as typed; start at or after end means the whole file.
    double loopStartSeconds() const;
    double loopEndSeconds() const;
    // Shows where `worker` plays a few times a second until stopped.
    void followPosition(const JackWorker* worker);
    void stopFollowingPosition();
    // During a test session the options stay as the session started.
    void setLocked(bool locked, const QString& toolTip);

signals:
    void loopRangeChanged();
    void matchLoudnessChanged();

private:
    void showPosition();

    QCheckBox* keepPositionBox = nullptr;
    QDoubleSpinBox* loopStartBox = nullptr;
    QDoubleSpinBox* loopEndBox = nullptr;
    QCheckBox* matchLoudnessBox = nullptr;
    QLabel* positionLabel = nullptr;
    QTimer* positionTimer = nullptr;
    const JackWorker* followed = nullptr;
};
