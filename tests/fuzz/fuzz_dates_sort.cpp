// The date and sort helpers on texts a server chose: a date either reads as the same instant
// in Warsaw time or is refused with an error, and the list's sort of any cells keeps every
// row, compares each cell equal to itself and answers the same question both ways round.

#include "FuzzInput.h"
#include "browse/MessageGrid.h"
#include "service/Resources.h"
#include "service/ServiceError.h"
#include "service/WarsawTime.h"

#include <QSet>

#include <cstdio>
#include <cstdlib>

namespace {

int sign(int v)
{
    return (v > 0) - (v < 0);
}

void checkDate(const QString &utcText)
{
    QString local;
    try {
        local = utctowawa(utcText);
    } catch (const ServiceError &) {
        return;
    }
    FUZZ_CHECK(local.isEmpty() == utcText.trimmed().isEmpty());
    if (local.isEmpty())
        return;
    QDateTime utc = QDateTime::fromString(utcText.trimmed(), Qt::ISODateWithMs);
    if (utc.timeSpec() == Qt::LocalTime)
        utc = QDateTime(utc.date(), utc.time(), Qt::UTC);
    const int year = utc.toUTC().date().year();
    if (year < 1000 || year > 9998) // beyond four-digit years the text has no fixed form
        return;
    const QDateTime back = QDateTime::fromString(local, Qt::ISODateWithMs);
    FUZZ_CHECK(back.isValid());
    FUZZ_CHECK(back.toUTC() == utc.toUTC());
    const int offset = back.offsetFromUtc() / 60;
    FUZZ_CHECK(offset == 60 || offset == 120);
    FUZZ_CHECK(offset == warsawOffsetMinutes(utc));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    // Any column but the two that say which message a row holds.
    int col = in.byte() % kMsgColumns;
    if (col == colMailbox || col == colMessageId)
        col = colSubject;
    const bool ascend = in.byte() % 2;
    QStringList cells;
    while (!in.atEnd() && cells.size() < 64)
        cells.append(in.text('\n'));

    for (const QString &c : std::as_const(cells)) {
        checkDate(c);
        FUZZ_CHECK(compareCells(c, c) == 0);
    }
    for (qsizetype i = 1; i < cells.size(); ++i)
        FUZZ_CHECK(sign(compareCells(cells[i - 1], cells[i])) ==
                   -sign(compareCells(cells[i], cells[i - 1])));

    // Every cell in a row of its own, with the row's number as its message id.
    MessageGrid grid;
    QVector<MessageSummary> messages(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i)
        messages[i].messageId = QString::number(i);
    grid.fill(messages, 0, QStringLiteral("Skrzynka"));
    for (qsizetype i = 0; i < cells.size(); ++i)
        grid.setCell(col, grid.findMessage(QString::number(i)), cells[i]);
    grid.sort(col, ascend);
    QSet<QString> ids;
    for (int r = 1; r < grid.rowCount(); ++r)
        if (grid.holdsMessage(r))
            ids.insert(grid.cell(colMessageId, r));
    FUZZ_CHECK(ids.size() == cells.size());
    return 0;
}
