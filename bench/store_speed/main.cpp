// store_speed_bench: how the note store, the note text parser and the start-up compare with their
// raw peers (raw SQLCipher statements on a copy of the same file, libcmark, a bare Qt Quick
// window). Not a test: run it by hand on a release build, ideally on an idle machine.
//
//   build/release/bench/store_speed_bench [--quick] [--only library,changeset,merge,parse,startup]
//                                         [--sizes 1000,10000,100000]

#include "bench_table.h"
#include "core/app/app_folders.h"
#include "parse_row.h"
#include "startup_row.h"
#include "store_rows.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

using namespace orvane;
using namespace orvane::bench;

// Reads the options, points the app's folders at a temporary one, runs the chosen groups and
// prints the table. The exit code tells only whether the benchmark ran: a missed goal still
// returns 0, while a missing temporary folder or an exception returns 1.
int main(int argc, char *argv[])
{
    // Must exist before the parser reads the arguments and before applicationDirPath() is asked
    // for below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneStoreSpeedBench"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Store, parser and start-up speed against raw peers"));
    parser.addHelpOption();
    const QCommandLineOption quick(QStringLiteral("quick"), QStringLiteral("Fewer runs, and no 100k library"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Comma-separated groups: library, changeset, merge, parse, startup"),
                                  QStringLiteral("groups"));
    const QCommandLineOption sizes(QStringLiteral("sizes"), QStringLiteral("Library sizes (default 1000,10000,100000)"),
                                   QStringLiteral("notes"));
    parser.addOptions({quick, only, sizes});
    // Ends the program by itself on --help or an unknown option.
    parser.process(app);

    const bool isQuick = parser.isSet(quick);
    // Only membership counts. The groups run in the fixed order below, so "--only parse,library"
    // still measures the library first, and a name that matches no group runs nothing.
    const QStringList groups = parser.isSet(only)
                                   ? parser.value(only).split(u',', Qt::SkipEmptyParts)
                                   : QStringList{QStringLiteral("library"), QStringLiteral("changeset"),
                                                 QStringLiteral("merge"), QStringLiteral("parse"),
                                                 QStringLiteral("startup")};
    QList<int> librarySizes;
    // Explicit sizes win over --quick: "--quick --sizes 500" measures one library of 500 notes,
    // with the smaller run counts.
    const QString sizeList = parser.isSet(sizes) ? parser.value(sizes)
                             : isQuick            ? QStringLiteral("1000,10000")
                                                  : QStringLiteral("1000,10000,100000");
    for (const QString &size : sizeList.split(u',', Qt::SkipEmptyParts))
        librarySizes.append(size.toInt());

    // The defaults of StoreRuns serve the full benchmark; --quick replaces them along with the two
    // counts below.
    StoreRuns runs;
    int parseRuns = 20;
    int startupRuns = 15;
    if (isQuick) {
        runs = StoreRuns{60, 60, 10, 10};
        parseRuns = 6;
        startupRuns = 5;
    }

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
    // Only a warning, as the run goes on. Missing optimisation or the address sanitizer would slow
    // the project's own code and distort the ratios.
    std::printf("warning: this is not a release build; its figures say little\n");
#endif

    // Deleted with its contents when main returns, on the failure paths too.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", folder.errorString().toLocal8Bit().constData());
        return 1;
    }
    const QDir root(folder.path());
    // Nothing of the app's reaches the user's own folders.
    AppFolders::setRootsForTesting(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("support")),
                                   root.filePath(QStringLiteral("temp")));

    // Read before any group runs, to compare with the reading at the end; a high figure here means
    // that the machine was already busy.
    const QString loadBefore = loadAverages();
    std::printf("Load average before: %s\n", loadBefore.toUtf8().constData());
    std::vector<Row> rows;
    // Prints each row as soon as it is measured and keeps it for the table, so finished rows have
    // been shown even if a later group fails.
    const auto add = [&rows](const Row &row) {
        printProgress(row);
        rows.push_back(row);
    };
    // An exception from any group ends the whole run: the remaining groups and the final table are
    // skipped. Both ways out put the app's folder roots back.
    try {
        if (groups.contains(QStringLiteral("library"))) {
            for (const int notes : librarySizes) {
                std::printf("Library of %d notes…\n", notes);
                std::fflush(stdout);
                // One library size yields several rows, while each of the other groups adds a
                // single one.
                for (const Row &row : measureLibrary(root.absolutePath(), notes, runs))
                    add(row);
            }
        }
        if (groups.contains(QStringLiteral("changeset")))
            add(measureChangeset(root.absolutePath(), runs));
        if (groups.contains(QStringLiteral("merge")))
            add(measureMerge(root.absolutePath(), runs));
        // The only group that is given no folder.
        if (groups.contains(QStringLiteral("parse")))
            add(measureParse(parseRuns));
        if (groups.contains(QStringLiteral("startup"))) {
            // Beside this program, and the app library in the build's data folder, so that a
            // copied build tree (bench/ and data/) still measures itself.
            const QDir programs(QCoreApplication::applicationDirPath());
            // The home folder lies inside the temporary one. The library path is relative to this
            // program's folder: from build/release/bench it leads to build/release/data/libapp.so.
            add(measureStartup(root.filePath(QStringLiteral("home")),
                               StartupPrograms{programs.filePath(QStringLiteral("store_speed_host_probe")),
                                               programs.filePath(QStringLiteral("store_speed_bare_probe")),
                                               programs.filePath(QStringLiteral("../data/libapp.so"))},
                               startupRuns));
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        AppFolders::resetRootsForTesting();
        return 1;
    }
    AppFolders::resetRootsForTesting();
    // The second load reading is taken here, after all the groups, so it reflects the benchmark's
    // own load as well.
    printTable(rows, loadBefore, loadAverages());
    return 0;
}
