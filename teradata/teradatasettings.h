// The settings record of a TeradataWriter action, in declaration order. Defaults live here once; the XML
// writer and reader (teradatasettingsxml.cpp) and the panel work on these members.
#pragma once
#include "columntypes.h"
#include "teradata/fastload/fastloadscripttemplate.h"   // defaultScriptTemplate()

#include <QString>
#include <QStringList>
#include <QVector>

// One per defined column: the width and type of that column's record field.
struct Def
{
    // The type codes of the table of column types (Def::String, Def::Float, ...).
    using Type = columntypes::Code;
    using enum columntypes::Code;
    QString name;   // matched without regard to letter case; of several matches the last one counts
    int len = 1;
    int t = String;
};


struct TeradataWriterSettings
{
    int castChar = 0;        // 0 report an error, else truncate
    int castNumber = 0;      // non-zero: key columns as INTEGER instead of BIGINT
    int castFloat = 0;       // 0 error, 1 null, 2 NaN, 3 zero
    QString login = QStringLiteral("tduser");
    QString password;        // set to the defaultPassword setting by the constructor
    QString tdPID = QStringLiteral("127.0.0.1");
    QString tableName;
    QString fastLoadPath;
    QString Script;          // defaultScriptTemplate() unless the graph holds another
    QString CreateTable;
    QString flOptions;
    QString statusName = QStringLiteral("FASTLOAD_STATUS");
    int maxSession = 0;
    int minSession = 1;
    int memoryBufferSize = 1;
    int maxStringLength = 1000;
    QStringList Columns;
    QString testCol;
    QString testValue;
    bool writeAllRows = true;
    bool writeAllColumns = true;
    bool outputScript = false;
    bool debug = false;
    bool checkColumnNames = true;
    QVector<Def> Definitions;
};
