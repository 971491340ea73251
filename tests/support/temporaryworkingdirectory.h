#pragma once

#include <QString>
#include <QTemporaryDir>

// Makes a fresh empty directory the working directory while it lives, so
// every test starts without an "audio_testing.db", and restores the old one.
class TemporaryWorkingDirectory {
public:
    TemporaryWorkingDirectory();
    ~TemporaryWorkingDirectory();
    TemporaryWorkingDirectory(const TemporaryWorkingDirectory&) = delete;
    TemporaryWorkingDirectory& operator=(const TemporaryWorkingDirectory&) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString& fileName) const;

    // Everybody may read, nobody may write (root aside: see UnprivilegedScope).
    bool makeReadOnly();
    bool makeFileReadOnly(const QString& fileName);

private:
    QString previousDirectory;
    QTemporaryDir directory;
};
