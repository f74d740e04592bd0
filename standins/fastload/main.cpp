// The `fastload` stand-in: reads a FastLoad script on standard input, runs it against the local Teradata
// stand-in database and prints the listing on standard output. Exit code: FastLoad's return code.

#include "fastloadjob.h"
#include "fastloadoptions.h"
#include "listing.h"
#include "platform/coredump.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    // The script's LOGON carries the password in the clear for the whole job: no core file may hold it.
    (void)platform::excludeFromCoreDumps();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    FastLoadOptions options;
    QString why;
    Listing listing(stdout);
    if (parseFastLoadOptions(args, &options, &why)) {
        listing.message(QStringLiteral("fastload: %1").arg(why));
        listing.flush();
        std::fputs(fastloadUsage, stderr);
        return rcFatal;
    }
    if (options.help) {
        std::fputs(fastloadUsage, stdout);
        return rcNormal;
    }
    std::string script;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        script.append(buf, n);
    FastLoadJob job(options, listing);
    return job.run(QString::fromUtf8(script.data(), qsizetype(script.size())));
}
