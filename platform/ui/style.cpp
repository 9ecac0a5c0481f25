/*
 * Converts the forms' colour values and font names into Qt colours and fonts, and supplies a proxy
 * style that serves Qt's built-in standard pictures instead of the desktop theme's. tcolor and
 * tfont are plain conversions called for each control. installProgramStyle hands one ProgramStyle
 * to the application, which owns it from then on.
 */
#include "platform/ui/style.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QWidget>

#include <map>

namespace platform {

QColor tcolor(std::uint32_t value)
{
    // A set high bit marks a system colour: the value then selects a palette entry rather than
    // encoding red, green and blue.
    if (value & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (value) {
        // Button face, window, window text and scroll bar are fixed shades. Only the highlight
        // follows the palette, and any other system colour falls back to the palette's window
        // colour.
        case clBtnFace: return QColor(240, 240, 240);
        case clWindow: return QColor(255, 255, 255);
        case clWindowText: return QColor(0, 0, 0);
        case clHighlight: return p.color(QPalette::Highlight);
        case clScrollBar: return QColor(200, 200, 200);
        default: return p.color(QPalette::Window);
        }
    }
    // Red sits in the low byte: clNavy, 0x800000, gives red 0, green 0 and blue 128.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QFont tfont(const QString& family, int pixels, bool bold, bool italic, bool underline)
{
    QString f = family;
    // Only these names are replaced; any other family reaches QFont unchanged and is left to Qt's
    // font matching.
    if (family == QLatin1String("MS Sans Serif") || family == QLatin1String("Microsoft Sans Serif"))
        f = QStringLiteral("Liberation Sans");
    else if (family == QLatin1String("Arial"))
        f = QStringLiteral("Liberation Sans");
    else if (family == QLatin1String("Times New Roman"))
        f = QStringLiteral("Liberation Serif");
    QFont font(f);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

namespace {

class ProgramStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option, const QWidget* widget) const override
    {
        // Each picture is read once; a right-to-left layout mirrors some.
        const bool plainCall =
            !option && (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) == Qt::LeftToRight;
        if (plainCall)
            if (const auto known = pictures_.find(picture); known != pictures_.end()) return known->second;
        // The guard turns desktop awareness off only for the base call and restores the earlier
        // state when it leaves scope, even if the call throws.
        const NotDesktopAware plain;
        const QIcon icon = QProxyStyle::standardIcon(picture, option, widget);
        if (plainCall) pictures_[picture] = icon;
        return icon;
    }
    // Pixmaps are fetched on every call under the same guard, without a cache.
    QPixmap standardPixmap(StandardPixmap picture, const QStyleOption* option, const QWidget* widget) const override
    {
        const NotDesktopAware plain;
        return QProxyStyle::standardPixmap(picture, option, widget);
    }

private:
    // Qt's styles take a standard picture from the desktop's icon theme only
    // while the application follows the desktop's settings.
    struct NotDesktopAware {
        const bool was = QGuiApplication::desktopSettingsAware();
        NotDesktopAware() { QGuiApplication::setDesktopSettingsAware(false); }
        ~NotDesktopAware() { QGuiApplication::setDesktopSettingsAware(was); }
    };
    // This member is mutable because standardIcon is const. It is keyed by picture name alone,
    // which is why options and direction are ruled out before a lookup.
    mutable std::map<StandardPixmap, QIcon> pictures_;
};

}  // namespace

void installProgramStyle() { QApplication::setStyle(new ProgramStyle); }

}  // namespace platform
