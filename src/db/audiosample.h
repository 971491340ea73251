#pragma once

#include <QMetaType>
#include <QString>

// One imported audio file (a row of audio_samples).
struct AudioSample {
    int sampleId = 0;
    QString fileName;
    QString path;
};
Q_DECLARE_METATYPE(AudioSample)
