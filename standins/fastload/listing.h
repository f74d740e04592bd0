#pragma once

#include <QString>

#include <cstdio>
#include <string>

// The FastLoad-style listing on standard output. Every line ends in CR LF, as FastLoad's listing does
// (the optimize tool of the product relies on " show;\r\n"). Output is buffered and flushed after each
// statement, before the process ends and before a deliberate crash or hang.
class Listing
{
public:
    explicit Listing(std::FILE *out) : out(out) {}
    ~Listing() { flush(); }

    // "0007 text" and, for a statement over several lines, its further lines indented by 5 blanks.
    void echo(int number, const QString &statementText);
    // "**** hh:mm:ss text"
    void message(const QString &text);
    // A line as it stands.
    void line(const QString &text);
    void blank() { line(QString()); }
    void flush();

private:
    void raw(const QString &text);
    std::FILE *out;
    std::string buffer;
};
