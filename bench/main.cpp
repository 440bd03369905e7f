/*
 * Checks that the processor can run the engines, then runs the Whisper and Llama measurements one
 * after the other in a shared temporary folder, which is deleted when main returns.
 */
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
    // engine_bench [AUDIO_SECONDS [WHISPER_THREADS]]: the defaults are the figure's own (600, 6).
    const QStringList arguments = app.arguments();
    const int seconds = arguments.size() > 1 ? arguments[1].toInt() : 600;
    const int threads = arguments.size() > 2 ? arguments[2].toInt() : 6;
    QTemporaryDir folder;
    // toInt() gives 0 for text, so "abc 4" means 600 seconds and 4 threads.
    orvane::bench::whisperRealTimeFactor(folder.path(), seconds > 0 ? seconds : 600, threads > 0 ? threads : 6);
    orvane::bench::llamaOverhead(folder.path());
    return 0;
}
