#pragma once

#include "dsp/filtertype.h"
#include "audio/engine/enginesettings.h"
#include "audio/engine/jackengineopener.h"
#include "audio/engine/sourcetype.h"
#include "audio/engine/playableaudio.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <memory>

class JackClientAudioEngine;

// The screens' handle on the audio engine: creates a fresh engine on every
// start, connects it to the sound card, destroys it on stop, passes settings
// on, and reports status text and CPU load.
//
// A start returns at once: the engine's JACK client opens on a thread of its
// own (JackEngineOpener) while the worker reports "Connecting…"; "Running"
// or a text beginning "Error: " with the reason follows on the GUI thread.
// A failed start leaves the worker stopped. A stop while it connects drops
// the open (its client is closed again off the GUI thread) and reports
// "Stopped"; no "Running" follows. Every setting is kept and handed to each
// new engine before it runs, so settings given while it connects apply too.
// When the JACK server goes away under a running engine the worker ends
// stopped and reports "Stopped", without the screen having asked.
//
// Status texts: "Ready" (set up), "Connecting…", "Running", "Stopped",
// "Error: " and the reason.
//
// Lives on the GUI thread, and every operation is called there; so is every
// signal emitted. The destructor stops a running engine and drops an open
// under way.
class JackWorker : public QObject {
    Q_OBJECT
public:
    explicit JackWorker(QObject* parent = nullptr);
    ~JackWorker() override;

    bool isAudioEngineRunning() const;
    // From a start until its engine runs or the start fails or is stopped.
    bool isConnecting() const;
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
    // Loops over the frames [start, end) of the file; empty or invalid means
    // the whole file.
    void setLoopRange(std::size_t start, std::size_t end);
    // Loudness match on the modified signal only; 0 dB = none.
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

public slots:
    // Called by the owner once it listens to the signals: reports "Ready".
    void setUp();
    void startEngine();
    void stopEngine();
    void setAudioSource(SourceType source);
    void setActiveFilterType(FilterType filterType);
    void setVolumeLevel(int level);
    // Frequency in Hz, gain in dB.
    void setFilterConfig(int frequency, double gain);
    void setIsPlayingModified(bool isPlayingModified);
    void pingCPULoad();

private:
    // If the server went away under the engine: ends stopped, reports
    // "Stopped" and returns true.
    bool stopIfServerLost();
    void watchEngine();
    // The opener's outcome: the engine, opened with `openedWith`, runs now.
    void takeOpened(std::unique_ptr<JackClientAudioEngine> opened, const QString& error,
                    const EngineSettings& openedWith);

    JackClientAudioEngine* engine = nullptr;
    EngineSettings settings;
    bool running = false;
    // Polls for a lost server and frees what the engine's callback replaced.
    QTimer engineWatch;
    JackEngineOpener opener;
};
