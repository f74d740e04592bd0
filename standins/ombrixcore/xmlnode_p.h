// Inside of XMLNode: one parsed element. Immutable once parsed, so handles may share it freely.
#pragma once
#include "xmlnode.h"
#include <QList>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QVector>

struct XMLElementData
{
    QString name;
    QVector<QPair<QString, QString>> attributes;   // in document order
    QList<QSharedPointer<XMLElementData>> children; // element children in document order
    QString text;                                   // all character data directly inside, concatenated
    int line = 0;
    // The character data between the children: piece k stands before child k, the last one after the
    // last child (children.size() + 1 pieces once parsed; `text` is their concatenation).
    QVector<QString> pieces{QString()};

    static XMLNode handle(const QSharedPointer<XMLElementData> &element);
    static const XMLElementData *of(const XMLNode &node);
    // The element's character data exactly as parsed (getText drops the writers' line breaks).
    static QString rawText(const XMLNode &node);
};
