// Time to verify a bonzette.db of 100 000 receipts, beside the sqlite3 tool
// running PRAGMA integrity_check on the same file. Goal: at most 1.2 times.
//   tablecheck_bench [receipts] [runs]
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/tableutil/tableutil.h"
#include "tools/setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace platform;

namespace {

void fill(const QString& path, int count)
{
    db::createTableFile(path, setup::receiptTable());
    db::Connection c(path, false);
    c.exec(QStringLiteral("BEGIN"));
    db::Statement s(c.handle(),
                    QStringLiteral("INSERT INTO bonzette (Euro, Cent, Netto, MwSt, Datum, Vorname, Name, Stasse, PLZ, Ort, "
                                   "Land, Zweck, Worte, \"Steuer-Nr\", Finanzamt, Mwst_Euro, Brutto) "
                                   "VALUES (?1, ?2, ?3, 19, ?4, 'Hans', ?5, 'Musterstraße 5', '34117', ?6, 'Deutschland', "
                                   "'Büromaterial', ?7, '12/345/67890', 'Finanzamt Kassel', ?8, ?9)"));
    QRandomGenerator rng(42);
    for (int n = 1; n <= count; ++n) {
        const int euro = int(rng.bounded(1000));
        const int cent = int(rng.bounded(100));
        const double gross = euro + cent / 100.0;
        s.bindAll({double(euro), double(cent), gross / 1.19,
                   QStringLiteral("2024-%1-%2").arg(rng.bounded(12) + 1, 2, 10, QLatin1Char('0')).arg(rng.bounded(28) + 1, 2, 10, QLatin1Char('0')),
                   QStringLiteral("Name%1").arg(rng.bounded(5000)), QStringLiteral("Ort%1").arg(rng.bounded(300)),
                   QStringLiteral("%1 Euro in Worten").arg(euro), gross - gross / 1.19, gross});
        s.step();
        s.reset();
    }
    c.exec(QStringLiteral("COMMIT"));
}

// Best of `runs`, in milliseconds.
double best(int runs, const std::function<void()>& f)
{
    double least = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        least = std::min(least, t.nsecsElapsed() / 1e6);
    }
    return least;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString path = dir.filePath(QStringLiteral("bonzette.db"));
    fill(path, count);
    const QByteArray file = path.toUtf8();

    const double verify = best(runs, [&] {
        tableutil::hTUses h;
        std::int32_t level = -1;
        tableutil::TUInit(&h);
        const auto r = tableutil::TUVerifyTable(h, file.constData(), "PARADOX", "check.db", nullptr, 0, &level);
        tableutil::TUExit(h);
        if (r != 0 || level != 0) std::fprintf(stderr, "verification: result %d, level %d\n", r, level);
    });
    const double tool = best(runs, [&] {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA integrity_check")});
        p.waitForFinished(-1);
        if (p.readAllStandardOutput().trimmed() != "ok") std::fprintf(stderr, "integrity check did not say ok\n");
    });
    const double inProcess = best(runs, [&] {
        db::Connection c(path, true);
        db::Statement s(c.handle(), QStringLiteral("PRAGMA integrity_check"));
        while (s.step()) {
        }
    });
    std::printf("receipts:                         %d\n", count);
    std::printf("TUVerifyTable:                    %8.1f ms\n", verify);
    std::printf("sqlite3 PRAGMA integrity_check:   %8.1f ms\n", tool);
    std::printf("  the same pragma in this process:%8.1f ms\n", inProcess);
    std::printf("ratio to the sqlite3 tool:        %8.2f (goal: at most 1.20)\n", verify / tool);
    std::printf("ratio to the pragma in process:   %8.2f\n", verify / inProcess);
    return 0;
}
