#include "benchmarks.h"

#include "platform/engines/cpu_support.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!orvane::probeCpu().runsEngines()) {
        std::printf("This processor lacks AVX2, FMA or F16C; the engines cannot run here.\n");
        return 1;
    }
    QTemporaryDir folder;
    orvane::bench::whisperRealTimeFactor(folder.path());
    orvane::bench::llamaOverhead(folder.path());
    return 0;
}
