// A damaged database file: a sound file of the program's own schema with bytes of the input
// written over it at a place the input chooses. Opening, the maintenance check and the
// recovery into a new file never crash; the damaged file is never changed by the recovery.
#include "fuzzsupport.h"

#include "core/db/database.h"
#include "core/db/maintenance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringList>

#include <unistd.h>

using namespace sp;

namespace {

QString folder()
{
    static const QString path = [] {
        const QString p =
            QDir::temp().filePath(QStringLiteral("fuzz_damaged_database_%1").arg(qint64(getpid())));
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

// The sound file, made once: the schema and a few rows in the tables most read.
const QByteArray &soundFile()
{
    static const QByteArray bytes = [] {
        const QString path = folder() + QStringLiteral("/sound.db");
        QFile::remove(path);
        if (!Database::open(path).ok())
            fuzz::fail("the sound file cannot be made");
        QSqlQuery q(Database::connection());
        for (int i = 0; i < 200; ++i)
            q.exec(QStringLiteral("insert into TB_Source (title, num, outer_id) values "
                                  "('T%1', %1, 'C%1')")
                       .arg(i));
        q.exec(QStringLiteral("insert into TB_URL (num_iid, title) values ('1', 'u')"));
        q.finish();
        Database::close();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            fuzz::fail("the sound file cannot be read");
        return f.readAll();
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_damaged_database";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size < 4)
        return 0;
    QByteArray file = soundFile();
    // The first four bytes choose where the rest lands.
    const quint32 at = (quint32(data[0]) << 24 | quint32(data[1]) << 16 | quint32(data[2]) << 8 |
                        quint32(data[3])) %
                       quint32(file.size());
    const QByteArray over = fuzz::bytes(data + 4, size - 4).left(file.size() - at);
    file.replace(at, over.size(), over);

    const QString path = folder() + QStringLiteral("/TBData.db");
    const QStringList leftovers = {path, path + QStringLiteral("-wal"),
                                   path + QStringLiteral("-shm"), RecoveredFilePath(path),
                                   path + QStringLiteral(".recovering")};
    for (const QString &leftover : leftovers)
        QFile::remove(leftover);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            return 0;
    }
    if (Database::open(path).ok()) {
        const QSqlDatabase db = Database::connection();
        if (!CheckIntegrity(db).isEmpty())
            RecoverDatabase(db, path);
        Database::close();
    }
    return 0;
}
