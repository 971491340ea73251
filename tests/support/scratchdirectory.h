#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh empty directory for a test's files. It goes away with everything
// in it, also after the test has made it read-only.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString& fileName) const;

    // Everybody may read, nobody may write (root aside: see UnprivilegedScope).
    bool makeReadOnly();
    bool makeFileReadOnly(const QString& fileName);

private:
    QTemporaryDir directory;
};
