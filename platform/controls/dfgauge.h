#pragma once
// The DFTools pack: the segmented progress bar TDFGauge and the shortening of
// a path to the width of its line.
#include <QString>
#include <QWidget>
#include <cstdint>

class QFontMetrics;

namespace platform {

class TDFGauge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Horizontal, Vertical };
    enum class Bevel { None, Lowered };

    explicit TDFGauge(QWidget* parent = nullptr);

    // The values take effect at once; what the bar shows follows them only
    // when it paints: at once with Repaint, or with ShowChanges when the
    // application next processes its messages.
    int MinValue() const { return 0; }
    int MaxValue() const { return max_; }
    // A maximum that is negative or not above the minimum is ignored; the
    // progress is held within the new range.
    void SetMaxValue(int value);
    int Progress() const { return progress_; }
    // Held between the minimum and the maximum.
    void SetProgress(int value);
    void AddProgress(qint64 count);
    // Paints at once, without waiting for the event loop.
    void Repaint();
    // Asks for a paint only when the boxes to light differ from those lit.
    void ShowChanges();

    void SetKind(Kind kind);
    Kind GetKind() const { return kind_; }
    void SetBoxes(int count);
    int Boxes() const { return boxes_; }
    // Colour values 0x00BBGGRR.
    void SetBoxColor(std::uint32_t value);
    void SetBackColor(std::uint32_t value);
    void SetBevel(Bevel bevel);
    void SetBorderWidth(int width);
    // The peak mark: the foremost lit box, drawn lighter.
    void SetShowPeak(bool show);
    // Lit boxes for the current progress.
    int LitBoxes() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int max_ = 100;
    int progress_ = 0;
    int litPainted_ = 0;
    Kind kind_ = Kind::Horizontal;
    int boxes_ = 20;
    std::uint32_t boxColor_ = 0x800000;
    std::uint32_t backColor_ = 0xC0C0C0;
    Bevel bevel_ = Bevel::Lowered;
    int borderWidth_ = 2;
    bool showPeak_ = true;
};

// Shortens a Windows path until it fits into a width in the given font: a
// trailing backslash is dropped; inner directories give way to "\..\"; a path
// of fewer than 3 backslashes, or one still too long, loses its end for "..".
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace platform
