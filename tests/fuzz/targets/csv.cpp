// The host's CSV files: whatever the reader accepts, written back by the writer and read again, gives
// the same header (names and column types) and the same rows, value for value in their stored forms.
#include "standins/host/csvformat.h"
#include "tests/fuzz/fuzzsupport.h"
#include "standins/ombrixcore/onerow.h"

#include <QFile>
#include <vector>

namespace {

using Cell = std::vector<uint8_t>;
using Rows = std::vector<std::vector<Cell>>;

// The stored bytes of column i: 4 for a key, 8 for a float, prefix and units for a text.
Cell storedBytes(const OneRow &row, int i)
{
    const uint8_t *p = row.value(i);
    const int type = row.getMetaType(i).type;
    if (type == MetaInfo::Key)
        return Cell(p, p + 4);
    if (type == MetaInfo::Float)
        return Cell(p, p + 8);
    uint32_t v = 0;
    int n = 0;
    for (;;) {
        v |= uint32_t(p[n] & 0x7F) << (7 * n);
        if ((p[n++] & 0x80) || n == 4)
            break;
    }
    return Cell(p, p + n + (v > 0 ? 2 * size_t(v - 1) : 0));
}

struct Table
{
    QStringList names;
    QVector<int> types;
    Rows rows;
};

// Reads the file; false when the reader refuses it (then *error says why).
bool readAll(const QString &path, Table *table, QString *error)
{
    CsvReader reader;
    if (reader.open(path, error))
        return false;
    table->names = reader.columnNames();
    table->types = reader.columnTypes();
    OneRow row;
    reader.setLayout(row);
    for (;;) {
        const CsvReader::Result r = reader.next(row, error);
        if (r == CsvReader::End)
            return true;
        if (r == CsvReader::Failed)
            return false;
        std::vector<Cell> cells;
        for (int i = 0; i < row.nColumns(); ++i)
            cells.push_back(storedBytes(row, i));
        table->rows.push_back(std::move(cells));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::scratch();
    const QString in = dir + QStringLiteral("/in.csv"), out = dir + QStringLiteral("/out.csv");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fuzz::fail("cannot write the input file");
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    Table first;
    QString error;
    if (!readAll(in, &first, &error))
        return 0;

    CsvWriter writer;
    fuzz::check(!writer.open(out, &error), "the writer opens", error);
    // The writer takes rows laid out like the reader's, pointing at the values read.
    OneRow row;
    row.setNumberOfColumns(int(first.names.size()));
    for (int i = 0; i < first.names.size(); ++i) {
        row.setColName(i, first.names.at(i));
        row.setMetaType(i, MetaInfo{first.types.at(i), -1});
    }
    for (const auto &cells : first.rows) {
        const uint8_t **values = row.getAllColForWrite();
        for (size_t i = 0; i < cells.size(); ++i)
            values[i] = cells[i].data();
        fuzz::check(!writer.writeRow(row, &error), "the writer takes every row read", error);
    }
    if (first.rows.empty()) {
        // No row: the writer has nothing to write a header from; nothing more to compare.
        writer.cancel();
        return 0;
    }
    fuzz::check(!writer.commit(&error), "the written file is committed", error);

    Table second;
    fuzz::check(readAll(out, &second, &error), "a written file reads back", error);
    fuzz::check(second.names == first.names, "the header's names come back",
                first.names.join(QLatin1Char('|')) + QStringLiteral(" / ") + second.names.join(QLatin1Char('|')));
    fuzz::check(second.types == first.types, "the column types come back");
    fuzz::check(second.rows.size() == first.rows.size(), "every row comes back",
                QStringLiteral("%1 rows read, %2 read back").arg(first.rows.size()).arg(second.rows.size()));
    for (size_t r = 0; r < first.rows.size(); ++r)
        for (size_t c = 0; c < first.rows[r].size(); ++c)
            fuzz::check(first.rows[r][c] == second.rows[r][c], "every value comes back",
                        QStringLiteral("row %1, column %2").arg(r + 1).arg(c + 1));
    return 0;
}
