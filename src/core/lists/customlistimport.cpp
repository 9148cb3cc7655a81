#include "core/lists/customlistimport.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/base/timing.h"
#include "core/codec/gbk.h"
#include "core/db/backgroundreader.h"
#include "core/db/transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <limits>

namespace sp {

namespace {

constexpr qint64 kChunk = 256 * 1024;
// Prices stay below this many yuan, so ten-thousandths are exact in a real.
constexpr qint64 kPriceLimitYuan = 100000000000LL;
constexpr int kReasonsShown = 20;

struct Utf8Check
{
    bool valid = true;
    bool threeByte = false;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
void CheckUtf8(const QByteArray &bytes, Utf8Check *check)
{
    const auto *s = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        uint cp = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
        } else {
            check->valid = false;
            return;
        }
        if (i + len > n) {
            check->valid = false;
            return;
        }
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                check->valid = false;
                return;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
            check->valid = false;
            return;
        }
        if (len == 3)
            check->threeByte = true;
        i += len;
    }
}

QString captionOf(CustomListKind kind, int field)
{
    return CustomList::columnCaptions(kind).value(field + 1);
}

// A value quoted in a reason, cut so that a long field cannot flood the message.
QString shown(QStringView value)
{
    constexpr int kShown = 32;
    if (value.size() <= kShown)
        return value.toString();
    return value.left(kShown).toString() + QStringLiteral("...");
}

QString fieldCountReason(CustomListKind kind, const QString &text, qsizetype count)
{
    const int want = kind == CustomListKind::Price ? 2 : 6;
    QString reason = QStringLiteral("应有 %1 个以逗号分隔的字段,实有 %2 个").arg(want).arg(count);
    if (text.contains(QChar(0xFF0C)))
        reason += QStringLiteral("(全角逗号\"，\"不是分隔符)");
    else if (text.contains(QLatin1Char('\t')))
        reason += QStringLiteral("(制表符不是分隔符)");
    else if (text.contains(QLatin1Char(';')))
        reason += QStringLiteral("(分号不是分隔符)");
    return reason;
}

std::optional<qint64> parseQuantity(const QString &text, QString *reason)
{
    const QStringView t = BlanksTrimmed(text);
    const bool negative = t.startsWith(QLatin1Char('-'));
    const auto digits = ParseDigits(negative ? t.mid(1) : t);
    if (!digits) {
        if (reason)
            *reason = QStringLiteral("数量 \"%1\" 不是整数").arg(shown(text));
        return std::nullopt;
    }
    const qint64 value = negative ? -*digits : *digits;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        if (reason)
            *reason = QStringLiteral("数量 \"%1\" 超出范围(%2 到 %3)")
                          .arg(shown(text))
                          .arg(std::numeric_limits<qint32>::min())
                          .arg(std::numeric_limits<qint32>::max());
        return std::nullopt;
    }
    return value;
}

QString importFailure(const QString &errors)
{
    return QStringLiteral("导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:") +
           errors;
}

CustomImportResult failedImport(const QString &errors)
{
    CustomImportResult r;
    r.message = importFailure(errors);
    return r;
}

} // namespace

// ---- reader ----

CustomFileReader::CustomFileReader(QIODevice *device) : m_device(device) {}

bool CustomFileReader::fill()
{
    if (m_bufferPos < m_buffer.size())
        return true;
    if (m_eof)
        return false;
    // A small file needs no full chunk.
    const qint64 left = m_device->isSequential() ? kChunk : m_device->size() - m_device->pos();
    const qint64 chunk = qBound<qint64>(1, left, kChunk);
    m_buffer.resize(chunk);
    m_bufferPos = 0;
    const qint64 got = m_device->read(m_buffer.data(), chunk);
    if (got <= 0) {
        m_buffer.clear();
        m_eof = true;
        if (got < 0)
            m_error = QStringLiteral("读取文件失败: ") + m_device->errorString();
        return false;
    }
    m_buffer.resize(got);
    return true;
}

