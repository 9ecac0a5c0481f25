// Browsing the main window in each sort order with 100 and with 100 000
// receipts: one row forward and back, a scroll of four rows and a search
// keystroke, each through the window as the user does it (grid included).
//   browse_bench            both sizes, the figures side by side
//   browse_bench N          one size
#include "platform/runtime/formatsettings.h"
#include "platform/ui/application.h"
#include "bench/support/receipts.h"
#include "receipt_book/Unit1.h"
#include "tests/support/dialog_recorder.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Median time of one call in milliseconds; `prepare` runs untimed before it.
double median(int runs, const std::function<void(int)>& step, const std::function<void(int)>& prepare = {})
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        if (prepare) prepare(i);
        QElapsedTimer t;
        t.start();
        step(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

using Figures = std::map<QString, double>;  // "order operation" -> ms

Figures measure(int count)
{
    testing_support::TestEnvironment env;
    testing_support::DialogRecorder dialogs;
    bench_support::fillReceipts(env.dataFile(QStringLiteral("bonzette.db")), count);
    platform::Application().SetTitle(QStringLiteral("Bonzette bench"));
    receipt_book::TForm1 form;
    form.show();
    Figures out;
    struct Order {
        const char* entry;
        std::function<QString(int)> key;  // search text of keystroke i
    };
    const Order orders[] = {
        {"Nr", [count](int i) { return QString::number((i * 7 + 1) % count + 1); }},
        {"Name", [](int i) { return QStringLiteral("Mä%1").arg(i % 10).left(2 + i % 3); }},
        {"Datum", [](int i) { return QDate(2020, 1, 1).addDays(i * 13 % 1500).toString(QStringLiteral("dd.MM.yy")); }},
        {"Ort", [](int i) { return QString(QStringLiteral("KöHaMüÜbZw")).mid(2 * (i % 5), 1 + i % 2); }},
    };
    const int runs = 201;
    for (const Order& o : orders) {
        const QString name = QString::fromLatin1(o.entry);
        form.DBIndexCombo1->Choose(name);
        auto* t = form.Table1;
        t->First();
        t->MoveBy(count / 2 - 10);
        const auto middle = t->GetBookmark();
        // Every tenth move starts again from the middle, so that no move meets an end.
        auto fromMiddle = [&](int i) {
            if (i % 10 == 0) t->GotoBookmark(middle);
        };
        out[name + QStringLiteral(" next")] = median(runs, [&](int) { t->Next(); }, fromMiddle);
        out[name + QStringLiteral(" prior")] = median(runs, [&](int) { t->Prior(); }, fromMiddle);
        out[name + QStringLiteral(" scroll 4")] = median(runs, [&](int i) { t->MoveBy(i % 2 ? -4 : 4); }, fromMiddle);
        out[name + QStringLiteral(" search key")] =
            median(runs, [&](int i) { form.PDJEdit3->setText(o.key(i)); });
        form.PDJEdit3->clear();
    }
    // A filter on a field no index covers (one receipt in ten passes), in name order.
    form.DBIndexCombo1->Choose(QStringLiteral("Name"));
    auto* t = form.Table1;
    t->SetFilterCondition(QStringLiteral("\"Brutto\" - 10 - 10 * CAST((\"Brutto\" - 10) / 10 AS INTEGER) = 0"), {});
    t->First();
    t->MoveBy(count / 20);
    const auto middle = t->GetBookmark();
    auto fromMiddle = [&](int i) {
        if (i % 4 == 0) t->GotoBookmark(middle);
    };
    out[QStringLiteral("Name filtered next")] = median(runs, [&](int) { t->Next(); }, fromMiddle);
    out[QStringLiteral("Name filtered prior")] = median(runs, [&](int) { t->Prior(); }, fromMiddle);
    if (!dialogs.errors().empty())
        std::fprintf(stderr, "error boxes: %s\n", dialogs.errors().front().toUtf8().constData());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::formatSettings().DecimalSeparator = QLatin1Char(',');
    if (argc > 1) {
        for (const auto& [k, ms] : measure(std::atoi(argv[1])))
            std::printf("%-20s %8.3f ms\n", k.toUtf8().constData(), ms);
        return 0;
    }
    const Figures small = measure(100);
    const Figures large = measure(100000);
    std::printf("%-20s %10s %10s %7s   (median of 201; goal: ratio <= 1.5 and < 5 ms, filtered < 5 ms)\n", "order, operation", "100",
                "100 000", "ratio");
    bool ok = true;
    for (const auto& [k, ms] : large) {
        const double ratio = ms / std::max(small.at(k), 1e-6);
        // A filtered step may read the index until the next passing row: no ratio goal.
        const bool good = (ratio <= 1.5 || k.contains(QStringLiteral("filtered"))) && ms < 5;
        ok = ok && good;
        std::printf("%-20s %7.3f ms %7.3f ms %7.2f %s\n", k.toUtf8().constData(), small.at(k), ms, ratio,
                    good ? "" : "  <- over the goal");
    }
    return ok ? 0 : 1;
}
