// Placeholder until the decoder lands.
#include "audiofile/audiofile.h"

template <class T>
AudioFile<T>::AudioFile()
{
    samples.resize(1);
}
template AudioFile<float>::AudioFile();
