#pragma once
// Figures that a benchmark's measuring child hands to its parent: one line of
// numbers in C notation, whatever the locale (a QApplication takes the
// locale from the environment, and printf follows its decimal separator). A
// figure that cannot be read, or a time of 0, means the measurement broke:
// the parent says so and fails instead of printing it.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <vector>

namespace bench_support {

// The child's line: each figure with the given decimals.
inline void printFigures(std::initializer_list<double> figures, int decimals)
{
    QStringList line;
    for (const double f : figures) line << QString::number(f, 'f', decimals);
    std::printf("%s\n", line.join(QLatin1Char(' ')).toUtf8().constData());
}

inline const char* verdict(bool met) { return met ? "meets the goal" : "MISSES the goal"; }

// Runs the child and reads its line of `count` figures; the first `times` of
// them are times and must be above 0. Nothing when the child failed or a
// figure cannot be read, after saying why on stderr.
inline std::optional<std::vector<double>> childFigures(const QString& program, const QStringList& arguments, int count,
                                                       int times, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "the measuring run %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return std::nullopt;
    }
    const QString line = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<double> figures;
    for (const QString& field : fields) {
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (!ok || (int(figures.size()) < times && !(value > 0))) break;
        figures.push_back(value);
    }
    if (int(figures.size()) != count || fields.size() != count) {
        std::fprintf(stderr, "cannot read %d figures from the measuring run: \"%s\"\n", count, qPrintable(line));
        return std::nullopt;
    }
    return figures;
}

}  // namespace bench_support
