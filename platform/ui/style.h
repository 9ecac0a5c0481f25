#pragma once
// Colour values and fonts as the forms give them.
#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

namespace platform {

// System colours, as colour values with the high byte set.
inline constexpr std::uint32_t clScrollBar = 0x80000000;
inline constexpr std::uint32_t clBtnFace = 0x8000000F;
inline constexpr std::uint32_t clWindow = 0x80000005;
inline constexpr std::uint32_t clWindowText = 0x80000008;
inline constexpr std::uint32_t clHighlight = 0x8000000D;
// Plain colours.
inline constexpr std::uint32_t clBlack = 0x000000;
inline constexpr std::uint32_t clWhite = 0xFFFFFF;
inline constexpr std::uint32_t clBlue = 0xFF0000;
inline constexpr std::uint32_t clRed = 0x0000FF;
inline constexpr std::uint32_t clYellow = 0x00FFFF;
inline constexpr std::uint32_t clPurple = 0x800080;
inline constexpr std::uint32_t clSilver = 0xC0C0C0;
inline constexpr std::uint32_t clNavy = 0x800000;

// A colour value is 0x00BBGGRR; system colours come from the palette.
QColor tcolor(std::uint32_t value);

// The family most forms name for their texts.
inline const QString kSansSerif = QStringLiteral("MS Sans Serif");

// A font by family name and height in pixels; "MS Sans Serif" becomes a sans
// font, "Arial" and "Times New Roman" their metric-compatible Liberation fonts.
QFont tfont(const QString& family, int pixels, bool bold = false, bool italic = false, bool underline = false);

// Gives the application a style that draws everything as its own would, and
// whose standard pictures (window icons, navigator and button glyphs) are
// Qt's own, the same on every desktop: the desktop's icon theme is not
// searched for them. Reading a large theme's index costs more at start-up
// than all the programs' pictures together.
void installProgramStyle();

}  // namespace platform
