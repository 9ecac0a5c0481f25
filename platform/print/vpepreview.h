#pragma once
// The preview window of a print document: the page on paper at a scale, with
// rulers, a grid, page navigation, a status bar and the toolbar that the
// document's style word asks for. The user prints from here.
#include "platform/print/vpe.h"

#include <QMainWindow>
#include <QPrinter>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QScrollArea;

namespace platform {

class VpePageView;
class VpeRuler;

enum class VpePreviewAction {
    Close,
    Grid,
    Help,
    FirstPage,
    PriorPage,
    NextPage,
    LastPage,
    Print,
    PrintSetup,
    ZoomIn,
    ZoomOut,
    FullPage,
    PageWidth,
    About,
};

class VpePreviewWindow : public QMainWindow {
    Q_OBJECT
public:
    // document: the engine's record of the document, shared with the engine
    // so that a late repaint never meets a freed document.
    VpePreviewWindow(VpeHandle handle, std::shared_ptr<const VpeDocumentInfo> document);
    ~VpePreviewWindow() override;

    VpeHandle handle() const { return handle_; }
    // The document has changed: texts were added.
    void refresh();

    // 1.0 shows the page at its real size on the screen.
    double scale() const { return scale_; }
    void setScale(double scale);
    void zoomAt(double factor, const QPoint& viewportPoint);
    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool visible);
    bool paperView() const;
    bool mouseScaling() const;

    // The toolbar's action, or null when the style word leaves it out.
    QAction* action(VpePreviewAction which) const;
    QString statusText() const;
    VpePageView* pageView() const { return pageView_; }
    VpeRuler* horizontalRuler() const { return hRuler_; }
    VpeRuler* verticalRuler() const { return vRuler_; }
    QScrollArea* scrollArea() const { return scrollArea_; }

    // The preview's printer, set up by "print setup" and used by "print".
    QPrinter& printer() { return printer_; }
    void printDocument();
    void printSetup();

signals:
    // The window has closed, by the user or by code.
    void closed(VpeHandle handle);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolBar();
    void updateStatus();
    void showHelp();
    QAction* addAction(VpePreviewAction which, const QString& text, const QIcon& icon,
                       const std::function<void()>& handler);

    VpeHandle handle_;
    std::shared_ptr<const VpeDocumentInfo> document_;
    double scale_ = 1.0;
    bool gridVisible_ = false;
    int page_ = 1;
    QPrinter printer_;
    QScrollArea* scrollArea_ = nullptr;
    VpePageView* pageView_ = nullptr;
    VpeRuler* hRuler_ = nullptr;
    VpeRuler* vRuler_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    std::map<VpePreviewAction, QAction*> actions_;
    bool closedSent_ = false;
};

// The page on its paper, at the window's scale.
class VpePageView : public QWidget {
    Q_OBJECT
public:
    VpePageView(VpePreviewWindow* window, std::shared_ptr<const VpeDocumentInfo> document);
    // The paper's rectangle in the view's coordinates.
    QRectF paperRect() const;
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int margin() const;
    VpePreviewWindow* window_;
    std::shared_ptr<const VpeDocumentInfo> document_;
};

// A ruler along the top or the left of the page, in centimetres or inches.
class VpeRuler : public QWidget {
    Q_OBJECT
public:
    VpeRuler(Qt::Orientation orientation, VpePreviewWindow* window, int measure);
    Qt::Orientation orientation() const { return orientation_; }
    int measure() const { return measure_; }
    // Where the paper's edge and a position on it (in tenths of a millimetre)
    // fall on the ruler, in its own pixels.
    double pixelOf(double tenths) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    VpePreviewWindow* window_;
    int measure_;
};

}  // namespace platform
