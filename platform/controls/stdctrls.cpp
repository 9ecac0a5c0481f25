/*
 * Implements the plain form controls: helpers to place and colour any widget, a bevelled panel, a
 * label that sizes itself to its caption, a flat owner-painted button, and link labels that open
 * addresses through the shell. Colours arrive as 32-bit values and pass through tcolor before they
 * reach a palette. The click handlers of TLabel and TEncartaButton are std::function members run
 * through dispatch rather than Qt signals that callers connect to.
 */
#include "platform/controls/stdctrls.h"

#include "platform/shell/shell.h"
#include "platform/ui/application.h"
#include "platform/ui/style.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

void place(QWidget* w, int left, int top, int width, int height) { w->setGeometry(left, top, width, height); }

// Window and Base both take the colour, so frames and input widgets alike show it;
// autoFillBackground makes a child widget actually paint it.
void setColor(QWidget* w, std::uint32_t colorValue)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, tcolor(colorValue));
    p.setColor(QPalette::Base, tcolor(colorValue));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

void setFontColor(QWidget* w, std::uint32_t colorValue)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, tcolor(colorValue));
    p.setColor(QPalette::Text, tcolor(colorValue));
    // ButtonText is set too, so buttons show the same text colour as labels and inputs.
    p.setColor(QPalette::ButtonText, tcolor(colorValue));
    w->setPalette(p);
}

TPanel::TPanel(QWidget* parent, int left, int top, int width, int height, std::uint32_t color, Bevel outer)
    : QFrame(parent)
{
    place(this, left, top, width, height);
    setColor(this, color);
    if (outer == bvRaised) setFrameStyle(QFrame::Panel | QFrame::Raised);
    else if (outer == bvLowered) setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else setFrameStyle(QFrame::NoFrame);
    setLineWidth(1);
}

TLabel::TLabel(QWidget* parent, const QString& caption, int left, int top, const QFont& font, std::uint32_t color)
    : QLabel(caption, parent)
{
    setFont(font);
    setFontColor(this, color);
    setTextFormat(Qt::PlainText);
    move(left, top);
    // adjustSize keeps the top-left corner set by move and fits the size to the caption;
    // SetCaption repeats this for each new text.
    adjustSize();
}

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    // The base handler runs first; OnClick runs only for the left button and only when a handler
    // is set.
    if (OnClick && event->button() == Qt::LeftButton) dispatch(OnClick);
}

TEncartaButton::TEncartaButton(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                               const Colors& colors, const QFont& font)
    : QAbstractButton(parent), colors_(colors)
{
    setText(caption);
    setFont(font);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    place(this, left, top, width, height);
    // The mouse's clicked signal and a direct call of Click() both end in OnClick; the signal path
    // goes through dispatch.
    connect(this, &QAbstractButton::clicked, this, [this] { dispatch([this] { Click(); }); });
}

void TEncartaButton::Click()
{
    if (OnClick) OnClick();
}

void TEncartaButton::enterEvent(QEnterEvent* event)
{
    hot_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TEncartaButton::leaveEvent(QEvent* event)
{
    hot_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TEncartaButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Pressed wins over hot, and hot wins over the plain face.
    const std::uint32_t face = isDown() ? colors_.pressedFace : hot_ ? colors_.hotFace : colors_.face;
    p.fillRect(rect(), tcolor(face));
    p.setPen(tcolor(colors_.border));
    // The -1 keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QRect area = rect().adjusted(2, 1, -2, -1);
    if (!glyph_.isNull()) {
        const int gy = (height() - glyph_.height()) / 2;
        p.drawPixmap(4, gy, glyph_);
        // The glyph is drawn at x = 4 and the text starts 2 pixels after it; a 16-pixel glyph
        // moves the text area to start at 22.
        area.setLeft(4 + glyph_.width() + 2);
    }
    p.setFont(font());
    p.setPen(tcolor(hot_ ? colors_.hotCaption : colors_.caption));
    // TextShowMnemonic shows an '&' in the caption as an underline under the next letter.
    p.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

TLinkLabel::TLinkLabel(QWidget* parent, const QString& address, int left, int top, const QFont& font,
                       std::uint32_t color)
    : TLabel(parent, address, left, top, font, color)
{
    setCursor(Qt::PointingHandCursor);
    // Starts without an underline; entering and leaving the label switch it on and off.
    setUnderlined(false);
}

void TLinkLabel::setUnderlined(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void TLinkLabel::enterEvent(QEnterEvent* event)
{
    setUnderlined(true);
    TLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event)
{
    setUnderlined(false);
    TLabel::leaveEvent(event);
}

void TBFC_EmailLabel::mouseDoubleClickEvent(QMouseEvent*)
{
    // Opens on a double click only.
    shell::openAddress(QStringLiteral("mailto:") + text());
}

void TBFC_HttpLabel::mousePressEvent(QMouseEvent* event)
{
    // TLabel::mousePressEvent is not called here, so an OnClick set on this label does not run.
    if (event->button() == Qt::LeftButton) {
        QString url = text();
        if (!url.contains(QStringLiteral("://"))) url.prepend(QStringLiteral("http://"));
        shell::openAddress(url);
    }
}

}  // namespace platform
