#include "temporaryworkingdirectory.h"

#include <QDir>
#include <QFile>

TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previousDirectory(QDir::currentPath())
{
    if (directory.isValid())
        QDir::setCurrent(directory.path());
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory()
{
    QDir::setCurrent(previousDirectory);
    // A test may have made the directory read-only; it must still go away.
    QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool TemporaryWorkingDirectory::isValid() const
{
    return directory.isValid() && QDir::currentPath() == QDir(directory.path()).canonicalPath();
}

QString TemporaryWorkingDirectory::path() const
{
    return directory.path();
}

QString TemporaryWorkingDirectory::filePath(const QString& fileName) const
{
    return directory.filePath(fileName);
}

bool TemporaryWorkingDirectory::makeReadOnly()
{
    return QFile::setPermissions(directory.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
                                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool TemporaryWorkingDirectory::makeFileReadOnly(const QString& fileName)
{
    return QFile::setPermissions(filePath(fileName), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
}
