#include "rowstore.h"

#include "standins/tddb/tderror.h"

#include <sqlite3.h>

#include <functional>
#include <string_view>

namespace {

constexpr int parcelLengthMismatch = 2673; // the record does not match the DEFINE

uint64_t hashOf(const std::string &s)
{
    return std::hash<std::string_view>()(std::string_view(s));
}

bool prepareStatement(sqlite3 *db, const QString &sql, sqlite3_stmt **st)
{
    const QByteArray u = sql.toUtf8();
    return sqlite3_prepare_v2(db, u.constData(), int(u.size()), st, nullptr) != SQLITE_OK;
}

void bindValue(sqlite3_stmt *st, int i, const CellValue &v)
{
    switch (v.kind) {
    case CellValue::Null: sqlite3_bind_null(st, i); break;
    case CellValue::Integer: sqlite3_bind_int64(st, i, v.i); break;
    case CellValue::Real:
        // SQLite keeps neither NaN nor the sign of zero in a REAL: such a FLOAT is stored as its bits.
        if (tddb::floatNeedsBits(v.d))
            sqlite3_bind_blob(st, i, &v.d, sizeof v.d, SQLITE_STATIC);
        else
            sqlite3_bind_double(st, i, v.d);
        break;
    case CellValue::Text: sqlite3_bind_text(st, i, v.s.data(), int(v.s.size()), SQLITE_STATIC); break;
    case CellValue::Blob: sqlite3_bind_blob(st, i, v.s.data(), int(v.s.size()), SQLITE_STATIC); break;
    }
}

void readValue(sqlite3_stmt *st, int i, bool isFloat, CellValue *v)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: v->kind = CellValue::Integer; v->i = sqlite3_column_int64(st, i); break;
    case SQLITE_FLOAT: v->kind = CellValue::Real; v->d = sqlite3_column_double(st, i); break;
    case SQLITE_TEXT:
        v->kind = CellValue::Text;
        v->s.assign(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), size_t(sqlite3_column_bytes(st, i)));
        break;
    case SQLITE_BLOB:
        v->kind = CellValue::Blob;
        v->s.assign(static_cast<const char *>(sqlite3_column_blob(st, i)), size_t(sqlite3_column_bytes(st, i)));
        if (isFloat && tddb::floatFromStored(v->s, &v->d))
            v->kind = CellValue::Real;
        break;
    default: v->kind = CellValue::Null; break;
    }
}

} // namespace

RowStore::RowStore(sqlite3 *db, Layout l) : db(db), layout(std::move(l))
{
    const int nColumns = int(layout.target.columns.size());
    values.resize(size_t(nColumns));
    stored.resize(size_t(nColumns));
    for (int c = 0; c < nColumns; ++c)
        allColumns.push_back(c);
    for (int c : layout.target.primaryIndex)
        indexColumns.push_back(c);
    fieldOffsets.resize(size_t(layout.fields.size()));
    fieldSizes.resize(size_t(layout.fields.size()));
}

RowStore::~RowStore()
{
    sqlite3_finalize(insertTarget);
    sqlite3_finalize(insertError1);
    sqlite3_finalize(insertError2);
    sqlite3_finalize(selectRow);
    for (HashIndex *h : {&rowHashes, &indexHashes}) {
        sqlite3_finalize(h->find);
        sqlite3_finalize(h->add);
    }
    sqlite3_exec(db, "DROP TABLE IF EXISTS temp.ombrix_load_rows; DROP TABLE IF EXISTS temp.ombrix_load_index", nullptr,
                 nullptr, nullptr);
}

QString RowStore::sqliteError(const QString &what) const
{
    return QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(db)));
}

