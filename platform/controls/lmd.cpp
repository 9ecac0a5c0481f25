#include "platform/controls/lmd.h"

namespace platform {

TLMDButton::TLMDButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
}

void TLMDButton::Click() { emit clicked(false); }

}  // namespace platform
