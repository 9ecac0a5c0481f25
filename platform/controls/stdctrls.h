#pragma once
// Plain controls of the forms: panels, labels, flat caption buttons, speed
// buttons whose click code can make, and link labels.
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <cstdint>
#include <functional>

namespace platform {

using TNotifyEvent = std::function<void()>;

// Places a control at its designed position and size in its parent.
void place(QWidget* w, int left, int top, int width, int height);
void setColor(QWidget* w, std::uint32_t colorValue);
void setFontColor(QWidget* w, std::uint32_t colorValue);

class TPanel : public QFrame {
public:
    enum Bevel { bvNone, bvRaised, bvLowered };
    TPanel(QWidget* parent, int left, int top, int width, int height, std::uint32_t color, Bevel outer = bvRaised);
};

// A label that takes the size of its caption.
class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, const QString& caption, int left, int top, const QFont& font, std::uint32_t color);
    void SetCaption(const QString& caption);
    QString Caption() const { return text(); }
    TNotifyEvent OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A flat caption button with its own border, hover and pressed colours; it
// takes no keyboard focus.
class TEncartaButton : public QAbstractButton {
public:
    struct Colors {
        std::uint32_t face;
        std::uint32_t border;
        std::uint32_t hotFace;
        std::uint32_t pressedFace;
        std::uint32_t caption;
        std::uint32_t hotCaption;
    };
    TEncartaButton(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                   const Colors& colors, const QFont& font);
    void SetGlyph(const QPixmap& glyph) { glyph_ = glyph; update(); }
    const Colors& colors() const { return colors_; }
    // Runs the click handler, as a click made by code does.
    void Click();
    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Colors colors_;
    QPixmap glyph_;
    bool hot_ = false;
};

// An invisible speed button: a carrier whose Click runs its handler.
class TSpeedButton {
public:
    TSpeedButton() = default;
    explicit TSpeedButton(TNotifyEvent onClick) : OnClick(std::move(onClick)) {}
    void Click() const
    {
        if (OnClick) OnClick();
    }
    TNotifyEvent OnClick;
};

// A link label: underlined, with the hand cursor, while the mouse is over it.
class TLinkLabel : public TLabel {
public:
    TLinkLabel(QWidget* parent, const QString& address, int left, int top, const QFont& font, std::uint32_t color);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setUnderlined(bool on);
};

// Labels that open a mail or web address through the shell; a failure is
// ignored.
class TBFC_EmailLabel : public TLinkLabel {
public:
    using TLinkLabel::TLinkLabel;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TBFC_HttpLabel : public TLinkLabel {
public:
    using TLinkLabel::TLinkLabel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace platform
