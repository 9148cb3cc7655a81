#include "core/shell/tipsfile.h"

#include "core/codec/gbk.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringList>

namespace sp {

TipsFile::Content TipsFile::parse(const QByteArray &bytes)
{
    Content c;
    QString text = Gbk::decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break does not open another line.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return c;
    c.caption = lines.takeFirst();
    c.hint = lines.join(QString()).replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"));
    return c;
}

TipsFile::Content TipsFile::read(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parse(f.readAll());
}

bool TipsFile::write(const QString &path, const QString &pageText)
{
    // The window may read the file while the thread writes it: it sees the old text or the
    // new one, never half of it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Gbk::encode(pageText + QStringLiteral("\r\n"));
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

bool TipsFile::appendLog(const QString &path, const QString &text, const QDateTime &when)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QLocale locale = QLocale::system();
    const QString line = locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                         locale.toString(when.time(), QLocale::LongFormat) + QLatin1Char(' ') +
                         text + QStringLiteral("\r\n");
    const QByteArray bytes = Gbk::encode(line);
    return f.write(bytes) == bytes.size();
}

} // namespace sp
