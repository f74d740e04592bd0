// Base of every graph action. The host owns the actions; an action owns its settings and run objects.
// Run protocol: prepareRun(), then the run function until it returns true, then close(); wakeAll() may be
// called from another thread at any time to abort.
#pragma once
#include "ombrixcore_global.h"
#include "xmlnode.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class GlobalParameters;
class OneRow;
class QPixmap;
class QTextStream;
class QWidget;
class UpdateClassWidget;

class OMBRIXCORE_EXPORT ActionItem
{
public:
    using RunFunction = bool (*)(ActionItem *);

    ActionItem(XMLNode node, GlobalParameters *globalParameters);

    // Virtual slots, in the host's order.
    virtual const char *typeName() const = 0;
    virtual UpdateClassWidget *createInterface(QWidget *parent);
    virtual QPixmap *getIcon(double size);
    virtual bool addPinIn();
    virtual bool addPinOut();
    virtual bool removePinIn(int pin);
    virtual bool removePinOut(int pin);
    virtual QString getDescription() const;
    virtual void openHelpPage();
    virtual QStringList getFileTypes() const;
    virtual QStringList getCategories() const;
    virtual QStringList getKeywords() const;
    virtual QStringList getAlternativeNames() const;
    virtual ActionItem *clone();
    virtual void saveXML(QTextStream &out, const QString &hostText) = 0;
    virtual bool prepareRun();
    virtual int close();
    virtual void setRunFunction();
    virtual void wakeAll();
    virtual double computeCompletion();
    virtual bool completionIn2Pass();
    virtual bool canRunInParallel();
    virtual bool fullTableRequiredToComputeMetas();
    virtual QString getHDFile();
    virtual qint64 getHDTime();
    virtual void clearHDFile();
    virtual ~ActionItem();
    virtual ActionItem *newInstance(XMLNode node, GlobalParameters *globalParameters) = 0;

    // Writes "<" typeName() and the host's common attributes (id, name, version, position); the start
    // tag is left open. hostText is what the host passed to saveXML.
    void saveAI(QTextStream &out, const QString &hostText, double version);
    QString expandFile(const QString &path) const;
    int getIdx() const;

    // Pins, action side.
    // The pins are used once or twice per row: the common case is inline, the rest out of line.
    OneRow *getNextRowFromInPin(int pin);       // null: end of data
    OneRow *getOutputRowForOutputPin(int pin)   // the same row object for the whole run
    {
        if (size_t(pin) < outputs.size() && outputs[size_t(pin)])
            return outputs[size_t(pin)].get();
        return makeOutputRow(pin);
    }
    void setRowReadyForOutput(int pin)
    {
        if (size_t(pin) < outputReady.size())
            outputReady[size_t(pin)] = 1;
        else
            growOutputReady(pin);
    }

    // Pins, host side (the runner and tests). A source yields the next row or null at end of data.
    void connectInputPin(int pin, std::function<OneRow *()> source);
    // True (and cleared) when the action marked its output row ready since the last call; the host reads
    // the row only after the run function has returned.
    bool takeRowReadyForOutput(int pin)
    {
        if (size_t(pin) >= outputReady.size() || !outputReady[size_t(pin)])
            return false;
        outputReady[size_t(pin)] = 0;
        return true;
    }
    int nPinIn() const;
    int nPinOut() const;
    // For actions whose pin layout differs from one in, one out (a source has no input pin).
    void setPinCounts(int in, int out);

    // Host-side identity within a graph.
    void setIdx(int idx);
    QString nodeName() const;
    void setNodeName(const QString &name);

    GlobalParameters *globalParameters = nullptr;
    RunFunction runFunction = nullptr;
    unsigned char hasError = 0;
    unsigned char hasWarning = 0;
    int kindCode = 0;
    int auxKindCode = 0;

protected:
    XMLNode node;

private:
    int idx = 0;
    QString name;
    double x = 0, y = 0;
    int pinsIn = 1, pinsOut = 1;
    std::vector<std::function<OneRow *()>> inputs;
    std::vector<std::unique_ptr<OneRow>> outputs;
    std::vector<unsigned char> outputReady;   // bytes, not bits: set and cleared on every row

    OneRow *makeOutputRow(int pin);
    void growOutputReady(int pin);
};
