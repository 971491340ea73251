/*
 * Wraps a temporary directory that tests may lock against writing. The destructor gives the owner
 * full access back before the temporary directory's own cleanup runs, so its files can still be
 * removed.
 */
#include "scratchdirectory.h"

#include <QFile>

ScratchDirectory::ScratchDirectory() = default;

ScratchDirectory::~ScratchDirectory()
{
    // Writable again, so that its files can be removed.
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool ScratchDirectory::isValid() const
{
    return directory.isValid();
}

QString ScratchDirectory::path() const
{
    return directory.path();
}

QString ScratchDirectory::filePath(const QString& fileName) const
{
    return directory.filePath(fileName);
}

bool ScratchDirectory::makeReadOnly()
{
    // The owner keeps read and search rights, so files already inside stay reachable, but nobody
    // can create or remove entries.
    return QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool ScratchDirectory::makeFileReadOnly(const QString& fileName)
{
    // Only read bits remain; the file loses any write or execute bit.
    return QFile::setPermissions(filePath(fileName), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}
