// Times the copy engine, set up as the backup window sets it (8192-byte
// blocks, both bars), against cp on the same directory of 100 files of
// 256 MB in all, and reports the ratio of their speeds. The files lie in a
// temporary directory below the given directory (default: $TMPDIR or /tmp).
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

constexpr int kFiles = 100;
constexpr qint64 kTotal = 256LL * 1024 * 1024;
constexpr int kRounds = 9;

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
    {
        QFile ini(tmp.filePath(QStringLiteral("config/engine.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Drives]\nC=" + QFile::encodeName(tmp.filePath(QStringLiteral("c"))) + "\n");
    }
    platform::fs::DriveMap::instance().reload();
    platform::setDialogAnswerer([](const platform::DialogRequest& r) {
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(r.text));
        return int(platform::mrAbort);
    });

    const QString source = tmp.filePath(QStringLiteral("c/Daten"));
    QDir().mkpath(source);
    QByteArray block(1 << 20, Qt::Uninitialized);
    const qint64 fileSize = kTotal / kFiles;
    for (int i = 0; i < kFiles; ++i) {
        QFile f(source + QStringLiteral("/datei%1.db").arg(i, 3, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        for (qint64 left = fileSize; left > 0;) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            const qint64 n = std::min<qint64>(left, block.size());
            f.write(block.constData(), n);
            left -= n;
        }
    }
    // Both read from the page cache.
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        QFile f(source + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        while (!f.read(1 << 20).isEmpty()) {}
    }

    platform::TDFGauge total, file;
    data_care::TDFCopy engine;
    engine.WriteBufferSize(8192);
    engine.SetOverWrite(true);
    engine.SetOverWriteMsg(false);
    engine.WriteCopyProgressGauge(&total);
    engine.WriteFileProgressGauge(&file);
    int reported = 0;
    engine.OnChange = [&](QObject*, int n, const QString&, const QString&) { reported = n; };

    const QString engineTarget = tmp.filePath(QStringLiteral("c/ZIEL_ENGINE"));
    const QString cpTarget = tmp.filePath(QStringLiteral("c/ziel_cp"));
    std::vector<double> engineTimes, cpTimes;
    for (int round = 0; round < kRounds; ++round) {
        clear(engineTarget);
        QElapsedTimer t;
        t.start();
        engine.WriteSource(QStringLiteral("C:\\DATEN\\*.*"));
        engine.WriteDest(QStringLiteral("C:\\ZIEL_ENGINE"));
        const bool ok = engine.Run();
        engineTimes.push_back(t.nsecsElapsed() / 1e9);
        if (!ok || reported != kFiles) {
            std::fprintf(stderr, "engine run failed\n");
            return 1;
        }

        clear(cpTarget);
        t.start();
        const int rc = QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source + QStringLiteral("/."), cpTarget});
        cpTimes.push_back(t.nsecsElapsed() / 1e9);
        if (rc != 0) {
            std::fprintf(stderr, "cp failed\n");
            return 1;
        }
    }
    clear(engineTarget);
    clear(cpTarget);

    const double e = median(engineTimes), c = median(cpTimes);
    const double eBest = *std::min_element(engineTimes.begin(), engineTimes.end());
    const double cBest = *std::min_element(cpTimes.begin(), cpTimes.end());
    const double mb = double(kTotal) / (1024 * 1024);
    std::printf("%d files, %.0f MB, %d rounds, each into an empty directory\n", kFiles, mb, kRounds);
    std::printf("engine (8192-byte blocks): median %.3f s (%.0f MB/s), best %.3f s\n", e, mb / e, eBest);
    std::printf("cp:                        median %.3f s (%.0f MB/s), best %.3f s\n", c, mb / c, cBest);
    std::printf("speed ratio engine/cp: %.2f of the medians, %.2f of the best (goal: at least 0.90)\n", c / e, cBest / eBest);
    return 0;
}
