// The check-and-repair window's run over an alias holding one bonzette.db of
// varied receipts, beside PRAGMA integrity_check of the same table in this
// process, in interleaved rounds, at 1 000, 10 000 and 100 000 receipts:
//   the check of the undamaged table      goal: at most 1.0 times the pragma
//   the repair of the table with one interior page destroyed, verification
//   included, as the window runs it      goal: at most 3.0 times the pragma
// The pragma checks the undamaged table: on the damaged one SQLite gives up
// below the destroyed page. Each figure is the best of its rounds. The run
// fails when a figure cannot be read or the window did not do its work.
//   tablecheck_bench [receipts ...] [-r rounds]
#include "bench/support/timing.h"
#include "data_care/main.h"
#include "platform/db/sqlite.h"
#include "platform/db/tablefile.h"
#include "platform/runtime/exceptions.h"
#include "tests/support/test_env.h"
#include "tools/setup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace platform;
using bench_support::elapsedMs;

namespace {

void fill(const QString& path, int count)
{
    QFile::remove(path);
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
        // Every 50th receipt has no name and no town, as receipts typed in a hurry.
        const bool empty = n % 50 == 0;
        s.bindAll({double(euro), double(cent), gross / 1.19,
                   QStringLiteral("%1-%2-%3").arg(2015 + rng.bounded(10)).arg(rng.bounded(12) + 1, 2, 10, QLatin1Char('0')).arg(rng.bounded(28) + 1, 2, 10, QLatin1Char('0')),
                   empty ? QVariant() : QVariant(pick(last) + QStringLiteral("-%1").arg(rng.bounded(3000))),
                   empty ? QVariant() : QVariant(pick(towns)), QStringLiteral("%1 Euro in Worten").arg(euro),
                   gross - gross / 1.19, gross, pick(first), pick(purposes) + QStringLiteral(" %1").arg(rng.bounded(100)),
                   QStringLiteral("%1").arg(34000 + rng.bounded(999)), QStringLiteral("Straße %1").arg(rng.bounded(200))});
        s.step();
        s.reset();
    }
    c.exec(QStringLiteral("COMMIT"));
}

qint64 scalar(const QString& path, const QString& sql)
{
    db::Connection c(path, true);
    db::Statement s(c.handle(), sql);
    return s.step() ? s.columnInt64(0) : -1;
}

// The reference: SQLite's own full check of the file; true when it says ok.
// A damaged root page ends it with an error.
bool integrityCheck(const QString& path)
{
    try {
        db::Connection c(path, true);
        db::Statement s(c.handle(), QStringLiteral("PRAGMA integrity_check"));
        bool ok = true;
        while (s.step()) ok = ok && s.column(0).toString() == QLatin1String("ok");
        return ok;
    } catch (const Exception&) {
        return false;
    }
}

// An interior page of the table's tree below its root, from the middle of
// them; the root where the tree has no other.
qint64 interiorPage(const QString& path)
{
    const QString interior = QStringLiteral("FROM dbstat WHERE name = 'bonzette' AND pagetype = 'internal'");
    const qint64 count = scalar(path, QStringLiteral("SELECT count(*) %1").arg(interior));
    if (count <= 0) return 0;
    if (count == 1) return scalar(path, QStringLiteral("SELECT pageno %1").arg(interior));
    return scalar(path, QStringLiteral("SELECT pageno %1 AND pageno <> (SELECT rootpage FROM sqlite_schema WHERE name = "
                                       "'bonzette') ORDER BY pageno LIMIT 1 OFFSET %2")
                            .arg(interior)
                            .arg((count - 1) / 2));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Figure {
    const char* name;
    double goal;
    double ms = 1e300;
};

[[noreturn]] void broken(const char* what, int count)
{
    std::fprintf(stderr, "tablecheck_bench: %s at %d receipts\n", what, count);
    std::exit(1);
}

// One size: the rounds of both figures, interleaved; false when a figure
// misses its goal.
bool measure(int count, int rounds)
{
    testing_support::TestEnvironment env;
    const QString data = env.dataDir();
    // The alias holds the receipts alone: the run is that of one table.
    for (const QString& f : QDir(data).entryList(QDir::Files)) QFile::remove(data + QLatin1Char('/') + f);
    const QString path = data + QStringLiteral("/bonzette.db");
    fill(path, count);
    const QByteArray sound = readFile(path);
    const qint64 page = interiorPage(path);
    if (page <= 0) broken("no interior page", count);
    const qint64 pageSize = scalar(path, QStringLiteral("PRAGMA page_size"));
    QByteArray damaged = sound;
    damaged.replace((page - 1) * pageSize, pageSize, QByteArray(int(pageSize), char(0x6B)));

    // The work tables go to a directory of their own, as the window's
    // current directory.
    const QString work = env.root() + QStringLiteral("/work");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    const auto clearWork = [&] {
        for (const QString& f : QDir(work).entryList(QDir::Files)) QFile::remove(work + QLatin1Char('/') + f);
    };

    double pragma = 1e300;
    const auto reference = [&] {
        pragma = std::min(pragma, elapsedMs([&] {
            if (!integrityCheck(path)) broken("integrity check of the sound table not ok", count);
        }));
    };
    Figure check{"check of the undamaged table", 1.0};
    Figure repair{"repair of one interior page destroyed", 3.0};
    data_care::TMainForm form;
    for (int round = 0; round < rounds; ++round) {
        // The check replaces the report that the round before left, as the
        // user's next check does.
        writeFile(path, sound);
        reference();
        check.ms = std::min(check.ms, elapsedMs([&] { form.pbCheckRepair->click(); }));
        if (!form.Lines().contains(QStringLiteral("Table bonzette.db is OK"))) broken("the check did not say OK", count);

        reference();
        writeFile(path, damaged);
        clearWork();
        if (integrityCheck(path)) broken("integrity check of the damaged table ok", count);
        repair.ms = std::min(repair.ms, elapsedMs([&] { form.pbCheckRepair->click(); }));
        if (!form.Lines().contains(QStringLiteral("Table repaired"))) broken("the repair did not say repaired", count);
        if (scalar(path, QStringLiteral("SELECT count(*) FROM bonzette")) != count) broken("receipts lost", count);
        if (!integrityCheck(path)) broken("the repaired table is not sound", count);
    }

    if (!(pragma > 0 && pragma < 1e300)) broken("no figure of the integrity check", count);
    bool met = true;
    std::printf("%d receipts, best of %d interleaved rounds; PRAGMA integrity_check %.1f ms\n", count, rounds, pragma);
    for (const Figure& f : {check, repair}) {
        if (!(f.ms > 0 && f.ms < 1e300)) broken("no figure", count);
        const double ratio = f.ms / pragma;
        met = met && ratio <= f.goal;
        std::printf("  %-40s %9.1f ms: %5.2f times the pragma (goal at most %.1f: %s)\n", f.name, f.ms, ratio, f.goal,
                    ratio <= f.goal ? "met" : "NOT met");
    }
    return met;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-r" && i + 1 < argc) rounds = std::atoi(argv[++i]);
        else sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    bool met = true;
    for (int count : sizes) met = measure(count, rounds) && met;
    std::printf(met ? "every figure meets its goal\n" : "some figure misses its goal\n");
    return 0;
}
