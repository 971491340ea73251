#pragma once

#include "scratchdirectory.h"

#include <QString>

// Makes a fresh empty directory the working directory while it lives, so a
// test of what the program writes there starts without an
// "audio_testing.db", and restores the old one.
class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

    bool isValid() const;
    QString path() const { return directory.path(); }
    QString filePath(const QString& fileName) const { return directory.filePath(fileName); }

    // Everybody may read, nobody may write (root aside: see UnprivilegedScope).
    bool makeReadOnly() { return directory.makeReadOnly(); }
    bool makeFileReadOnly(const QString& fileName) { return directory.makeFileReadOnly(fileName); }

private:
    QString previousDirectory;
    ScratchDirectory directory;
};
