#pragma once

// Reading and writing the program's database from a test.

#include <QString>

namespace sp::test {

// Runs `sql` on the program's connection; the test fails with the statement and the
// database's text when it does.
void exec(const QString &sql);

// The first value `sql` gives on the program's connection; "<none>" when it gives no row or
// fails.
QString scalar(const QString &sql);

} // namespace sp::test
