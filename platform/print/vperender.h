#pragma once
// Drawing a page of placed texts with QPainter, the same on screen, image,
// printer and PDF file.
#include "platform/print/vpe.h"
#include "platform/print/vpeflags.h"

#include <QFont>
#include <QRectF>
#include <QStringList>
#include <vector>

class QPainter;

namespace platform {

struct VpePageContent {
    int width = 0;   // tenths of a millimetre
    int height = 0;
    const std::vector<VpePlacedText>* texts = nullptr;
};

enum class VpeGrid { Hidden, Background, Foreground };

// The font of a text style in the painter's unit of hundredths of a
// millimetre (the face is Arial).
QFont vpeFont(const VpeTextStyle& style);

// The lines of a visible text: line feed, carriage return, and carriage
// return with line feed each break once.
QStringList vpeLines(const QString& visible);

// What printers reach of a page: the page less 5 mm on every side, the
// widest edge that common printers leave blank. In tenths of a millimetre.
inline constexpr int kVpePrintableMargin = 50;
QRectF vpePrintableArea(int pageWidth, int pageHeight);

// The box a text covers on a page of that width, in tenths of a millimetre.
QRectF vpeTextBounds(const VpePlacedText& placed, int pageWidth);

// Paints the page's texts into target, a rectangle of the painter's current
// coordinates that stands for the whole page; a visible grid of centimetre
// lines goes behind or in front of the texts.
// A line of text that would pass the printable area's right edge is drawn
// condensed, narrowed just enough to end there at its own height; every
// other line is drawn as its flags give it. A text that starts beyond the
// edge is left as it is: no narrowing brings it back.
void paintVpePage(QPainter& painter, const VpePageContent& page, const QRectF& target,
                  VpeGrid grid = VpeGrid::Hidden);

}  // namespace platform
