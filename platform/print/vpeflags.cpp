/*
 * Reads a text's leading flag group into a style and returns the rest as the visible text.
 * parseVpeText cuts the group at the first "]", readGroup splits it at commas, and applyFlag sets
 * one style field per flag. Later flags override earlier ones, so "B,BO" ends not bold.
 */
#include "platform/print/vpeflags.h"

#include <QRegularExpression>
#include <optional>

namespace platform {

namespace {

// Applies one flag; false when it is not a flag of the notation.
bool applyFlag(const QString& flag, VpeTextStyle& style)
{
    if (flag == QLatin1String("B")) { style.bold = true; return true; }
    if (flag == QLatin1String("BO")) { style.bold = false; return true; }
    if (flag == QLatin1String("U")) { style.underline = true; return true; }
    if (flag == QLatin1String("UO")) { style.underline = false; return true; }
    if (flag == QLatin1String("R")) { style.formText = true; return true; }

    // One to three digits, and 0 is turned away below, which gives sizes 1 to 999.
    static const QRegularExpression size(QStringLiteral("^S([0-9]{1,3})$"));
    static const QRegularExpression rotation(QStringLiteral("^ROT([0-9]{1,5})$"));
    static const QRegularExpression colour(QStringLiteral("^RGB ([0-9]{3}) ([0-9]{3}) ([0-9]{3})$"));

    if (auto m = size.match(flag); m.hasMatch()) {
        const int points = m.captured(1).toInt();
        if (points < 1) return false;
        style.pointSize = points;
        return true;
    }
    if (auto m = rotation.match(flag); m.hasMatch()) {
        // Taken modulo 3600, so ROT4500 becomes 900.
        style.rotation = m.captured(1).toInt() % 3600;
        return true;
    }
    if (auto m = colour.match(flag); m.hasMatch()) {
        const int r = m.captured(1).toInt(), g = m.captured(2).toInt(), b = m.captured(3).toInt();
        if (r > 255 || g > 255 || b > 255) return false;
        style.color = QColor(r, g, b);
        return true;
    }
    return false;
}

std::optional<VpeTextStyle> readGroup(const QString& group)
{
    if (group.isEmpty()) return std::nullopt;
    VpeTextStyle style;
    // One unreadable flag, such as " U" with a leading blank, rejects the whole group.
    for (const QString& flag : group.split(QLatin1Char(',')))
        if (!applyFlag(flag, style)) return std::nullopt;
    return style;
}

}  // namespace

VpeText parseVpeText(const QString& text)
{
    VpeText out;
    out.visible = text;
    if (!text.startsWith(QLatin1Char('['))) return out;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    // close > 0 means a "]" was found. "[]x" gives an empty group, which readGroup refuses, so
    // that text is printed whole. "[B,S12]Total" gives bold 12 points and the visible text
    // "Total".
    const auto style = close > 0 ? readGroup(text.mid(1, close - 1)) : std::nullopt;
    if (!style) {
        out.flagsRead = false;
        return out;
    }
    out.style = *style;
    out.visible = text.mid(close + 1);
    return out;
}

}  // namespace platform
