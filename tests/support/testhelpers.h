#pragma once

#include <QObject>
#include <QString>
#include <QTest>

#include <functional>
#include <source_location>

class QNetworkReply;

namespace sp::test {

// The child of `parent` of type T named `name`. A missing one records a test failure that
// names it and returns nullptr; the caller returns at once (`if (!x) return;`), so a renamed
// widget fails the test instead of crashing it. Over QObject only: core-only tests link it too.
template <class T>
T *requireChild(const QObject *parent, const char *name,
                std::source_location at = std::source_location::current())
{
    T *child = parent ? parent->findChild<T *>(QString::fromUtf8(name)) : nullptr;
    if (!child) {
        const QString message =
            QStringLiteral("no %1 named '%2' under '%3'")
                .arg(QString::fromLatin1(T::staticMetaObject.className()), QString::fromUtf8(name),
                     parent ? parent->objectName() : QStringLiteral("<null>"));
        QTest::qFail(qPrintable(message), at.file_name(), int(at.line()));
    }
    return child;
}

// Waits until `reply` has finished, at most timeoutMs of real time (an answer of topsim on
// 127.0.0.1 comes in milliseconds; the bound only keeps a broken test from hanging). A reply
// still running then is aborted; false in that case.
bool waitForReply(QNetworkReply *reply, int timeoutMs = 15000);

// Runs the event loop until `condition` holds, at most timeoutMs of real time. Unlike
// QTest::qWaitFor, which sleeps 10 ms between its looks, timers of a scaled clock fire as
// often as they are due meanwhile.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

} // namespace sp::test
