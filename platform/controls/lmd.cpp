/*
 * Implements TLMDButton, a push button that takes focus by Tab and by click, does not become the
 * default button through focus, and draws its own dotted focus rectangle.
 */
#include "platform/controls/lmd.h"

#include <QPainter>

namespace platform {

TLMDButton::TLMDButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

// Emits clicked directly instead of calling click(), so the handler runs even when the button is
// disabled.
void TLMDButton::Click() { emit clicked(false); }

void TLMDButton::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
    p.setPen(pen);
    // An inset of 3 pixels on the left and top and 4 on the right and bottom, because rect() ends
    // one pixel inside the widget.
    p.drawRect(rect().adjusted(3, 3, -4, -4));
}

}  // namespace platform
