// The list print of 1 000 and of 100 000 receipts: time from the command to
// the first page painted in the preview, and the memory it takes, each size
// in a fresh process.
//   listprint_bench            both sizes side by side
//   listprint_bench N          one measurement with N receipts
#include "platform/print/gridprinter.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "receipt_book/Unit1.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

namespace {

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void fill(const QString& file, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO bonzette (Euro, Cent, Netto, MwSt, Datum, Vorname, Name, Stasse, PLZ, Ort, Zweck, "
                       "Worte, \"Steuer-Nr\", Finanzamt, Mwst_Euro, Brutto) VALUES (?1, 0, ?2, 19, '2026-01-02', "
                       "'Jörg', ?3, 'Hauptstraße 1', '12345', 'Überlingen', 'Zweck der Zahlung', 'einhundert', "
                       "'12/345/67890', 'Finanzamt Hamburg', ?4, ?1)",
                       -1, &st, nullptr);
    for (int i = 0; i < count; ++i) {
        const double gross = 10 + i % 1000;
        sqlite3_bind_double(st, 1, gross);
        sqlite3_bind_double(st, 2, gross / 1.19);
        const QByteArray name = QStringLiteral("Mä%1").arg(count - i, 6, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 4, gross - gross / 1.19);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

int measure(int count)
{
    testing_support::TestEnvironment env;
    testing_support::DialogRecorder dialogs;
    fill(env.dataFile(QStringLiteral("bonzette.db")), count);
    platform::Application().SetTitle(QStringLiteral("Bonzette bench"));
    receipt_book::TForm1 form;
    form.show();
    QApplication::processEvents();
    const long before = residentKb();
    QElapsedTimer t;
    t.start();
    form.ListeDrucken1Click();
    platform::TPrintPreviewEh* preview = form.PrintDBGridEh1->PreviewWindow();
    preview->PageView()->grab();  // the first page painted
    const double firstMs = t.nsecsElapsed() / 1e6;
    const long afterFirst = residentKb();
    form.PrintDBGridEh1->FinishLayout();
    const double allMs = t.nsecsElapsed() / 1e6;
    preview->SetCurrentPage(preview->PageCount());
    preview->PageView()->grab();  // and the last
    const long after = std::max(afterFirst, residentKb());
    std::printf("%d %.1f %.1f %ld %d\n", count, firstMs, allMs, after - before, preview->PageCount());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::formatSettings().DecimalSeparator = QLatin1Char(',');
    if (argc > 1) return measure(std::atoi(argv[1]));
    const int sizes[2] = {1000, 100000};
    for (int size : sizes) {
        double best = 1e9, all = 0;
        long kb = 0;
        QString pages;
        for (int run = 0; run < 3; ++run) {
            QProcess p;
            p.start(QCoreApplication::applicationFilePath(), {QString::number(size)});
            p.waitForFinished(300000);
            const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
            if (f.size() < 5) return 1;
            if (f[1].toDouble() < best) {
                best = f[1].toDouble();
                all = f[2].toDouble();
            }
            kb = std::max(kb, f[3].toLong());
            pages = f[4];
        }
        std::printf("%6d receipts, %s pages: first page %.0f ms (best of 3; goal < 2000), all pages laid out %.0f ms, "
                    "memory +%.1f MB (goal < 150)\n",
                    size, pages.toUtf8().constData(), best, all, kb / 1024.0);
    }
    return 0;
}
