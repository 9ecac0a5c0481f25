// Times the copy engine against cp -r followed by sync -f on the target (the
// same durability: the engine's run ends with its files on the disk), in the
// same run and by turns:
//   - the engine alone, set up as the backup window sets it (8192-byte blocks,
//     both bars), on 10 000 files of 4 KB and on 100 files of 2.56 MB;
//   - a backup of the 10 000 files through the real backup window, from the
//     click on its start button to the last file on the disk.
// Every copy is compared with its source. The files lie in a temporary
// directory below the given directory (default: $TMPDIR or /tmp).
//   copy_bench [directory] [small|large|window [rounds]]   one case alone
// The window paints on the platform that QT_QPA_PLATFORM names (offscreen
// when it is not set).
#include "bench/support/figures.h"
#include "data_care/Dfcopy.h"
#include "data_care/TDFCopyUNIT1.h"
#include "platform/controls/dfgauge.h"
#include "platform/fs/drives.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

const QString kData = QStringLiteral("Programme/Morwenkel Vantorik/Bonzette/Daten");
const QString kBackup = QStringLiteral("Programme/Morwenkel Vantorik/Bonzette/Zidavav");

// An empty directory, with nothing of earlier rounds left to write back.
void clear(const QString& dir)
{
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    ::sync();
}

// Wall time, and the processor time of this process (self) or of the
// commands it ran and waited for (children), in seconds; wall -1 when the
// run failed.
struct Timing {
    double wall = -1, user = 0, system = 0;
};

class Stopwatch {
public:
    explicit Stopwatch(int who) : who_(who) { start(); }
    void start()
    {
        ::getrusage(who_, &at_);
        clock_.start();
    }
    Timing stop() const
    {
        Timing t;
        t.wall = clock_.nsecsElapsed() / 1e9;
        struct rusage now {};
        ::getrusage(who_, &now);
        t.user = seconds(now.ru_utime) - seconds(at_.ru_utime);
        t.system = seconds(now.ru_stime) - seconds(at_.ru_stime);
        return t;
    }

private:
    static double seconds(const timeval& v) { return v.tv_sec + v.tv_usec / 1e6; }
    int who_;
    struct rusage at_ {};
    QElapsedTimer clock_;
};

Timing failed() { return {}; }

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
    ::sync();
}

// Every file of the source is in the copy with the same bytes, and nothing else.
bool sameFiles(const QString& source, const QString& copy)
{
    const QStringList names = QDir(source).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    if (QDir(copy).entryList(QDir::Files | QDir::Hidden, QDir::Name) != names) return false;
    for (const QString& name : names) {
        QFile a(source + QLatin1Char('/') + name), b(copy + QLatin1Char('/') + name);
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) return false;
    }
    return !names.isEmpty();
}

// cp -r, then sync -f on the target.
Timing cpAndSync(const QString& source, const QString& target)
{
    clear(target);
    const Stopwatch watch(RUSAGE_CHILDREN);
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), source + QStringLiteral("/."), target}) != 0 ||
        QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), target}) != 0)
        return failed();
    const Timing t = watch.stop();
    return sameFiles(source, target) ? t : failed();
}

// The engine as the backup window sets it up.
Timing engineRun(const QString& drive, const QString& from, const QString& to, int files)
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
    clear(drive + QLatin1Char('/') + to);
    engine.WriteSource(QStringLiteral("C:\\%1\\*.*").arg(QString(from).replace(QLatin1Char('/'), QLatin1Char('\\'))));
    engine.WriteDest(QStringLiteral("C:\\%1").arg(to));
    const Stopwatch watch(RUSAGE_SELF);
    const bool ok = engine.Run();
    const Timing t = watch.stop();
    return ok && reported == files && sameFiles(drive + QLatin1Char('/') + from, drive + QLatin1Char('/') + to) ? t : failed();
}

// A backup through the backup window, shown on the screen: the click on the
// start button to the run's return, when the last file is on the disk.
Timing windowRun(data_care::TDatensicher& window, const QString& drive, int files)
{
    clear(drive + QLatin1Char('/') + kBackup);
    QApplication::processEvents();
    const Stopwatch watch(RUSAGE_SELF);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    const Timing t = watch.stop();
    const bool ok = window.Panel2->Caption() == data_care::kStatusCopied &&
                    window.Panel1->Caption().startsWith(QString::number(files) + QStringLiteral(" - ")) &&
                    sameFiles(drive + QLatin1Char('/') + kData, drive + QLatin1Char('/') + kBackup);
    return ok ? t : failed();
}

// What the window does for every file that the engine alone does not, each
// on its own, 10 000 times: the file line set and repainted at once (with
// the lines of a run), and the pending messages processed with nothing
// pending. Microseconds a file.
void windowShares(data_care::TDatensicher& window, int files)
{
    const QString from = QStringLiteral("C:\\PROGRAMME\\MORWENKEL VANTORIK\\BONZETTE\\DATEN\\datei%1.db");
    const QString to = QStringLiteral("C:\\PROGRAMME\\MORWENKEL VANTORIK\\BONZETTE\\ZIDAVAV\\datei%1.db");
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= files; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
        window.DFCopy1Change(window.DFCopy1, i, from.arg(n), to.arg(n));
    }
    const double line = t.nsecsElapsed() / 1e3 / files;
    t.start();
    for (int i = 0; i < files; ++i) platform::Application().ProcessMessages();
    const double messages = t.nsecsElapsed() / 1e3 / files;
    std::printf("The backup window's own work for each file, each part alone, %d times:\n"
                "  the file line set and repainted at once: %.1f us a file\n"
                "  the pending messages processed, none pending: %.1f us a file\n\n",
                files, line, messages);
}

