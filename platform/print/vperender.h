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

// The box a text covers on the page, in tenths of a millimetre.
QRectF vpeTextBounds(const VpePlacedText& placed);

// Paints the page's texts into target, a rectangle of the painter's current
// coordinates that stands for the whole page; a visible grid of centimetre
// lines goes behind or in front of the texts.
void paintVpePage(QPainter& painter, const VpePageContent& page, const QRectF& target,
                  VpeGrid grid = VpeGrid::Hidden);

}  // namespace platform
