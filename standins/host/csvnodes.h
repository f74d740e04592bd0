// The host's own nodes that give a graph real input and output:
//   <readCSV id='1' version='1' file='input.csv'/>   a source: every record of the file on output pin 0
//   <writeCSV id='3' version='1' file='out.csv'/>    a sink: every row of input pin 0 into the file
// The file format is that of csvformat.h; relative paths are taken from the graph file's folder.
// A writeCSV file appears only when the whole graph ran to its end: a failed or stopped run leaves
// nothing (and an older file at the path stays as it was).
#pragma once
#include "actionitem.h"
#include "csvformat.h"

#include <memory>

class ReadCSVAction : public ActionItem
{
public:
    static constexpr char kTypeName[] = "readCSV";

    ReadCSVAction(XMLNode node, GlobalParameters *globalParameters);
    const char *typeName() const override { return kTypeName; }
    QString getDescription() const override;
    QStringList getCategories() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    int close() override;
    void setRunFunction() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    QString file;   // as written in the graph

    // The column names of the file's header (type suffixes removed); empty when it cannot be read.
    QStringList headerColumns() const;

private:
    static bool runReadCSV(ActionItem *action);

    std::unique_ptr<CsvReader> reader;
    qint64 rowCount = 0;
};

class WriteCSVAction : public ActionItem
{
public:
    static constexpr char kTypeName[] = "writeCSV";

    WriteCSVAction(XMLNode node, GlobalParameters *globalParameters);
    const char *typeName() const override { return kTypeName; }
    QString getDescription() const override;
    QStringList getCategories() const override;
    void saveXML(QTextStream &out, const QString &hostText) override;
    bool prepareRun() override;
    // Moves the file into place when the graph's run ended normally, drops it otherwise.
    int close() override;
    void setRunFunction() override;
    ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) override;

    QString file;

private:
    static bool runWriteCSV(ActionItem *action);

    std::unique_ptr<CsvWriter> writer;
};
