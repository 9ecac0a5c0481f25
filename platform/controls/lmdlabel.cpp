/*
 * Sets up TLMDLabel as a centred, plain-text caption inside a one-pixel sunken panel frame.
 */
#include "platform/controls/lmdlabel.h"

namespace platform {

TLMDLabel::TLMDLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
}

}  // namespace platform
