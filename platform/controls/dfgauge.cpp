/*
 * Implements the segmented progress bar and the path shortener. The setters for progress and
 * maximum only store a clamped value; the bar changes on screen when it paints, either at once
 * through Repaint or when ShowChanges sees that LitBoxes differs from litPainted_, the count the
 * last paintEvent recorded. paintEvent draws the optional bevel, fills the background, then splits
 * the inner length into boxes_ boxes lit up to LitBoxes. ShortenPath stands apart and measures its
 * candidates with the font metrics it is given.
 */
#include "platform/controls/dfgauge.h"

#include "platform/ui/style.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace platform {

TDFGauge::TDFGauge(QWidget* parent) : QWidget(parent)
{
    // The bar paints every pixel of itself: what lies below it need not.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDFGauge::SetMaxValue(int value)
{
    if (value < 0 || value <= MinValue()) return;
    max_ = value;
    // Keeps the progress inside the new range: progress 80 with a new maximum of 50 becomes 50.
    progress_ = std::min(progress_, max_);
}

void TDFGauge::SetProgress(int value) { progress_ = std::clamp(value, MinValue(), max_); }

void TDFGauge::AddProgress(qint64 count)
{
    // The sum is taken in 64 bits and clamped before it is narrowed, so a huge count cannot
    // overflow int: progress 90, maximum 100 and count 5000000000 give 100.
    SetProgress(int(std::clamp<qint64>(qint64(progress_) + count, MinValue(), max_)));
}

void TDFGauge::Repaint() { repaint(); }

void TDFGauge::ShowChanges()
{
    // A copy sets the bar for every block and every file; only a box that
    // changes is worth a paint.
    if (LitBoxes() != litPainted_) update();
}

void TDFGauge::SetKind(Kind kind) { kind_ = kind; update(); }
void TDFGauge::SetBoxes(int count) { boxes_ = std::max(1, count); update(); }
void TDFGauge::SetBoxColor(std::uint32_t value) { boxColor_ = value; update(); }
void TDFGauge::SetBackColor(std::uint32_t value) { backColor_ = value; update(); }
void TDFGauge::SetBevel(Bevel bevel) { bevel_ = bevel; update(); }
void TDFGauge::SetBorderWidth(int width) { borderWidth_ = std::max(0, width); update(); }
void TDFGauge::SetShowPeak(bool show) { showPeak_ = show; update(); }

int TDFGauge::LitBoxes() const
{
    if (max_ <= MinValue()) return 0;
    // Scaled in 64 bits and rounded down: progress 37 of 100 with 20 boxes gives 37*20/100 = 7.
    // The last box lights only at the maximum.
    return int(qint64(progress_ - MinValue()) * boxes_ / (max_ - MinValue()));
}

void TDFGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    // The lowered bevel is a one-pixel frame, dark on the top and left and light on the bottom and
    // right; everything else is drawn inside it.
    if (bevel_ == Bevel::Lowered) {
        const QPalette& pal = palette();
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
    }
    const QColor back = tcolor(backColor_);
    const QColor box = tcolor(boxColor_);
    p.fillRect(r, back);
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    // A border that leaves no room for boxes paints only the background, and litPainted_ keeps its
    // old value.
    if (r.width() <= 0 || r.height() <= 0) return;

    // Unlit boxes stay visible as a faint shade of the box colour.
    QColor dim;
    // Each channel is three quarters background and one quarter box colour.
    dim.setRgbF(back.redF() * 0.75f + box.redF() * 0.25f, back.greenF() * 0.75f + box.greenF() * 0.25f,
                back.blueF() * 0.75f + box.blueF() * 0.25f);
    const int lit = LitBoxes();
    // Recorded here so ShowChanges can compare the next progress with what is on screen.
    litPainted_ = lit;
    const bool horizontal = kind_ == Kind::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    for (int i = 0; i < boxes_; ++i) {
        // Box edges come from integer division, so box widths differ by at most one pixel. With
        // length 100 and 20 boxes, box 0 runs from 0 to 4 and is 4 wide, and pixel 4 stays a gap.
        const int from = i * length / boxes_;
        const int to = (i + 1) * length / boxes_ - 1;  // one pixel apart
        // When there are more boxes than pixels, a box can come out empty and is skipped. With
        // length 10 and 20 boxes, boxes 0 and 1 are both skipped.
        if (to <= from) continue;
        QRect b = horizontal ? QRect(r.left() + from, r.top(), to - from, r.height())
                             : QRect(r.left(), r.bottom() - to + 1, r.width(), to - from);
        QColor c = i < lit ? box : dim;
        // The peak is the last lit box; there is none while no box is lit.
        if (showPeak_ && i == lit - 1) c = box.lighter(160);
        p.fillRect(b, c);
    }
}

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width)
{
    QString text = path;
    if (text.endsWith(QLatin1Char('\\'))) text.chop(1);
    auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) <= width; };
    if (fits(text)) return text;
    const QStringList parts = text.split(QLatin1Char('\\'));
    if (parts.size() >= 4) {
        // Keep the drive and the name, and as many trailing directories as fit.
        for (qsizetype keep = parts.size() - 2; keep >= 1; --keep) {
            // The first candidate drops only the first directory: for C:\a\b\c\f, the candidates
            // are C:\..\b\c\f, then C:\..\c\f, then C:\..\f.
            const QString candidate = parts.first() + QStringLiteral("\\..\\") + parts.mid(parts.size() - keep).join(QLatin1Char('\\'));
            if (fits(candidate)) return candidate;
            // When nothing fits, the last candidate, holding only the drive and the name, is the
            // one cut at its end below.
            text = candidate;
        }
    }
    while (!text.isEmpty() && !fits(text + QStringLiteral(".."))) text.chop(1);
    // Gives an empty string when not even ".." fits the width.
    return fits(text + QStringLiteral("..")) ? text + QStringLiteral("..") : QString();
}

}  // namespace platform
