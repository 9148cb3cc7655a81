#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace sp {

// A child the program cannot work without, looked up by objectName. A name that no longer
// matches stops the program at once with the name, instead of leaving a command that
// silently does nothing.
template <class T> T *requireObject(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    if (!found)
        qFatal("'%s' has no %s named '%s'", qPrintable(root->objectName()),
               T::staticMetaObject.className(), qPrintable(name));
    return found;
}

} // namespace sp
