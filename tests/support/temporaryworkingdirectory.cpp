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
