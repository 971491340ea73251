#pragma once

#include "dsp/filtertype.h"
#include "audio/sourcetype.h"
#include "audio/playableaudio.h"
#include "audiofile/audiofile.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class JackClientAudioEngine;
class QTimer;

// The screens' handle on the audio engine: creates a fresh engine on every
// start, connects it to the sound card, destroys it on stop, passes settings
// on while it runs, and reports status text and CPU load.
//
// Lives on a worker thread of its own, but only setupJackServer() runs there;
// every other operation is a direct call from the GUI thread.
//
// Status texts: "Ready", "Running", "Stopped"; a failed start reports a text
// beginning "Error: " with the reason and leaves the worker stopped. When the
// JACK server goes away under a running engine the worker ends stopped and
// reports "Stopped" on the GUI thread, without the screen having asked.
//
// Call every operation but setupJackServer() from one thread, the GUI thread.
// The destructor stops a running engine.
class JackWorker : public QObject {
    Q_OBJECT
public:
    explicit JackWorker(QObject* parent = nullptr);
    ~JackWorker() override;

    bool isAudioEngineRunning();
    bool isAudioEngineActive() const;
    // The JACK server's sample rate while an engine runs, else 0. The
    // engine's filters are designed at this rate.
    int serverSampleRate() const;
    void resetAudioEngine();

    // One play request (engine active): `audio` from its first frame, as the
    // modified or the reference track, switching both in the same period.
    // Hands over a reference to the one decoded copy.
    void playFromStart(SharedAudio audio, bool modified);
    // Seamless switch (engine active): the same audio as playing continues at
    // its frame, crossfading to the new track type; other audio restarts at
    // the loop range's start.
    void playKeepingPosition(SharedAudio audio, bool modified);
    // Restarts `audio` at the loop range's start, keeping the track type (engine exists).
    void setAudioFile(SharedAudio audio);
    // Loops over the frames [start, end) of the file; empty or invalid means
    // the whole file. Kept for the next start.
    void setLoopRange(std::size_t start, std::size_t end);
    // Loudness match on the modified signal only; 0 dB = none. Kept for the next start.
    void setModifiedGainDb(double gainDb);
    double modifiedGainDb() const;
    // The next frame of the file to play, as of the last period (0 without engine),
    // and the sample rate of the audio playing (0 without engine or audio): for
    // showing where playback is.
    std::size_t playbackPosition() const;
    int playbackSampleRate() const;

signals:
    void jackEngineStatus(QString status);
    void updateCPULoad(float load);
    void finished();

public slots:
    void setupJackServer();
    void startJackServer();
    void stopJackServer();
    void setAudioSource(SourceType source);
    void setActiveFilterType(FilterType filterType);
    void setVolumeLevel(int level);
    // Frequency in Hz, gain in dB.
    void setFilterConfig(int frequency, double gain);
    // Takes the decoded file over; prefer the shared audio above.
    void setAudioFile(AudioFile<float> audioFile);
    void setIsPlayingModified(bool isPlayingModified);
    void pingCPULoad();

private:
    // If the server went away under the engine: ends stopped, reports
    // "Stopped" and returns true.
    bool stopIfServerLost();
    void watchEngine();

    JackClientAudioEngine* engine = nullptr;
    SourceType source = SourceType::File;
    std::size_t loopStart = 0;
    std::size_t loopEnd = 0;
    double modifiedGain = 0.0;
    bool running = false;
    // Polls, on the thread that started the engine, for a lost server and
    // frees what the engine's callback replaced.
    std::unique_ptr<QTimer> engineWatch;
};
