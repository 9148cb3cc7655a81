#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sp::test {

// Looks for the secrets of a test world in everything a run wrote. Each secret is searched in
// the clear and in the shapes it takes on its way to a file: UTF-8, GBK and UTF-16 text,
// URL-encoded from UTF-8 or GBK (either case of hex digits, blank as "+" or "%20"), escaped
// for JSON and for HTML. Findings name the place, the secret's label and the shape, never
// the secret itself, so a failing test does not print it either.
class SecretAudit final
{
public:
    struct Finding
    {
        QString where;
        QString label;
        QString form;
    };

    // The sellers' passwords and session keys (sellers.json) and the application secrets
    // (appkeys.json) of a topsim world folder.
    bool addWorld(const QString &worldFolder, QString *error = nullptr);
    void addSecret(const QString &label, const QString &value);
    int secretCount() const { return int(m_secrets.size()); }

    // What is scanned: one file, every file below a folder, or a text the run kept elsewhere
    // (a log fetched over HTTP, a widget's text).
    void addFile(const QString &path);
    void addFolder(const QString &path);
    void addText(const QString &where, const QByteArray &bytes);
    // The files and texts that were scanned by the last scan(), for a test to check the
    // audit saw what it should.
    QStringList scannedPlaces() const { return m_scanned; }

    QList<Finding> scan();
    static QString describe(const QList<Finding> &findings);

    // The shapes of one value, each with its name.
    static QList<QPair<QString, QByteArray>> formsOf(const QString &value);

private:
    struct Secret
    {
        QString label;
        QList<QPair<QString, QByteArray>> forms;
    };
    QList<Secret> m_secrets;
    QStringList m_files;
    QStringList m_folders;
    QList<QPair<QString, QByteArray>> m_texts;
    QStringList m_scanned;
};

} // namespace sp::test
