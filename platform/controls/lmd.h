#pragma once
// LMD Tools controls: the button with a picture.
#include <QPushButton>

namespace platform {

// A push button with a caption and an optional picture beside it.
class TLMDButton : public QPushButton {
    Q_OBJECT
public:
    explicit TLMDButton(QWidget* parent = nullptr);
    void SetCaption(const QString& caption) { setText(caption); }
    QString Caption() const { return text(); }
    void SetGlyph(const QIcon& glyph) { setIcon(glyph); }
    // A click made by code: runs the click handler whatever the enabled state.
    void Click();

protected:
    // The focused button carries a dotted focus mark inside its border, in
    // the caption's colour, also before the keyboard has been used.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
