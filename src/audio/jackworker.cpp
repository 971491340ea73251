// Placeholder until the audio engine lands.
#include "audio/jackworker.h"

JackWorker::JackWorker(QObject* parent) : QObject(parent) {}
JackWorker::~JackWorker() = default;
bool JackWorker::isAudioEngineRunning() { return running; }
bool JackWorker::isAudioEngineActive() const { return false; }
void JackWorker::resetAudioEngine() {}
void JackWorker::setupJackServer() {}
void JackWorker::startJackServer() {}
void JackWorker::stopJackServer() {}
void JackWorker::setAudioSource(SourceType s) { source = s; }
void JackWorker::setActiveFilterType(FilterType) {}
void JackWorker::setVolumeLevel(int) {}
void JackWorker::setFilterConfig(int, int) {}
void JackWorker::setAudioFile(AudioFile<float>) {}
void JackWorker::setIsPlayingModified(bool) {}
void JackWorker::pingCPULoad() {}
