#pragma once

#include "audio/engine/playableaudio.h"
#include "session/sessionplayer.h"

#include <QObject>
#include <QString>

class AudioLoader;
class AudioSelection;
class JackWorker;
class ListeningSession;
class LoudnessAnalyser;

// The test screen's audio side as a listening session sees it: the shared
// loader decodes the file, the loudness analyser measures the match gain,
// the screen's worker opens the engine and plays, and the selection holds the
// file at the engine's rate. Every answer goes to the session on the GUI
// thread, in the order the session asked.
class TestSessionPlayer : public QObject, public SessionPlayer {
    Q_OBJECT
public:
    TestSessionPlayer(JackWorker& worker, AudioLoader& loader, QObject* parent = nullptr);

    void setSession(ListeningSession* session);
    AudioSelection& selection() const { return *fileSelection; }
    // True while the session's file decodes, its loudness is measured or it
    // converts to the engine's rate.
    bool isLoading() const;

    void loadFile(const QString& path) override;
    void measureMatchGain(FrameRange range, const TrialFilter& filter) override;
    void startEngine() override;
    void stopEngine() override;
    void configure(int volumePercent, FrameRange loop, double matchGainDb) override;
    void setTrialFilter(const TrialFilter& filter) override;
    void play(TrackType track, bool keepPosition) override;

private:
    void onLoaded(const QString& path, int rate, const SharedAudio& audio);
    void onLoadFailed(const QString& path, const QString& message);
    void onEngineStatus(const QString& status);
    void reportLostEngine();
    void answerFileReady();

    JackWorker& worker;
    AudioLoader& loader;
    AudioSelection* fileSelection = nullptr;
    LoudnessAnalyser* loudness = nullptr;
    ListeningSession* session = nullptr;
    QString filePath;
    SharedAudio fileAudio;
    bool loadingFile = false;
    bool measuring = false;
    bool engineRequested = false;
};
