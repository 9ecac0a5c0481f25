// Times the copy engine, set up as the backup window sets it (8192-byte
// blocks, both bars), against cp in the same run, on two directories: 10 000
// files of 4 KB, and 100 files of 256 MB in all. Each round copies into an
// empty directory, the engine and cp by turns. The files lie in a temporary
// directory below the given directory (default: $TMPDIR or /tmp). A second
// argument "small" or "large" runs one case alone.
#include "data_care/Dfcopy.h"
#include "platform/fs/drives.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

void clear(const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    ::sync();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void writeFiles(const QString& dir, int files, qint64 size)
{
    QDir().mkpath(dir);
    QByteArray block(int(std::min<qint64>(size, 1 << 20)), Qt::Uninitialized);
    for (int i = 0; i < files; ++i) {
        QFile f(dir + QStringLiteral("/datei%1.db").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = size; left > 0;) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
    // Both read from the page cache.
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        while (!f.read(1 << 20).isEmpty()) {}
    }
}

struct Times {
    std::vector<double> engine, cp;
};

// The engine copies C:\<from>\*.* into C:\<to>_ENGINE, cp the same directory
// into <to>_cp, by turns.
bool compare(const QString& drive, const QString& from, int files, int rounds, Times& times)
{
    platform::TDFGauge total, file;
    data_care::TDFCopy engine;
    engine.WriteBufferSize(8192);
    engine.SetOverWrite(true);
    engine.SetOverWriteMsg(false);
    engine.WriteCopyProgressGauge(&total);
    engine.WriteFileProgressGauge(&file);
    int reported = 0;
    engine.OnChange = [&](QObject*, int n, const QString&, const QString&) { reported = n; };

    const QString source = drive + QLatin1Char('/') + from;
    const QString engineTarget = drive + QLatin1Char('/') + from.toUpper() + QStringLiteral("_ENGINE");
    const QString cpTarget = drive + QLatin1Char('/') + from + QStringLiteral("_cp");
    for (int round = 0; round < rounds; ++round) {
        clear(engineTarget);
        QElapsedTimer t;
        t.start();
        engine.WriteSource(QStringLiteral("C:\\%1\\*.*").arg(from));
        engine.WriteDest(QStringLiteral("C:\\%1_ENGINE").arg(from));
        const bool ok = engine.Run();
        times.engine.push_back(t.nsecsElapsed() / 1e9);
        if (!ok || reported != files) {
            std::fprintf(stderr, "engine run failed\n");
            return false;
        }

        clear(cpTarget);
        t.start();
        const int rc = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source + QStringLiteral("/."), cpTarget});
        times.cp.push_back(t.nsecsElapsed() / 1e9);
        if (rc != 0) {
            std::fprintf(stderr, "cp failed\n");
            return false;
        }
    }
    clear(engineTarget);
    clear(cpTarget);
    return true;
}

void report(const char* title, const Times& t, double mb)
{
    const double e = median(t.engine), c = median(t.cp);
    const double eBest = *std::min_element(t.engine.begin(), t.engine.end());
    const double cBest = *std::min_element(t.cp.begin(), t.cp.end());
    std::printf("%s, %zu rounds, each into an empty directory\n", title, t.engine.size());
    std::printf("  engine (8192-byte blocks): median %.3f s (%.0f MB/s), best %.3f s\n", e, mb / e, eBest);
    std::printf("  cp -r:                     median %.3f s (%.0f MB/s), best %.3f s\n", c, mb / c, cBest);
    std::printf("  engine time / cp time: %.2f of the medians, %.2f of the best\n", e / c, eBest / cBest);
    std::printf("  speed engine / cp: %.2f of the medians, %.2f of the best\n", c / e, cBest / eBest);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir tmp(base + QStringLiteral("/copy_bench-XXXXXX"));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a directory below %s\n", qPrintable(base));
        return 1;
    }
    QDir().mkpath(tmp.filePath(QStringLiteral("config")));
    qputenv("BONZETTE_CONFIG_DIR", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
    const QString drive = tmp.filePath(QStringLiteral("c"));
    {
        QFile ini(tmp.filePath(QStringLiteral("config/engine.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Drives]\nC=" + QFile::encodeName(drive) + "\n");
    }
    platform::fs::DriveMap::instance().reload();
    platform::setDialogAnswerer([](const platform::DialogRequest& r) {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(r.text));
        return int(platform::mrAbort);
    });

    constexpr int kSmallFiles = 10000;
    constexpr qint64 kSmallSize = 4096;
    constexpr int kLargeFiles = 100;
    constexpr qint64 kLargeTotal = 256LL * 1024 * 1024;
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const bool runSmall = only != QLatin1String("large"), runLarge = only != QLatin1String("small");
    if (runSmall) writeFiles(drive + QStringLiteral("/Klein"), kSmallFiles, kSmallSize);
    if (runLarge) writeFiles(drive + QStringLiteral("/Gross"), kLargeFiles, kLargeTotal / kLargeFiles);

    std::printf("The bars move in the engine's 8192-byte blocks; the bytes behind them move in large kernel copies\n"
                "(copy_file_range, up to 512 blocks a call).\n\n");
    if (runSmall) {
        Times small;
        if (!compare(drive, QStringLiteral("Klein"), kSmallFiles, 5, small)) return 1;
        report("10000 files of 4 KB (40 MB)", small, double(kSmallFiles * kSmallSize) / (1024 * 1024));
        std::printf("  goal: engine time at most 1.5 times cp -r\n\n");
    }
    if (runLarge) {
        Times large;
        if (!compare(drive, QStringLiteral("Gross"), kLargeFiles, 9, large)) return 1;
        report("100 files, 256 MB in all", large, double(kLargeTotal) / (1024 * 1024));
        std::printf("  goal: speed at least 0.90 of cp\n");
    }
    return 0;
}
