#pragma once
// LMD Tools' label: a caption in a single sunken frame.
#include <QLabel>

namespace platform {

class TLMDLabel : public QLabel {
public:
    explicit TLMDLabel(const QString& caption, QWidget* parent = nullptr);
};

}  // namespace platform