bool CustomFileReader::rewind()
{
    m_buffer.clear();
    m_bufferPos = 0;
    m_eof = false;
    m_pendingCr = false;
    m_number = 0;
    if (!m_device->seek(m_start)) {
        m_error = QStringLiteral("读取文件失败: ") + m_device->errorString();
        return false;
    }
    return true;
}

bool CustomFileReader::readLine(QByteArray *bytes, bool *tooLong)
{
    bytes->clear();
    *tooLong = false;
    if (m_pendingCr) {
        // The last line ended in CR at the end of a chunk: an LF next is part of that end.
        m_pendingCr = false;
        if (fill() && m_buffer.at(m_bufferPos) == '\n')
            ++m_bufferPos;
    }
    bool started = false;
    for (;;) {
        if (!fill())
            return m_error.isEmpty() && started;
        const char *data = m_buffer.constData();
        const qsizetype size = m_buffer.size();
        qsizetype i = m_bufferPos;
        while (i < size && data[i] != '\n' && data[i] != '\r')
            ++i;
        const qsizetype len = i - m_bufferPos;
        if (len > 0) {
            started = true;
            if (!*tooLong) {
                if (bytes->size() + len > kMaxLineBytes) {
                    *tooLong = true;
                    bytes->clear();
                    bytes->squeeze();
                } else {
                    bytes->append(data + m_bufferPos, len);
                }
            }
        }
        m_bufferPos = i;
        if (i < size) {
            const char end = data[i];
            ++m_bufferPos;
            if (end == '\r') {
                if (m_bufferPos < size) {
                    if (data[m_bufferPos] == '\n')
                        ++m_bufferPos;
                } else {
                    m_pendingCr = true;
                }
            }
            return true;
        }
    }
}

bool CustomFileReader::scan(QString *error)
{
    m_error.clear();
    m_start = 0;
    m_lines = 0;
    if (!m_device->seek(0)) {
        *error = QStringLiteral("读取文件失败: ") + m_device->errorString();
        return false;
    }
    const QByteArray head = m_device->peek(3);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        *error = QStringLiteral("文件是 UTF-16 编码,请另存为 UTF-8 或 ANSI(GBK) 编码后再导入");
        return false;
    }
    m_bom = head.startsWith("\xEF\xBB\xBF");
    m_start = m_bom ? 3 : 0;
    if (!rewind()) {
        *error = m_error;
        return false;
    }
    Utf8Check check;
    QByteArray bytes;
    bool tooLong = false;
    while (readLine(&bytes, &tooLong)) {
        if (m_lines < std::numeric_limits<int>::max())
            ++m_lines;
        if (!m_bom && check.valid && !tooLong)
            CheckUtf8(bytes, &check);
    }
    if (!m_error.isEmpty()) {
        *error = m_error;
        return false;
    }
    m_encoding = m_bom || (check.valid && check.threeByte) ? CustomFileEncoding::Utf8
                                                           : CustomFileEncoding::Gbk;
    if (!rewind()) {
        *error = m_error;
        return false;
    }
    return true;
}

bool CustomFileReader::next(CustomFileLine *line)
{
    QByteArray bytes;
    bool tooLong = false;
    if (!readLine(&bytes, &tooLong))
        return false;
    line->number = ++m_number;
    line->text.clear();
    line->error.clear();
    if (tooLong) {
        line->error = QStringLiteral("这一行超过 64 KB");
        return true;
    }
    if (m_encoding == CustomFileEncoding::Utf8) {
        Utf8Check check;
        CheckUtf8(bytes, &check);
        if (!check.valid) {
            line->error = QStringLiteral("含有不是 UTF-8 编码的字节");
            return true;
        }
        line->text = QString::fromUtf8(bytes);
    } else {
        line->text = Gbk::decode(bytes);
        // GBK maps no sequence to U+FFFD: one here is a byte that is no GBK.
        if (line->text.contains(QChar(QChar::ReplacementCharacter))) {
            line->text.clear();
            line->error = QStringLiteral("含有无法识别的字符(文件应为 GBK 或 UTF-8 编码的文本)");
        }
    }
    return true;
}

// ---- the line rule ----

