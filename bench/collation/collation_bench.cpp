// The German collation beside SQLite's NOCASE, which folds A to Z only, on
// the same names: building an index, nearest-key seeks through it, and the
// filter's prefix match (german_prefix beside LIKE). Goal: the same order of
// magnitude, each step well under what a user notices.
//   collation_bench [names] [runs]
#include "bench/support/timing.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace platform::db;
using bench_support::best;

namespace {

// Several stems begin with Ä, Ö or Ü, or hold ß or ç, so the names reach past the A-to-Z folding
// that NOCASE does.
const QStringList kStems = {QStringLiteral("Müller"), QStringLiteral("Öztürk"), QStringLiteral("Übel"),
                            QStringLiteral("Ärger"),  QStringLiteral("Meier"),  QStringLiteral("Groß"),
                            QStringLiteral("Schulz"), QStringLiteral("Zeller"), QStringLiteral("François")};

}  // namespace

int main(int argc, char** argv)
{
    const int names = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    Connection c(QStringLiteral(":memory:"), false, true);
    c.exec(QStringLiteral("CREATE TABLE t (Name VARCHAR(40))"));
    // One transaction around all inserts, so they are written in a single commit rather than one
    // per row.
    c.exec(QStringLiteral("BEGIN"));
    {
        Statement in(c.handle(), QStringLiteral("INSERT INTO t VALUES (?)"));
        // A fixed seed gives the same names on every run.
        QRandomGenerator rng(42);
        for (int i = 0; i < names; ++i) {
            QString n = kStems[int(rng.bounded(kStems.size()))] + QString::number(rng.bounded(100000));
            // About half the names are upper-cased, so each collation meets mixed case.
            if (rng.bounded(2)) n = n.toUpper();
            in.bind(1, n);
            in.step();
            in.reset();
        }
    }
    c.exec(QStringLiteral("COMMIT"));

    std::printf("%d names, best of %d runs, milliseconds\n%-28s %10s %10s\n", names, runs, "", "NOCASE", "GERMAN");
    // Each entry is appended straight after the column name in the SQL below.
    const QString collations[] = {QStringLiteral(" COLLATE NOCASE"), germanCollate()};
    double build[2], seek[2];
    for (int k = 0; k < 2; ++k) {
        // The index is dropped first so each timed run builds it from nothing.
        build[k] = best(runs, [&] {
            c.exec(QStringLiteral("DROP INDEX IF EXISTS i"));
            c.exec(QStringLiteral("CREATE INDEX i ON t (Name%1)").arg(collations[k]));
        });
        // A nearest-key seek: the first row at or after the key in that collation's order, with
        // rowid breaking ties.
        Statement s(c.handle(), QStringLiteral("SELECT rowid FROM t WHERE Name%1 >= ? ORDER BY Name%1, rowid LIMIT 1")
                                    .arg(collations[k]));
        seek[k] = best(runs, [&] {
            for (int i = 0; i < 1000; ++i) {
                // Keys are 1 to 3 letters of a stem; for i = 4 this is "Meier".left(2), "Me".
                s.bind(1, kStems[i % kStems.size()].left(1 + i % 3));
                s.step();
                s.reset();
            }
        });
        // With no index left, the next build starts clean and the prefix filters below read every
        // row.
        c.exec(QStringLiteral("DROP INDEX i"));
    }
    std::printf("%-28s %10.1f %10.1f\n", "index build", build[0], build[1]);
    std::printf("%-28s %10.1f %10.1f\n", "1000 nearest-key seeks", seek[0], seek[1]);
    // The statement is prepared once; only bind, step and reset are timed.
    auto scan = [&](const QString& where, const QString& value) {
        Statement s(c.handle(), QStringLiteral("SELECT count(*) FROM t WHERE ") + where);
        return best(runs, [&] {
            s.bind(1, value);
            s.step();
            s.reset();
        });
    };
    // LIKE needs the trailing % wildcard; the German prefix match takes the bare prefix.
    std::printf("%-28s %10.1f %10.1f\n", "filter prefix \"üb\" (scan)", scan(QStringLiteral("Name LIKE ?"), QStringLiteral("üb%")),
                scan(germanPrefixMatch(QStringLiteral("Name")), QStringLiteral("üb")));
    return 0;
}
