/*
 * Switches the process's working directory to a scratch directory for the object's lifetime.
 */
#include "temporaryworkingdirectory.h"

#include <QDir>

TemporaryWorkingDirectory::TemporaryWorkingDirectory()
    : previousDirectory(QDir::currentPath())
{
    if (directory.isValid())
        QDir::setCurrent(directory.path());
}

TemporaryWorkingDirectory::~TemporaryWorkingDirectory()
{
    QDir::setCurrent(previousDirectory);
}

bool TemporaryWorkingDirectory::isValid() const
{
    // The canonical path is compared because the current path may name the directory with its
    // links resolved.
    return directory.isValid() && QDir::currentPath() == QDir(directory.path()).canonicalPath();
}
