#pragma once

#include "core/top/topanswerreader.h"

#include <QList>
#include <QString>

namespace sp {

// What a written row of a stock or price run holds in the shop after the write.
enum class ReadBackField { Quantity, Price };

// One row of a finished run to read again: what was sent, and where the result goes.
struct ReadBackRow
{
    QString key;           // the comparison list's key (TB_Object.Uniqid) to tick again
    QString numIid;
    QString skuId;         // empty for an item without SKUs
    QString skuProperties; // a price row's SKU when its id is not known
    ReadBackField field = ReadBackField::Quantity;
    QString sent;          // what the shop should hold now: a count, or a price in yuan
    qint64 historyRow = 0; // the run's history row this is, 0 when none
};

// A row whose shop value is not the value sent.
struct ReadBackMismatch
{
    ReadBackRow row;
    QString shop; // the shop's value as it answered, or empty when the shop has no such row
    QString note; // why it may differ, for the history and the user
};

// The item read every read-back request asks for.
QString ReadBackMethod();
QString ReadBackFields();

// "店铺中读取不到" and the like: what the history shows for a row the shop did not return.
QString ReadBackMissingText();

// Compares one answer of the item read with the rows of its batch (rows of other items are
// passed over). Every row either matches or lands in `mismatches`. False, with `reason` and
// nothing added, when the answer is not the method's own or a value it gives for a row of
// the batch is no count or no price: a garbled answer never passes for a shop value.
bool CompareReadBack(const TopReading &reading, const QList<ReadBackRow> &rows,
                     QList<ReadBackMismatch> *mismatches, QString *reason);

// A quantity a few pieces below the one sent is most likely sold meanwhile: the note for
// that, or empty.
QString SaleNote(qint64 sent, qint64 shop);

} // namespace sp
