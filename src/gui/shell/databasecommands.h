#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

class Prompter;
struct AppConfig;

// The window's side of the local database: the questions and messages around opening it at
// start and around the two maintenance commands of the tools menu. The work is core's.

// Opens the database; on failure tells the user, and for a missing driver asks whether to
// look for it again. Returns false when the program has to end.
bool OpenDataModuleAsking(const AppConfig &config, Prompter &prompter,
                          const QString &programDisplayName);

// "对本机数据库进行优化...": asks, then re-creates the missing indexes and says so.
void RunOptimizeDatabaseCommand(const QSqlDatabase &db, Prompter &prompter);

// "安装 SQLCE 动态库(dll) ...": looks for the driver again and says whether it is there.
void RunInstallDriverCommand(const QString &programFolder, Prompter &prompter,
                             const QString &programDisplayName);
// The message for the driver's state: success only when the driver is really present.
void ReportDriver(bool present, Prompter &prompter, const QString &programDisplayName);

} // namespace sp
