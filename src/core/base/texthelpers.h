#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace sp {

// Small text helpers every layer shares.

// Removes leading and trailing characters with codes 0 to 32.
QString Trim(const QString &text);

// The pieces between occurrences of `delimiter`, empty pieces included; an empty text gives
// one empty piece.
QStringList SplitText(const QString &text, QChar delimiter);

// Digits and at most one inner '.', not empty, and at most one '0' before the '.'.
bool IsPlainNumber(const QString &text);

// Occurrences of `part` in `text`, overlapping ones included; 0 for an empty part.
int CountOccurrences(const QString &part, const QString &text);

// 1-based position of the n-th `ch` in `text`; 0 when there are fewer than n or n < 1.
int NthCharPosition(int n, QChar ch, const QString &text);

} // namespace sp
