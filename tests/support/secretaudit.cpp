#include "secretaudit.h"

#include "core/codec/gbk.h"
#include "core/codec/urlencode.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace sp::test {

namespace {

bool readJson(const QString &path, QJsonDocument *doc, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QJsonParseError parse;
    *doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        if (error)
            *error = path + QStringLiteral(": ") + parse.errorString();
        return false;
    }
    return true;
}

// JSON string escaping, the way Qt writes it (UTF-8 kept) and the way other writers do (every
// character beyond ASCII as \uXXXX).
QByteArray jsonEscaped(const QString &value, bool asciiOnly)
{
    QByteArray out;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += '\\';
            out += char(u);
        } else if (u == u'/') {
            out += '/';
        } else if (u < 0x20 || (asciiOnly && u > 0x7e)) {
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        } else {
            out += QString(c).toUtf8();
        }
    }
    return out;
}

QByteArray lowerHex(const QByteArray &percentEncoded)
{
    QByteArray out = percentEncoded;
    for (qsizetype i = 0; i + 2 < out.size(); ++i) {
        if (out[i] == '%') {
            out[i + 1] = char(QChar::toLower(char32_t(uchar(out[i + 1]))));
            out[i + 2] = char(QChar::toLower(char32_t(uchar(out[i + 2]))));
        }
    }
    return out;
}

} // namespace

QList<QPair<QString, QByteArray>> SecretAudit::formsOf(const QString &value)
{
    QList<QPair<QString, QByteArray>> forms;
    auto add = [&forms](const QString &name, const QByteArray &bytes) {
        if (bytes.isEmpty())
            return;
        for (const auto &f : forms) {
            if (f.second == bytes)
                return;
        }
        forms.append({name, bytes});
    };
    const QByteArray utf8 = value.toUtf8();
    const QByteArray gbk = Gbk::encode(value);
    add(QStringLiteral("in the clear"), utf8);
    add(QStringLiteral("GBK"), gbk);
    add(QStringLiteral("UTF-16"),
        QByteArray(reinterpret_cast<const char *>(value.utf16()), value.size() * 2));
    for (const auto &[name, bytes] :
         {std::pair{QStringLiteral("UTF-8"), utf8}, std::pair{QStringLiteral("GBK"), gbk}}) {
        const QByteArray percent = bytes.toPercentEncoding();
        QByteArray plus = percent;
        plus.replace("%20", "+");
        const QString what = QStringLiteral("URL-encoded ") + name;
        add(what, percent);
        add(what, plus);
        add(what, lowerHex(percent));
        add(what, lowerHex(plus));
        add(what + QStringLiteral(" (the program's encoder)"), UrlEncode(bytes).toLatin1());
    }
    add(QStringLiteral("escaped for JSON"), jsonEscaped(value, false));
    add(QStringLiteral("escaped for JSON"), jsonEscaped(value, true));
    add(QStringLiteral("escaped for HTML"), value.toHtmlEscaped().toUtf8());
    return forms;
}

bool SecretAudit::addWorld(const QString &worldFolder, QString *error)
{
    QJsonDocument sellers;
    QJsonDocument keys;
    if (!readJson(worldFolder + QStringLiteral("/sellers.json"), &sellers, error) ||
        !readJson(worldFolder + QStringLiteral("/appkeys.json"), &keys, error))
        return false;
    for (const QJsonValue &v : sellers.array()) {
        const QJsonObject seller = v.toObject();
        const QString nick = seller.value(QStringLiteral("nick")).toString();
        addSecret(QStringLiteral("password of ") + nick,
                  seller.value(QStringLiteral("password")).toString());
        for (const QJsonValue &s : seller.value(QStringLiteral("sessions")).toArray())
            addSecret(QStringLiteral("session key of ") + nick,
                      s.toObject().value(QStringLiteral("key")).toString());
    }
    for (const QJsonValue &v : keys.array()) {
        const QJsonObject key = v.toObject();
        addSecret(QStringLiteral("secret of application ") +
                      key.value(QStringLiteral("app_key")).toString(),
                  key.value(QStringLiteral("secret")).toString());
    }
    return true;
}

void SecretAudit::addSecret(const QString &label, const QString &value)
{
    if (value.isEmpty())
        return;
    for (const Secret &s : m_secrets) {
        if (s.forms.first().second == value.toUtf8())
            return;
    }
    m_secrets.append({label, formsOf(value)});
}

void SecretAudit::addFile(const QString &path)
{
    m_files.append(path);
}

void SecretAudit::addFolder(const QString &path)
{
    m_folders.append(path);
}

void SecretAudit::addText(const QString &where, const QByteArray &bytes)
{
    m_texts.append({where, bytes});
}

QList<SecretAudit::Finding> SecretAudit::scan()
{
    QList<QPair<QString, QByteArray>> places = m_texts;
    QStringList files = m_files;
    QStringList unreadable;
    for (const QString &folder : m_folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            places.append({QDir::toNativeSeparators(path), f.readAll()});
        else
            unreadable.append(QDir::toNativeSeparators(path));
    }
    m_scanned.clear();
    QList<Finding> findings;
    // A file the audit cannot read is one it cannot vouch for.
    for (const QString &path : unreadable)
        findings.append({path, QStringLiteral("the file"), QStringLiteral("could not be read")});
    for (const auto &[where, bytes] : places) {
        m_scanned.append(where);
        for (const Secret &secret : m_secrets) {
            for (const auto &[form, needle] : secret.forms) {
                if (bytes.contains(needle)) {
                    findings.append({where, secret.label, form});
                    break;
                }
            }
        }
    }
    return findings;
}

QString SecretAudit::describe(const QList<Finding> &findings)
{
    QStringList lines;
    for (const Finding &f : findings)
        lines << f.where + QStringLiteral(": ") + f.label + QStringLiteral(", ") + f.form;
    return lines.join(QLatin1Char('\n'));
}

} // namespace sp::test