std::optional<qint64> ParseCustomPrice(const QString &text, QString *reason)
{
    const auto bad = [&](const QString &why) -> std::optional<qint64> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const QStringView t = BlanksTrimmed(text);
    if (t.isEmpty())
        return bad(QStringLiteral("价格为空"));
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QStringView whole = dot < 0 ? t : t.left(dot);
    const QStringView fraction = dot < 0 ? QStringView() : t.mid(dot + 1);
    const auto notNumber = [&] {
        return bad(QStringLiteral("价格 \"%1\" 不是有效的价格(数字,最多 2 位小数,不能为负)")
                       .arg(shown(text)));
    };
    if (dot >= 0 && (fraction.isEmpty() || !ParseDigits(fraction)))
        return notNumber();
    // Prices are whole cents, as the shop takes them and the comparison reads them.
    if (fraction.size() > 2)
        return bad(QStringLiteral("价格 \"%1\" 最多 2 位小数(以分为单位)").arg(shown(text)));
    if (whole.isEmpty() && dot < 0)
        return notNumber();
    qint64 yuan = 0;
    if (!whole.isEmpty()) {
        for (const QChar c : whole)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return notNumber();
        const auto digits = ParseDigits(whole);
        if (!digits || *digits >= kPriceLimitYuan)
            return bad(QStringLiteral("价格 \"%1\" 超出范围").arg(shown(text)));
        yuan = *digits;
    }
    qint64 part = 0;
    if (!fraction.isEmpty()) {
        part = *ParseDigits(fraction);
        for (qsizetype i = fraction.size(); i < 4; ++i)
            part *= 10;
    }
    return yuan * 10000 + part;
}

QString CustomPriceText(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Magnitudes in unsigned arithmetic, so the smallest value has one too.
    const quint64 magnitude =
        negative ? quint64(0) - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

std::optional<CustomRecord> ParseCustomLine(CustomListKind kind, const QString &text,
                                            QString *reason)
{
    const auto bad = [&](const QString &why) -> std::optional<CustomRecord> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const qsizetype want = kind == CustomListKind::Price ? 2 : 6;
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() != want)
        return bad(fieldCountReason(kind, text, fields.size()));
    for (const QChar c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            return bad(
                QStringLiteral("含有控制字符(0x%1)")
                    .arg(QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper()));
    }
    CustomRecord record;
    for (int i = 0; i < want - 1; ++i) {
        const int limit = CustomList::maxLength(kind, i);
        if (fields.at(i).size() > limit)
            return bad(QStringLiteral("%1超过 %2 个字符").arg(captionOf(kind, i)).arg(limit));
        record.texts << fields.at(i);
    }
    QString why;
    const auto value = kind == CustomListKind::Price ? ParseCustomPrice(fields.last(), &why)
                                                     : parseQuantity(fields.last(), &why);
    if (!value)
        return bad(why);
    record.value = *value;
    return record;
}

