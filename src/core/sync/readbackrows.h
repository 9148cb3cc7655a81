#pragma once

#include "core/sync/runhistory.h"
#include "core/top/topanswerreader.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// What a written row of a stock or price run holds in the shop after the write.
enum class ReadBackField { Quantity, Price };

// One row of a finished run to read again: what was sent, and where the result goes.
struct ReadBackRow
{
    QString key; // the comparison list's key (TB_Object.Uniqid) to tick again
    QString numIid;
    QString skuId;         // empty for an item without SKUs
    QString skuProperties; // a price row's SKU when its id is not known
    ReadBackField field = ReadBackField::Quantity;
    QString sent;          // what the shop should hold now: a count, or a price in yuan
    qint64 historyRow = 0; // the run's history row this is, 0 when none
    // Written as a change (incremental stock): never ticked again, since sending the change
    // once more would add it twice; the shop's value becomes the list's target quantity.
    bool increment = false;
};

// What the shop holds for one row.
struct ReadBackResult
{
    ReadBackRow row;
    QString shop;                    // the shop's value as it answered, or ReadBackMissingText()
    RowCheck check = RowCheck::Same; // Same, Differs, or LowerSold (a sale in between)
    QString note;                    // why it may differ, for the user

    bool differs() const { return check != RowCheck::Same; }
};

// The item read every read-back request asks for.
QString ReadBackMethod();
QString ReadBackFields();

// "店铺中读取不到" and the like: what the history shows for a row the shop did not return.
QString ReadBackMissingText();

// Compares one answer of the item read with the rows of its batch (rows of other items are
// passed over): one result per row of the batch, appended to `results`. False, with `reason`
// and nothing added, when the answer is not the method's own or a value it gives for a row of
// the batch is no count or no price: a garbled answer never passes for a shop value.
bool CompareReadBack(const TopReading &reading, const QList<ReadBackRow> &rows,
                     QList<ReadBackResult> *results, QString *reason);

// The rows a finished stock or price run wrote (the shop accepted them), with the value each
// should hold now: a full quantity or a price as sent, an increment added to the quantity
// before it. False, with the reason, for an unknown run or one of another job.
bool ReadBackRowsOfRun(const QSqlDatabase &db, qint64 runId, QList<ReadBackRow> *rows,
                       QString *message);

// A quantity a few pieces below the one sent is most likely sold meanwhile: the note for
// that, or empty.
QString SaleNote(qint64 sent, qint64 shop);

} // namespace sp
