// Time to verify a bonzette.db of 100 000 receipts with varied names, towns,
// dates and purposes, beside the sqlite3 tool running PRAGMA integrity_check
// on the same file (goal: at most 1.2 times); and to rebuild it with one of
// its interior pages overwritten (goal: at most 3 times the integrity check,
// every receipt kept).
//   tablecheck_bench [receipts] [runs]
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/tableutil/tableutil.h"
#include "tools/setup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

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
                                   "VALUES (?1, ?2, ?3, 19, ?4, ?10, ?5, ?13, ?12, ?6, 'Deutschland', "
                                   "?11, ?7, '12/345/67890', 'Finanzamt Kassel', ?8, ?9)"));
    static const char* first[] = {"Hans", "Jürgen", "Anna", "Björn", "Eva", "Günther", "Lea", "Karl", "Özlem", "Sven"};
    static const char* last[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                 "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf"};
    static const char* towns[] = {"Kassel", "Göttingen", "Fulda", "Marburg", "Bad Hersfeld", "Eschwege", "Gießen",
                                  "Baunatal", "Melsungen", "Hann. Münden", "Witzenhausen", "Korbach"};
    static const char* purposes[] = {"Büromaterial", "Reinigung der Praxis", "Fahrtkosten", "Bewirtung", "Porto",
                                     "Reparatur Drucker", "Aushilfe Inventur", "Honorar Vortrag", "Miete Stellplatz"};
    QRandomGenerator rng(42);
    const auto pick = [&](const auto& list) { return QString::fromUtf8(list[rng.bounded(int(std::size(list)))]); };
    for (int n = 1; n <= count; ++n) {
        const int euro = int(rng.bounded(1000));
        const int cent = int(rng.bounded(100));
        const double gross = euro + cent / 100.0;
        s.bindAll({double(euro), double(cent), gross / 1.19,
                   QStringLiteral("%1-%2-%3").arg(2015 + rng.bounded(10)).arg(rng.bounded(12) + 1, 2, 10, QLatin1Char('0')).arg(rng.bounded(28) + 1, 2, 10, QLatin1Char('0')),
                   pick(last) + QStringLiteral("-%1").arg(rng.bounded(3000)), pick(towns),
                   QStringLiteral("%1 Euro in Worten").arg(euro), gross - gross / 1.19, gross, pick(first),
                   pick(purposes) + QStringLiteral(" %1").arg(rng.bounded(100)), QStringLiteral("%1").arg(34000 + rng.bounded(999)),
                   QStringLiteral("Straße %1").arg(rng.bounded(200))});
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
        p.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".load %1").arg(QLatin1String(GERMAN_EXTENSION)), path,
                                            QStringLiteral("PRAGMA integrity_check")});
        p.waitForFinished(-1);
        if (p.readAllStandardOutput().trimmed() != "ok") std::fprintf(stderr, "integrity check did not say ok\n");
    });
    const double inProcess = best(runs, [&] {
        db::Connection c(path, true);
        db::Statement s(c.handle(), QStringLiteral("PRAGMA integrity_check"));
        while (s.step()) {
        }
    });
    // The rebuild of a copy with one interior page overwritten.
    QDir(dir.path()).mkdir(QStringLiteral("damaged"));
    const QString damaged = dir.filePath(QStringLiteral("damaged/bonzette.db"));
    qint64 interior = 0, pageSize = 0;
    {
        db::Connection c(path, true);
        db::Statement q(c.handle(), QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'bonzette' AND pagetype = 'internal' "
                                                   "AND pageno <> (SELECT rootpage FROM sqlite_schema WHERE name = 'bonzette') "
                                                   "ORDER BY pageno LIMIT 1 OFFSET 3"));
        if (q.step()) interior = q.columnInt64(0);
        db::Statement p(c.handle(), QStringLiteral("PRAGMA page_size"));
        p.step();
        pageSize = p.columnInt64(0);
    }
    double rebuild = 1e300;
    qint64 kept = 0;
    for (int i = 0; i < runs; ++i) {
        QFile::remove(damaged);
        QFile::copy(path, damaged);
        {
            QFile f(damaged);
            f.open(QIODevice::ReadWrite);
            f.seek((interior - 1) * pageSize);
            f.write(QByteArray(int(pageSize), char(0x6B)));
        }
        const QByteArray target = damaged.toUtf8();
        rebuild = std::min(rebuild, best(1, [&] {
            tableutil::hTUses h;
            tableutil::TUInit(&h);
            std::uint16_t n[7] = {};
            tableutil::TUGetCRTblDescCount(h, target.constData(), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6]);
            std::vector<tableutil::TUFieldDesc> fields(n[0]);
            std::vector<tableutil::TUIndexDesc> indexes(n[1]);
            tableutil::CRTblDesc desc{};
            std::memcpy(desc.driverType, "PARADOX", 7);
            desc.fieldCount = n[0];
            desc.fields = fields.data();
            desc.indexCount = n[1];
            desc.indexes = indexes.data();
            tableutil::TUFillCRTblDesc(h, &desc, target.constData(), nullptr);
            const auto r = tableutil::TURebuildTable(h, target.constData(), "PARADOX", "backup.db", "keyviol.db", "problem.db", &desc);
            tableutil::TUExit(h);
            if (r != 0) std::fprintf(stderr, "rebuild: result %d\n", r);
        }));
        db::Connection c(damaged, true);
        db::Statement q(c.handle(), QStringLiteral("SELECT count(*) FROM bonzette"));
        q.step();
        kept = q.columnInt64(0);
        QFile::remove(dir.filePath(QStringLiteral("backup.db")));
    }

    std::printf("receipts:                         %d\n", count);
    std::printf("TUVerifyTable:                    %8.1f ms\n", verify);
    std::printf("sqlite3 PRAGMA integrity_check:   %8.1f ms\n", tool);
    std::printf("  the same pragma in this process:%8.1f ms\n", inProcess);
    std::printf("ratio to the sqlite3 tool:        %8.2f (goal: at most 1.20)\n", verify / tool);
    std::printf("ratio to the pragma in process:   %8.2f\n", verify / inProcess);
    std::printf("TURebuildTable, interior page %lld overwritten: %8.1f ms, %lld of %d receipts kept\n", interior, rebuild,
                kept, count);
    std::printf("ratio to the sqlite3 tool:        %8.2f (goal: at most 3.00)\n", rebuild / tool);
    return 0;
}