bool IsCustomListHeader(CustomListKind kind, const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const QStringList captions = CustomList::columnCaptions(kind).mid(1);
    if (fields.size() != captions.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (Trim(fields.at(i)).compare(captions.at(i), Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

// ---- the import ----

CustomImportResult ImportCustomList(const QSqlDatabase &db, CustomListKind kind,
                                    const QString &path, bool append,
                                    const CustomImportProgress &progress)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return failedImport(QStringLiteral("文件不存在: ") + path);
    if (info.isDir())
        return failedImport(QStringLiteral("这是一个文件夹,不是文件: ") + path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failedImport(QStringLiteral("无法打开文件: ") + file.errorString());
    CustomFileReader reader(&file);
    QString error;
    if (!reader.scan(&error))
        return failedImport(error);
    const int lines = reader.lineCount();

    QSqlDatabase conn = db;
    Transaction transaction(conn);
    StageFailure f;
    const auto dbError = [&] { return failedImport(QStringLiteral("数据库错误: ") + f.error); };
    if (!transaction.begin(&f))
        return dbError();
    const QString table = CustomList::tableName(kind);
    QSqlQuery q(conn);
    // Replace mode's delete belongs to the same transaction: a failure brings the rows back.
    if (!append && !RunStatement(q, QStringLiteral("delete from ") + table, &f))
        return dbError();
    QSqlQuery insert(conn);
    const QString sql =
        kind == CustomListKind::Price
            ? QStringLiteral("insert into TB_Source_Price (outer_id, Price) values (?, ?)")
            : QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, "
                             "oldcode, num) values (?, ?, ?, ?, ?, ?)");
    if (!insert.prepare(sql)) {
        StatementFailed(insert, &f);
        return dbError();
    }

    QElapsedTimer clock;
    clock.start();
    const qint64 interval = Timing::ms(100);
    qint64 lastReport = -1;
    QStringList reasons;
    int bad = 0;
    int count = 0;
    bool firstData = true;
    CustomFileLine line;
    while (reader.next(&line)) {
        if (progress && (lastReport < 0 || clock.elapsed() - lastReport >= interval)) {
            progress(line.number, lines);
            lastReport = clock.elapsed();
        }
        QString reason = line.error;
        if (reason.isEmpty()) {
            if (Trim(line.text).isEmpty())
                continue;
            const bool first = firstData;
            firstData = false;
            if (first && IsCustomListHeader(kind, line.text))
                continue;
            const auto record = ParseCustomLine(kind, line.text, &reason);
            if (record && bad == 0) {
                int i = 0;
                for (const QString &t : record->texts)
                    insert.bindValue(i++, t);
                insert.bindValue(i, kind == CustomListKind::Price
                                        ? (record->value % 10000 == 0
                                               ? QVariant(record->value / 10000)
                                               : QVariant(double(record->value) / 10000.0))
                                        : QVariant(record->value));
                if (!RunStatement(insert, &f))
                    return failedImport(
                        QStringLiteral("第 %1 行: 数据库错误: %2").arg(line.number).arg(f.error));
                ++count;
            }
        } else {
            firstData = false;
        }
        if (!reason.isEmpty()) {
            ++bad;
            if (reasons.size() < kReasonsShown)
                reasons << QStringLiteral("第 %1 行: %2").arg(line.number).arg(reason);
        }
    }
    if (!reader.error().isEmpty())
        return failedImport(reader.error());
    if (bad > 0) {
        QString errors = reasons.join(QStringLiteral("\r\n"));
        if (bad > reasons.size())
            errors += QStringLiteral("\r\n另有 %1 行也有错误").arg(bad - reasons.size());
        return failedImport(errors);
    }
    if (count == 0)
        return failedImport(QStringLiteral("文件中没有数据"));
    if (!transaction.commit(&f))
        return dbError();
    CustomImportResult r;
    r.ok = true;
    r.imported = count;
    r.message = CustomListText::importSuccess(kind, count);
    return r;
}

// ---- the importer off the GUI thread ----

CustomListImporter::CustomListImporter(const QString &databasePath, QObject *parent)
    : QObject(parent),
      // The program's connection may be writing a moment: wait for it rather than fail.
      m_connection(std::make_unique<ConnectionThread>(databasePath,
                                                      QStringLiteral("CustomListImporter"),
                                                      ConnectionThread::Access::Write, 10000))
{
    qRegisterMetaType<sp::CustomImportResult>();
}

// Queued behind an import in flight: it ends (commits or rolls back) first.
CustomListImporter::~CustomListImporter() = default;

bool CustomListImporter::start(CustomListKind kind, const QString &path, bool append)
{
    if (m_running)
        return false;
    m_running = true;
    QPointer<CustomListImporter> self(this);
    m_connection->post([self, kind, path, append](const QSqlDatabase &db, const QString &error) {
        const auto report = [self](int line, int lines) {
            QMetaObject::invokeMethod(self.data(), [self, line, lines] {
                if (self)
                    emit self->progress(line, lines);
            });
        };
        const CustomImportResult result =
            error.isEmpty() ? ImportCustomList(db, kind, path, append, report)
                            : failedImport(QStringLiteral("数据库错误: ") + error);
        QMetaObject::invokeMethod(self.data(), [self, result] {
            if (!self)
                return;
            self->m_running = false;
            emit self->finished(result);
        });
    });
    return true;
}

} // namespace sp