bool RowStore::prepare(QString *why)
{
    QStringList names, marks;
    for (const tddb::ColumnDef &c : layout.target.columns) {
        names << tddb::sqliteQuoted(c.name);
        marks << QStringLiteral("?");
    }
    const QString cols = names.join(QLatin1Char(','));
    const QString qs = marks.join(QLatin1Char(','));
    const QString target = tddb::sqliteQuoted(layout.target.name);
    if (prepareStatement(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(target, cols, qs), &insertTarget)
        || prepareStatement(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(tddb::sqliteQuoted(layout.errorTable2), cols, qs), &insertError2)
        || prepareStatement(db, QStringLiteral("INSERT INTO %1 VALUES (?,?,?)")
                                    .arg(tddb::sqliteQuoted(layout.errorTable1)), &insertError1)
        || prepareStatement(db, QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(cols, target), &selectRow)) {
        *why = sqliteError(QStringLiteral("cannot prepare the load"));
        return true;
    }
    // The hashes of the stored rows (and of their unique primary index values) live in temporary tables
    // of this connection, in a file of SQLite's: memory stays flat however many rows are loaded.
    const std::pair<HashIndex *, const char *> indexes[] = {{&rowHashes, "ombrix_load_rows"}, {&indexHashes, "ombrix_load_index"}};
    for (const auto &[h, name] : indexes) {
        const QString table = QStringLiteral("temp.") + QLatin1String(name);
        if (sqlite3_exec(db, QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (h INTEGER NOT NULL, r INTEGER NOT NULL);"
                                            "CREATE INDEX %1_h ON %2 (h)")
                                 .arg(table, QLatin1String(name)).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK
            || prepareStatement(db, QStringLiteral("SELECT r FROM %1 WHERE h=?").arg(table), &h->find)
            || prepareStatement(db, QStringLiteral("INSERT INTO %1 (h, r) VALUES (?, ?)").arg(table), &h->add)) {
            *why = sqliteError(QStringLiteral("cannot prepare the load"));
            return true;
        }
    }
    return false;
}

int RowStore::findRow(HashIndex &index, uint64_t hash, const std::string &wanted, const std::vector<int> &columns)
{
    sqlite3_reset(index.find);
    sqlite3_bind_int64(index.find, 1, int64_t(hash));
    int rc;
    while ((rc = sqlite3_step(index.find)) == SQLITE_ROW)
        if (sameStoredRow(sqlite3_column_int64(index.find, 0), wanted, columns)) {
            sqlite3_reset(index.find);
            return 1;
        }
    sqlite3_reset(index.find);
    return rc == SQLITE_DONE ? 0 : -1;
}

bool RowStore::remember(HashIndex &index, uint64_t hash, int64_t rowid)
{
    sqlite3_reset(index.add);
    sqlite3_bind_int64(index.add, 1, int64_t(hash));
    sqlite3_bind_int64(index.add, 2, rowid);
    return sqlite3_step(index.add) != SQLITE_DONE;
}

bool RowStore::decode(const unsigned char *record, int length, int *errorCode, int *errorField)
{
    const int nFields = int(layout.fields.size());
    const int indicatorBytes = layout.indicators ? (nFields + 7) / 8 : 0;
    *errorField = -1;
    int pos = indicatorBytes;
    if (length < indicatorBytes) {
        *errorCode = parcelLengthMismatch;
        return true;
    }
    for (int f = 0; f < nFields; ++f) {
        const FieldDef &fd = layout.fields.at(f);
        int size = fd.size();
        if (fd.variableLength()) {
            if (pos + 2 > length) {
                *errorCode = parcelLengthMismatch;
                return true;
            }
            size = record[pos] | (record[pos + 1] << 8);
            pos += 2;
            if (size > fd.length) {
                *errorCode = parcelLengthMismatch;
                *errorField = f;
                return true;
            }
        }
        if (pos + size > length) {
            *errorCode = parcelLengthMismatch;
            return true;
        }
        fieldOffsets[size_t(f)] = pos;
        fieldSizes[size_t(f)] = size;
        pos += size;
    }
    if (pos != length) {
        *errorCode = parcelLengthMismatch;
        return true;
    }
    const int nColumns = int(layout.target.columns.size());
    for (int c = 0; c < nColumns; ++c) {
        const int f = layout.columnFields.at(c);
        const tddb::ColumnDef &col = layout.target.columns.at(c);
        CellValue &v = values[size_t(c)];
        const bool isNull = f < 0 || (layout.indicators && (record[f / 8] & (0x80 >> (f % 8))));
        if (isNull) {
            if (col.notNull) {
                *errorCode = tddb::NullInNotNull;
                *errorField = f;
                return true;
            }
            v.setNull();
            continue;
        }
        const int rc = convertField(layout.fields.at(f), record + fieldOffsets[size_t(f)], fieldSizes[size_t(f)], col,
                                    layout.trimTrailing, &v);
        if (rc) {
            *errorCode = rc;
            *errorField = f;
            return true;
        }
    }
    return false;
}

