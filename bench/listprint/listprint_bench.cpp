// The list print of 1 000 and of 100 000 receipts: time from the command to
// the first page painted in the preview, and the memory it takes, each size
// in a fresh process.
//   listprint_bench            both sizes side by side
//   listprint_bench N          one measurement with N receipts
#include "platform/print/gridprinter.h"
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "bench/support/figures.h"
#include "bench/support/receipts.h"
#include "receipt_book/Unit1.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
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
    bench_support::printFigures({firstMs, allMs, double(after - before), double(preview->PageCount())}, 1);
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
            // First page, all pages, memory, page count; the page count too
            // is above 0 when the list was laid out.
            const auto f = bench_support::childFigures(QCoreApplication::applicationFilePath(), {QString::number(size)},
                                                       4, 2, 300000);
            if (!f || !((*f)[3] > 0)) return 1;
            if ((*f)[0] < best) {
                best = (*f)[0];
                all = (*f)[1];
            }
            kb = std::max(kb, long((*f)[2]));
            pages = QString::number(long((*f)[3]));
        }
        std::printf("%6d receipts, %s pages: first page %.0f ms (best of 3), %s (< 2000); all pages laid out %.0f ms; "
                    "memory +%.1f MB, %s (< 150)\n",
                    size, pages.toUtf8().constData(), best, bench_support::verdict(best < 2000), all, kb / 1024.0,
                    bench_support::verdict(kb / 1024.0 < 150));
    }
    return 0;
}
