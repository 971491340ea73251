#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <vector>

// Compressed audio files for tests, written by libsndfile, and what
// libsndfile decodes from a file: the reference that the program's playback
// of those formats is held to.
namespace TestSndFile {

enum class Format { Flac16, Mp3, OggVorbis, Opus };

// One vector per channel, all of one length; Opus takes 8, 12, 16, 24 or 48 kHz only.
bool write(const QString& path, const std::vector<std::vector<float>>& channels, int sampleRate, Format format);
// The bytes such a file holds; empty when libsndfile cannot write it.
QByteArray bytes(const std::vector<std::vector<float>>& channels, int sampleRate, Format format);

struct Decoded {
    std::vector<std::vector<float>> channels; // empty when libsndfile cannot read the file
    int sampleRate = 0;
};
Decoded read(const QString& path);

} // namespace TestSndFile

Q_DECLARE_METATYPE(TestSndFile::Format)