bool RowStore::toErrorTable1(int code, int field, const unsigned char *record, int length, QString *why)
{
    sqlite3_reset(insertError1);
    sqlite3_bind_int(insertError1, 1, code);
    const QByteArray name = field >= 0 ? layout.fields.at(field).name.toUtf8() : QByteArray();
    sqlite3_bind_text(insertError1, 2, name.constData(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insertError1, 3, record, length, SQLITE_STATIC);
    if (sqlite3_step(insertError1) != SQLITE_DONE) {
        *why = sqliteError(QStringLiteral("cannot write error table 1"));
        return true;
    }
    return false;
}

bool RowStore::insertValues(sqlite3_stmt *st, QString *why)
{
    sqlite3_reset(st);
    for (size_t c = 0; c < values.size(); ++c)
        bindValue(st, int(c) + 1, values[c]);
    if (sqlite3_step(st) != SQLITE_DONE) {
        *why = sqliteError(QStringLiteral("cannot store a row"));
        return true;
    }
    return false;
}

void RowStore::buildKey(const std::vector<int> &columns, std::string *k) const
{
    k->clear();
    for (int c : columns)
        appendKey(values[size_t(c)], k);
}

bool RowStore::sameStoredRow(int64_t rowid, const std::string &wanted, const std::vector<int> &columns)
{
    sqlite3_reset(selectRow);
    sqlite3_bind_int64(selectRow, 1, rowid);
    if (sqlite3_step(selectRow) != SQLITE_ROW)
        return false;
    storedKey.clear();
    for (int c : columns) {
        readValue(selectRow, c, layout.target.columns.at(c).type == tddb::ColumnType::Float, &stored[size_t(c)]);
        appendKey(stored[size_t(c)], &storedKey);
    }
    sqlite3_reset(selectRow);
    return storedKey == wanted;
}

RowStore::Outcome RowStore::store(const unsigned char *record, int length, QString *why)
{
    int code = 0, field = -1;
    if (decode(record, length, &code, &field))
        return toErrorTable1(code, field, record, length, why) ? Outcome::Failed : Outcome::ErrorTable1;

    auto lookupFailed = [&] {
        *why = sqliteError(QStringLiteral("cannot look for duplicates"));
        return Outcome::Failed;
    };
    buildKey(allColumns, &key);
    const uint64_t rowHash = hashOf(key);
    const int duplicate = findRow(rowHashes, rowHash, key, allColumns);
    if (duplicate < 0)
        return lookupFailed();
    if (duplicate > 0)
        return Outcome::Duplicate;
    uint64_t indexHash = 0;
    if (layout.target.uniquePrimaryIndex) {
        buildKey(indexColumns, &indexKey);
        indexHash = hashOf(indexKey);
        const int taken = findRow(indexHashes, indexHash, indexKey, indexColumns);
        if (taken < 0)
            return lookupFailed();
        if (taken > 0)
            return insertValues(insertError2, why) ? Outcome::Failed : Outcome::ErrorTable2;
    }
    if (insertValues(insertTarget, why))
        return Outcome::Failed;
    const int64_t rowid = sqlite3_last_insert_rowid(db);
    if (remember(rowHashes, rowHash, rowid) || (layout.target.uniquePrimaryIndex && remember(indexHashes, indexHash, rowid)))
        return lookupFailed();
    return Outcome::Loaded;
}