// A figure, its goal as the largest time ratio to its reference, and the
// times of both.
struct Figure {
    const char* what;
    double maxRatio;
    const char* goal;
    std::vector<Timing> times, reference;
};

double median(const std::vector<Timing>& v, double Timing::*of)
{
    std::vector<double> d;
    for (const Timing& t : v) d.push_back(t.*of);
    return median(d);
}

double best(const std::vector<Timing>& v)
{
    return std::min_element(v.begin(), v.end(), [](const Timing& a, const Timing& b) { return a.wall < b.wall; })->wall;
}

// Runs each case and its reference by turns; false when a run failed.
using Case = std::pair<std::function<Timing()>, std::function<Timing()>>;

bool rounds(int count, const std::vector<Case>& cases, std::vector<Figure>& figures)
{
    for (int round = 0; round < count; ++round) {
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Timing a = cases[k].first(), b = cases[k].second();
            if (a.wall <= 0 || b.wall <= 0) {
                std::fprintf(stderr, "%s: a run failed or its copy differs from the source (%.3f s, cp %.3f s)\n",
                             figures[k].what, a.wall, b.wall);
                return false;
            }
            figures[k].times.push_back(a);
            figures[k].reference.push_back(b);
        }
    }
    return true;
}

// Prints a figure beside its reference and whether it meets its goal.
bool report(const Figure& f, double mb)
{
    const double e = median(f.times, &Timing::wall), c = median(f.reference, &Timing::wall);
    const double ratio = e / c;
    const bool met = ratio <= f.maxRatio;
    std::printf("%s, %zu rounds, each into an empty directory\n", f.what, f.times.size());
    std::printf("  this:             median %.3f s (%.0f MB/s), best %.3f s; processor: user %.3f s, system %.3f s\n", e,
                mb / e, best(f.times), median(f.times, &Timing::user), median(f.times, &Timing::system));
    std::printf("  cp -r + sync -f:  median %.3f s (%.0f MB/s), best %.3f s; processor: user %.3f s, system %.3f s\n", c,
                mb / c, best(f.reference), median(f.reference, &Timing::user), median(f.reference, &Timing::system));
    std::printf("  time / cp time: %.2f (speed %.2f of cp); goal: %s: %s\n\n", ratio, 1 / ratio, f.goal,
                bench_support::verdict(met));
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the companion starts.
    platform::preferImmediateRepaints();
    platform::QtApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const QString only = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const int given = argc > 3 ? std::atoi(argv[3]) : 0;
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

    constexpr int kSmallFiles = 10000, kLargeFiles = 100;
    constexpr qint64 kSmallSize = 4096, kLargeSize = (256 << 20) / kLargeFiles;
    const double smallMb = double(kSmallFiles * kSmallSize) / (1 << 20), largeMb = double(kLargeFiles * kLargeSize) / (1 << 20);
    const bool small = only.isEmpty() || only == QLatin1String("small");
    const bool large = only.isEmpty() || only == QLatin1String("large");
    const bool window = only.isEmpty() || only == QLatin1String("window");
    const QString data = drive + QLatin1Char('/') + kData;
    if (small || window) writeFiles(data, kSmallFiles, kSmallSize);
    if (large) writeFiles(drive + QStringLiteral("/Gross"), kLargeFiles, kLargeSize);
    const QString cpTarget = drive + QStringLiteral("/cp");

    bool met = true;
    if (small || window) {
        std::vector<Case> cases;
        std::vector<Figure> figures;
        if (small) {
            cases.emplace_back([&] { return engineRun(drive, kData, QStringLiteral("KLEIN"), kSmallFiles); },
                               [&] { return cpAndSync(data, cpTarget); });
            figures.push_back({"The engine alone: 10000 files of 4 KB (40 MB)", 1.3, "at most 1.3 times", {}, {}});
        }
        std::unique_ptr<data_care::TDatensicher> backup;
        if (window) {
            QDir().mkpath(drive + QLatin1Char('/') + kBackup);
            backup = std::make_unique<data_care::TDatensicher>();
            backup->show();
            if (!QTest::qWaitForWindowExposed(backup.get())) {
                std::fprintf(stderr, "the backup window was not shown\n");
                return 1;
            }
            cases.emplace_back([&] { return windowRun(*backup, drive, kSmallFiles); }, [&] { return cpAndSync(data, cpTarget); });
            figures.push_back({"A backup of the 10000 files through the backup window", 3.0, "at most 3.0 times", {}, {}});
        }
        if (!rounds(given > 0 ? given : 5, cases, figures)) return 1;
        for (const Figure& f : figures) met = report(f, smallMb) && met;
        if (backup) windowShares(*backup, kSmallFiles);
    }
    if (large) {
        std::vector<Figure> figures{{"The engine alone: 100 files of 2.56 MB (256 MB)", 1.0, "at least 1.0 of its speed", {}, {}}};
        if (!rounds(given > 0 ? given : 7,
                    {{[&] { return engineRun(drive, QStringLiteral("Gross"), QStringLiteral("GROSS_KOPIE"), kLargeFiles); },
                      [&] { return cpAndSync(drive + QStringLiteral("/Gross"), cpTarget); }}},
                    figures))
            return 1;
        met = report(figures[0], largeMb) && met;
    }
    clear(cpTarget);
    return met ? 0 : 2;
}
