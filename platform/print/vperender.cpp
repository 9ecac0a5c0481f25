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

QRectF vpePrintableArea(int pageWidth, int pageHeight)
{
    return QRectF(kVpePrintableMargin, kVpePrintableMargin, pageWidth - 2 * kVpePrintableMargin,
                  pageHeight - 2 * kVpePrintableMargin);
}

namespace {

// One line of a text as it is drawn: its baseline and the narrowing that
// keeps it within the printable area (1: as the flags give it).
struct TextLine {
    QString text;
    QRectF box;  // in the text's own coordinates, before narrowing
    qreal baseline = 0;
    qreal condense = 1;
};

struct TextLayout {
    QFont font;
    QColor color;
    QTransform transform;  // the text's coordinates to the page's painter units
    std::vector<TextLine> lines;
};

// How far a line may be narrowed along its baseline so that its right edge
// on the page stays at `right`; 1 when it fits or narrowing does not move
// its right edge (a turned text), or when it starts beyond the edge.
qreal condensing(const QTransform& t, const QRectF& box, qreal right)
{
    if (t.m11() <= 0 || box.width() <= 0) return 1;
    // The page x of the line's start does not change with the narrowing.
    const qreal start = std::max(t.m21() * box.top(), t.m21() * box.bottom()) + t.dx();
    const qreal room = right - start;
    if (room <= 0) return 1;
    return std::min<qreal>(1, room / (t.m11() * box.width()));
}

TextLayout layoutText(const VpePlacedText& placed, int pageWidth)
{
    const VpeText text = parseVpeText(placed.text);
    TextLayout layout;
    layout.font = vpeFont(text.style);
    layout.color = text.style.color;
    layout.transform = textTransform(placed, text.style);
    const QFontMetricsF fm(layout.font);
    const qreal right = (pageWidth - kVpePrintableMargin) * kUnitsPerTenth;
    // Each typed line below the one before, from the same x.
    qreal top = 0;
    for (const QString& line : vpeLines(text.visible)) {
        TextLine l;
        l.text = line;
        l.box = QRectF(0, top, fm.horizontalAdvance(line), fm.height());
        l.baseline = top + fm.ascent();
        l.condense = condensing(layout.transform, l.box, right);
        layout.lines.push_back(l);
        top += fm.lineSpacing();
    }
    return layout;
}

QTransform condensed(qreal factor) { return QTransform::fromScale(factor, 1); }

}  // namespace

QRectF vpeTextBounds(const VpePlacedText& placed, int pageWidth)
{
    const TextLayout layout = layoutText(placed, pageWidth);
    QRectF onPage;
    for (const TextLine& l : layout.lines) onPage |= (condensed(l.condense) * layout.transform).mapRect(l.box);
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
            const TextLayout layout = layoutText(placed, page.width);
            p.setFont(layout.font);
            p.setPen(layout.color);
            for (const TextLine& l : layout.lines) {
                p.setTransform(condensed(l.condense) * layout.transform * pageTransform);
                p.drawText(QPointF(0, l.baseline), l.text);
            }
        }
        p.setTransform(pageTransform);
    }
    if (grid == VpeGrid::Foreground) paintGrid(p, page);
    p.restore();
}

}  // namespace platform
