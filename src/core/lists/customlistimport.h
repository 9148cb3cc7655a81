#pragma once

#include "core/lists/customlist.h"

#include <QIODevice>
#include <QMetaType>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace sp {

// How an import file's bytes are read: a UTF-8 BOM is dropped; without one the file is UTF-8
// when all of it is valid UTF-8 and it holds at least one three-byte character (a Chinese
// text), otherwise GBK. A UTF-16 BOM is refused.
enum class CustomFileEncoding { Utf8, Gbk };

// One line of an import file. Blank lines are returned too, so numbers stay those of the file.
struct CustomFileLine
{
    int number = 0; // 1-based
    QString text;   // decoded, without its line end
    // Why the line cannot be read (not clean in its encoding, longer than kMaxLineBytes);
    // empty when it decoded cleanly.
    QString error;
};

// Reads an import file line by line without holding it in memory: scan() makes one pass to
// learn the encoding and count the lines, next() a second one that decodes each line. Lines
// end in CR LF, LF or a lone CR; the last may have none.
class CustomFileReader final
{
public:
    static constexpr qint64 kMaxLineBytes = 64 * 1024;

    // `device` is open for reading and can seek (a file, a buffer); it stays the caller's.
    explicit CustomFileReader(QIODevice *device);

    // False with the reason in `error` for a UTF-16 BOM or a read error.
    bool scan(QString *error);
    CustomFileEncoding encoding() const { return m_encoding; }
    // The file's lines (blank ones included), known after scan().
    int lineCount() const { return m_lines; }
    // The next line; false at the end or on a read error (then error() says so).
    bool next(CustomFileLine *line);
    QString error() const { return m_error; }

private:
    bool fill();
    bool rewind();
    bool readLine(QByteArray *bytes, bool *tooLong);

    QIODevice *m_device;
    CustomFileEncoding m_encoding = CustomFileEncoding::Gbk;
    bool m_bom = false;
    qint64 m_start = 0; // after the BOM
    int m_lines = 0;
    int m_number = 0;
    bool m_pendingCr = false; // the last line ended in CR: an LF next belongs to it
    QByteArray m_buffer;
    qint64 m_bufferPos = 0;
    bool m_eof = false;
    QString m_error;
};

// One good line of an import, its fields exactly as between the commas.
struct CustomRecord
{
    QStringList texts; // price: code; stock: code, colour, size, SKU code, 货号
    qint64 value = 0;  // price: ten-thousandths of a yuan; stock: the quantity
};

// The line rule: exactly 2 (price) or 6 (stock) comma-separated fields; each text within its
// column's length; a price is digits with an optional "." and 1-2 decimals (".5" is 0.5; not
// negative, not empty), a quantity an optional minus and digits within 32 bits; spaces around
// a number allowed. Nothing with the reason (in Chinese, for the failure text) in `reason`.
std::optional<CustomRecord> ParseCustomLine(CustomListKind kind, const QString &text,
                                            QString *reason);
// The price rule alone (also for the price edit): ten-thousandths of a yuan, or nothing with
// the reason in `reason` (when given).
std::optional<qint64> ParseCustomPrice(const QString &text, QString *reason);
// True when the line is the list's own column header ("主商家编码,价格" / the six stock
// captions), which a spreadsheet often writes first; any other header line is a bad line.
bool IsCustomListHeader(CustomListKind kind, const QString &text);
// A price read by the line rule (ten-thousandths) as the list shows it: 12.5, 9.99, 100.
QString CustomPriceText(qint64 tenThousandths);

struct CustomImportResult
{
    bool ok = false;
    int imported = 0; // rows written (0 on failure: nothing is written then)
    // The text to show as it stands: the success text, or "导入失败请检查csv文件内容是否正确."
    // + CR LF + "其中 0 项已被导入." + "ERROR:" + the reasons: "ERROR:文件中没有数据" for a file
    // without data lines, "第 n 行: " + reason for each of the first 20 bad lines (one per line)
    // and a count of the rest, or the file or database error.
    QString message;
};

// progress(line, lines): the line reached and the file's line count, at most every 100 ms.
using CustomImportProgress = std::function<void(int line, int lines)>;

// Imports a file into a list on `db` (the caller's thread): the whole file or nothing. In
// replace mode (append false) the old rows go in the same transaction, so a bad line, a
// storing error or a killed program leaves the list as it was. An empty file changes nothing.
CustomImportResult ImportCustomList(const QSqlDatabase &db, CustomListKind kind,
                                    const QString &path, bool append,
                                    const CustomImportProgress &progress = {});

class ConnectionThread;

// Runs ImportCustomList off the GUI thread on a connection of its own to the database file,
// and reports to the thread the importer lives in. One import at a time.
class CustomListImporter final : public QObject
{
    Q_OBJECT

public:
    explicit CustomListImporter(const QString &databasePath, QObject *parent = nullptr);
    // Waits for an import in flight to end (it commits or rolls back as a whole).
    ~CustomListImporter() override;

    // False (and nothing starts) while an import runs.
    bool start(CustomListKind kind, const QString &path, bool append);
    bool isRunning() const { return m_running; }

signals:
    // For the caption CustomListText::importProgressCaption(kind, line, lines).
    void progress(int line, int lines);
    void finished(const sp::CustomImportResult &result);

private:
    std::unique_ptr<ConnectionThread> m_connection;
    bool m_running = false;
};

} // namespace sp

Q_DECLARE_METATYPE(sp::CustomImportResult)
