/*
 * Follows one selected path and rate: it asks the loader for them and hears the loader's loaded
 * and failed signals, ignoring any about another path or rate. readyAudio is cleared on every
 * select and set only by onLoaded. A play action given while it is null waits in waitingPlay. Each
 * newer action replaces it. The action runs when the audio arrives, and is dropped on failure, on
 * a new path or on clear.
 */
#include "audio/loading/audioselection.h"

#include "audio/loading/audioloader.h"

#include <utility>

AudioSelection::AudioSelection(AudioLoader* loader, QObject* parent) : QObject(parent), loader(loader)
{
    connect(loader, &AudioLoader::loaded, this, &AudioSelection::onLoaded);
    connect(loader, &AudioLoader::failed, this, &AudioSelection::onFailed);
}

void AudioSelection::select(const QString& path, int rate)
{
    if (path.isEmpty())
        return clear();
    // Only a change of path drops the waiting play; a change of rate keeps it.
    if (path != selectedPath)
        waitingPlay = nullptr; // a press meant for the old file
    selectedPath = path;
    selectedRate = rate;
    readyAudio.reset();
    if (SharedAudio cachedAudio = loader->cached(path, rate))
        onLoaded(path, rate, cachedAudio);
    else
        loader->request(path, rate);
}

void AudioSelection::setRate(int rate)
{
    if (!selectedPath.isEmpty() && rate != selectedRate)
        select(selectedPath, rate);
}

void AudioSelection::clear()
{
    selectedPath.clear();
    selectedRate = 0;
    readyAudio.reset();
    waitingPlay = nullptr;
}

bool AudioSelection::isLoading() const
{
    return !selectedPath.isEmpty() && !readyAudio;
}

void AudioSelection::whenReady(PlayAction action)
{
    if (readyAudio)
        action(readyAudio);
    else if (!selectedPath.isEmpty())
        waitingPlay = std::move(action);
}

void AudioSelection::onLoaded(const QString& path, int rate, const SharedAudio& audio)
{
    // The same audio arriving again, say from another request's loaded, emits no second ready.
    if (path != selectedPath || rate != selectedRate || readyAudio == audio)
        return;
    readyAudio = audio;
    emit ready(path, audio);
    // The action is taken out before it runs, so one it installs through whenReady is not
    // overwritten.
    if (PlayAction play = std::exchange(waitingPlay, nullptr))
        play(audio);
}

void AudioSelection::onFailed(const QString& path, const QString& message)
{
    if (path != selectedPath)
        return;
    waitingPlay = nullptr;
    emit failed(path, message);
}
