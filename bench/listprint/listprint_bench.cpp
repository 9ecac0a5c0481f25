// The list print of 1 000 and of 100 000 receipts: time from the command to
// the first page painted in the preview, and the memory it takes, each size
// in a fresh process.
//   listprint_bench            both sizes side by side
//   listprint_bench N          one measurement with N receipts
#include "platform/print/gridprinter.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "bench/support/receipts.h"
#include "receipt_book/Unit1.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

namespace {

int measure(int count)
{
    testing_support::TestEnvironment env;
    testing_support::DialogRecorder dialogs;
    bench_support::fillReceipts(env.dataFile(QStringLiteral("bonzette.db")), count);
    platform::Application().SetTitle(QStringLiteral("Bonzette bench"));
    receipt_book::TForm1 form;
    form.show();
    QApplication::processEvents();
    const long before = bench_support::residentKb();
    QElapsedTimer t;
    t.start();
    form.ListeDrucken1Click();
    platform::TPrintPreviewEh* preview = form.PrintDBGridEh1->PreviewWindow();
    preview->PageView()->grab();  // the first page painted
    const double firstMs = t.nsecsElapsed() / 1e6;
    const long afterFirst = bench_support::residentKb();
    form.PrintDBGridEh1->FinishLayout();
    const double allMs = t.nsecsElapsed() / 1e6;
    preview->SetCurrentPage(preview->PageCount());
    preview->PageView()->grab();  // and the last
    const long after = std::max(afterFirst, bench_support::residentKb());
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
