#include "platform/print/vperender.h"

#include "platform/ui/style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>

namespace platform {

namespace {

// The painter works in hundredths of a millimetre, so that font sizes, whole
// numbers in that unit, stay within a thousandth of their point size.
constexpr double kUnitsPerTenth = 10.0;
constexpr double kUnitsPerPoint = 2540.0 / 72.0;

// Places the text's own coordinates (origin at its top left corner, turned)
// on the page in painter units.
QTransform textTransform(const VpePlacedText& placed, const VpeTextStyle& style)
{
    QTransform t;
    t.translate(placed.x * kUnitsPerTenth, placed.y * kUnitsPerTenth);
    // Qt turns clockwise on the page for positive angles.
    t.rotate(-style.rotation / 10.0);
    return t;
}

void paintGrid(QPainter& p, const VpePageContent& page)
{
    p.save();
    QPen pen(QColor(150, 190, 230));
    pen.setCosmetic(true);
    pen.setWidth(0);
    p.setPen(pen);
    const double w = page.width * kUnitsPerTenth, h = page.height * kUnitsPerTenth;
    for (int x = 0; x <= page.width; x += 100) p.drawLine(QPointF(x * kUnitsPerTenth, 0), QPointF(x * kUnitsPerTenth, h));
    for (int y = 0; y <= page.height; y += 100) p.drawLine(QPointF(0, y * kUnitsPerTenth), QPointF(w, y * kUnitsPerTenth));
    p.restore();
}

}  // namespace

QStringList vpeLines(const QString& visible)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return visible.split(lineBreak);
}

QFont vpeFont(const VpeTextStyle& style)
{
    QFont font = tfont(QStringLiteral("Arial"), 10, style.bold, false, style.underline);
    font.setPixelSize(qMax(1, qRound(style.pointSize * kUnitsPerPoint)));
    font.setKerning(false);
    // Keep the layout the same on every device: no hinting to device pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QRectF vpeTextBounds(const VpePlacedText& placed)
{
    const VpeText text = parseVpeText(placed.text);
    const QFontMetricsF fm(vpeFont(text.style));
    const QStringList lines = vpeLines(text.visible);
    qreal width = 0;
    for (const QString& line : lines) width = qMax(width, fm.horizontalAdvance(line));
    const QRectF box(0, 0, width, fm.height() + (lines.size() - 1) * fm.lineSpacing());
    const QRectF onPage = textTransform(placed, text.style).mapRect(box);
    return QRectF(onPage.x() / kUnitsPerTenth, onPage.y() / kUnitsPerTenth, onPage.width() / kUnitsPerTenth,
                  onPage.height() / kUnitsPerTenth);
}

void paintVpePage(QPainter& p, const VpePageContent& page, const QRectF& target, VpeGrid grid)
{
    if (page.width <= 0 || page.height <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(target.topLeft());
    p.scale(target.width() / (page.width * kUnitsPerTenth), target.height() / (page.height * kUnitsPerTenth));
    p.setClipRect(QRectF(0, 0, page.width * kUnitsPerTenth, page.height * kUnitsPerTenth));

    if (grid == VpeGrid::Background) paintGrid(p, page);
    if (page.texts) {
        const QTransform pageTransform = p.transform();
        for (const VpePlacedText& placed : *page.texts) {
            const VpeText text = parseVpeText(placed.text);
            const QFont font = vpeFont(text.style);
            p.setTransform(textTransform(placed, text.style) * pageTransform);
            p.setFont(font);
            p.setPen(text.style.color);
            // Each typed line below the one before, from the same x.
            const QFontMetricsF fm(font);
            qreal baseline = fm.ascent();
            for (const QString& line : vpeLines(text.visible)) {
                p.drawText(QPointF(0, baseline), line);
                baseline += fm.lineSpacing();
            }
        }
        p.setTransform(pageTransform);
    }
    if (grid == VpeGrid::Foreground) paintGrid(p, page);
    p.restore();
}

}  // namespace platform
