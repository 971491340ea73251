#pragma once

#include "audio/engine/playableaudio.h"

#include <QObject>
#include <QString>

#include <functional>

class AudioLoader;

// The file a screen plays, loaded through an AudioLoader at the rate the
// engine runs (or at the file's own rate while none runs). A play request
// made before the audio is ready waits for it, so the screen never blocks
// on a decode or a conversion; only the newest waiting request plays.
class AudioSelection : public QObject {
    Q_OBJECT
public:
    using PlayAction = std::function<void(const SharedAudio&)>;

    explicit AudioSelection(AudioLoader* loader, QObject* parent = nullptr);

    // Loads `path` at `rate` (0: the file's own rate). Ends with `ready` or
    // `failed`; a cached file is ready before this returns.
    void select(const QString& path, int rate);
    // The selected file at another rate; nothing while no file is selected.
    void setRate(int rate);
    void clear();

    QString path() const { return selectedPath; }
    int rate() const { return selectedRate; }
    // The selected file at the selected rate, or null while it loads.
    SharedAudio audio() const { return readyAudio; }
    bool isLoading() const;

    // Runs the action with the audio now when it is ready, else once it is.
    void whenReady(PlayAction action);

signals:
    void ready(const QString& path, SharedAudio audio);
    void failed(const QString& path, const QString& message);

private:
    void onLoaded(const QString& path, int rate, const SharedAudio& audio);
    void onFailed(const QString& path, const QString& message);

    AudioLoader* loader;
    QString selectedPath;
    int selectedRate = 0;
    SharedAudio readyAudio;
    PlayAction waitingPlay;
};
