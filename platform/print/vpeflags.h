#pragma once
// The embedded flags of a print text: a flag group "[B,S12,RGB 000 000 255]"
// followed directly by the visible text.
//
// Flags, separated by commas without blanks:
//   B / BO     bold on / off
//   U / UO     underline on / off
//   S<n>       size in points, 1 to 999
//   RGB r g b  colour, three components of three digits (000 to 255)
//   R          the text belongs to the pre-printed form (captions, lines):
//              kept with the text and drawn like any other, so that a printout
//              on pre-printed paper could leave it out
//   ROT<n>     rotation in tenths of a degree, counter-clockwise as the page
//              is looked at: ROT2700 turns the text a quarter clockwise, so
//              that it reads downward with the letters' tops to the right
//
// Flags apply to their own text only: every text starts from the defaults
// (not bold, not underlined, 10 points, black, not turned). A text whose flag
// group cannot be read, or that has none, is printed as it stands.
#include <QColor>
#include <QString>

namespace platform {

struct VpeTextStyle {
    bool bold = false;
    bool underline = false;
    int pointSize = 10;
    QColor color = QColor(0, 0, 0);
    bool formText = false;
    int rotation = 0;  // tenths of a degree, 0 to 3599

    bool operator==(const VpeTextStyle&) const = default;
};

struct VpeText {
    VpeTextStyle style;
    QString visible;
    // False when the text began with "[" but its flag group could not be
    // read; the whole text is then the visible text.
    bool flagsRead = true;
};

VpeText parseVpeText(const QString& text);

}  // namespace platform
