#pragma once

#include "recordfields.h"
#include "standins/tddb/tdschema.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Turns FastLoad records into rows of the target table: decodes the indicator bytes and fields of the
// DEFINE, converts each into its column, and inserts the row with prepared statements (the caller holds
// the transaction). A record that cannot be converted goes to error table 1 (error code, field name, the
// record); a row whose unique primary index is already taken goes to error table 2; a row equal in every
// column to one already loaded is a duplicate and is dropped, as FastLoad does.
//
// Duplicates are found through 64-bit hashes of the converted rows, kept in temporary tables of the
// connection (not in memory, which stays flat in the number of rows); a hash match is confirmed against
// the stored row, so a collision never drops a row.
class RowStore
{
public:
    enum class Outcome { Loaded, ErrorTable1, ErrorTable2, Duplicate, Failed };

    struct Layout
    {
        tddb::TableDef target;
        QString errorTable1;
        QString errorTable2;
        QList<FieldDef> fields;
        QList<int> columnFields; // per target column: field index, -1 = NULL
        bool indicators = false;
        bool trimTrailing = false;
    };

    RowStore(sqlite3 *db, Layout layout);
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    // Prepares the statements; true on failure with the cause in *why.
    [[nodiscard]] bool prepare(QString *why);
    // Stores one record. Failed: the database refused a write (cause in *why).
    [[nodiscard]] Outcome store(const unsigned char *record, int length, QString *why);

private:
    bool decode(const unsigned char *record, int length, int *errorCode, int *errorField);
    bool toErrorTable1(int code, int field, const unsigned char *record, int length, QString *why);
    bool insertValues(sqlite3_stmt *st, QString *why);
    struct HashIndex
    {
        sqlite3_stmt *find = nullptr;
        sqlite3_stmt *add = nullptr;
    };
    // 1 when a stored row of that hash equals `wanted` in `columns`, 0 when none, -1 on failure.
    int findRow(HashIndex &index, uint64_t hash, const std::string &wanted, const std::vector<int> &columns);
    bool remember(HashIndex &index, uint64_t hash, int64_t rowid);
    bool sameStoredRow(int64_t rowid, const std::string &key, const std::vector<int> &columns);
    void buildKey(const std::vector<int> &columns, std::string *key) const;
    QString sqliteError(const QString &what) const;

    sqlite3 *db;
    Layout layout;
    sqlite3_stmt *insertTarget = nullptr;
    sqlite3_stmt *insertError1 = nullptr;
    sqlite3_stmt *insertError2 = nullptr;
    sqlite3_stmt *selectRow = nullptr;

    std::vector<int> fieldOffsets; // per field, in the current record
    std::vector<int> fieldSizes;
    std::vector<CellValue> values;  // per target column
    std::vector<CellValue> stored;  // a row read back for confirmation
    std::vector<int> allColumns;
    std::vector<int> indexColumns;
    std::string key;
    std::string storedKey;
    std::string indexKey;
    HashIndex rowHashes;
    HashIndex indexHashes; // unique primary index only
};
