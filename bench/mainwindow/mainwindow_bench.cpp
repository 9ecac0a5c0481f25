// Opening the main window's tables and moving to the last receipt, with 100
// and with 100 000 receipts: time and memory, each size in a fresh process.
// It times a second, never shown window, how the size of the table tells; what
// the user waits for at start is bench/startup's figure.
//   mainwindow_bench            runs both sizes and prints the ratios
//   mainwindow_bench N          one measurement with N receipts
#include "platform/ui/application.h"
#include "bench/support/figures.h"
#include "bench/support/receipts.h"
#include "receipt_book/Unit1.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

int measure(int count)
{
    testing_support::TestEnvironment env;
    bench_support::fillReceipts(env.dataFile(QStringLiteral("bonzette.db")), count);
    platform::Application().SetTitle(QStringLiteral("Bonzette bench"));
    // Warm the file cache and Qt's one-time set-up with a first window.
    { receipt_book::TForm1 warm; }
    platform::Application().Reset();
    const long before = bench_support::residentKb();
    QElapsedTimer t;
    t.start();
    auto* form = new receipt_book::TForm1;
    const double ms = t.nsecsElapsed() / 1e6;
    const long after = bench_support::residentKb();
    // The window stands on the last receipt in name order.
    const QString last = bench_support::lastName(count);
    if (form->PDJDataEdit8->text() != last) {
        std::fprintf(stderr, "the window shows \"%s\", not the last receipt \"%s\"\n",
                     qPrintable(form->PDJDataEdit8->text()), qPrintable(last));
        return 1;
    }
    bench_support::printFigures({ms, double(after - before)}, 3);
    delete form;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1) return measure(std::atoi(argv[1]));
    double ms[2] = {0, 0};
    long kb[2] = {0, 0};
    const int sizes[2] = {100, 100000};
    for (int k = 0; k < 2; ++k) {
        double best = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto f = bench_support::childFigures(QCoreApplication::applicationFilePath(),
                                                       {QString::number(sizes[k])}, 2, 1, 120000);
            if (!f) return 1;
            best = std::min(best, (*f)[0]);
            kb[k] = std::max(kb[k], long((*f)[1]));
        }
        ms[k] = best;
        std::printf("%6d receipts: open and move to last %.2f ms (best of 5), memory +%ld KB\n", sizes[k], ms[k], kb[k]);
    }
    const double ratio = ms[1] / ms[0], extraMb = (kb[1] - kb[0]) / 1024.0;
    std::printf("time ratio 100000/100: %.2f, %s (< 1.5); extra memory: %.1f MB, %s (< 30)\n", ratio,
                bench_support::verdict(ratio < 1.5), extraMb, bench_support::verdict(extraMb < 30));
    return 0;
}
