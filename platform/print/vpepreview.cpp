/*
 * Shows one print document in a main window: a scroll area holds a VpePageView that paints the
 * paper through paintVpePage, with optional rulers above and to the left and a toolbar and status
 * bar chosen by the document's style bits. The window owns the shared view state (scale, grid
 * visibility, current page), and the page view and rulers read it back through the window on every
 * paint. Zooming from the mouse or the toolbar goes through setScale, which clamps the scale,
 * resizes the page view, repaints the rulers and refreshes the status text. Scrolling, moving or
 * resizing the page view also repaints the rulers, since their marks follow the paper's place on
 * screen.
 */
#include "platform/print/vpepreview.h"

#include "platform/print/vperender.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QWheelEvent>
#include <cmath>

namespace platform {

namespace {

// setScale clamps every scale to this range; each zoom step multiplies or divides by kZoomStep, so
// two steps in from 1.0 give 1.5625.
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 8.0;
constexpr double kZoomStep = 1.25;

// Small drawn pictures for the toolbar, so that the preview looks the same
// whatever icon theme the desktop has.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw)
{
    // Every toolbar picture is drawn on a 24 by 24 transparent pixmap, matching the toolbar's icon
    // size set in buildToolBar.
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

QIcon printerIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(Qt::black, 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 2.5, 10, 7));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7, 14.5, 10, 7));
        p.setBrush(QColor(0, 160, 0));
        p.drawEllipse(QPointF(18.5, 12), 1, 1);
    });
}

QIcon stopIcon()
{
    return drawnIcon([](QPainter& p) {
        QPainterPath octagon;
        for (int i = 0; i < 8; ++i) {
            // Eight corners at 22.5° plus multiples of 45° on a radius of 10 around (12, 12), so
            // the octagon has flat edges at the top, bottom and sides.
            const double a = (22.5 + 45 * i) * M_PI / 180;
            const QPointF pt(12 + 10 * std::cos(a), 12 + 10 * std::sin(a));
            i ? octagon.lineTo(pt) : octagon.moveTo(pt);
        }
        octagon.closeSubpath();
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(QColor(200, 0, 0));
        p.drawPath(octagon);
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    });
}

QIcon gridIcon()
{
    return drawnIcon([](QPainter& p) {
        p.setPen(QPen(QColor(40, 90, 170), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 3.5, 17, 17));
        // 9.17 and 14.83 split the 17-pixel square from 3.5 to 20.5 into thirds (3.5 + 17/3 ≈
        // 9.17).
        for (double v : {9.17, 14.83}) {
            p.drawLine(QPointF(v, 3.5), QPointF(v, 20.5));
            p.drawLine(QPointF(3.5, v), QPointF(20.5, v));
        }
    });
}

QIcon textIcon(const QString& text, const QColor& colour)
{
    // Capturing by reference is enough here because drawnIcon runs the lambda before textIcon
    // returns.
    return drawnIcon([&](QPainter& p) {
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(colour);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
    });
}

QIcon arrowIcon(bool left, bool toEnd)
{
    return drawnIcon([=](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        QPolygonF tri;
        if (left) tri << QPointF(16, 5) << QPointF(6, 12) << QPointF(16, 19);
        else tri << QPointF(8, 5) << QPointF(18, 12) << QPointF(8, 19);
        p.drawPolygon(tri);
        // toEnd adds a bar at the arrow's point for the first-page and last-page buttons.
        if (toEnd) p.drawRect(left ? QRectF(4, 5, 2.5, 14) : QRectF(17.5, 5, 2.5, 14));
    });
}

QIcon magnifierIcon(const QString& sign)
{
    return drawnIcon([=](QPainter& p) {
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        p.setPen(QPen(Qt::black, 1.6));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        // The horizontal stroke is always drawn; "+" adds the vertical one and "=" adds a small
        // page outline.
        if (sign == QLatin1String("+")) p.drawLine(QPointF(10, 7), QPointF(10, 13));
        if (sign == QLatin1String("=")) {
            p.setPen(QPen(Qt::black, 1.2));
            p.drawRect(QRectF(7.5, 6.5, 5, 7));
        }
    });
}

// Falls back to 96 dpi when the widget reports no positive logical dpi, so scale conversions never
// divide by zero.
double screenDpi(const QWidget* w) { return w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0; }

}  // namespace

// ---------------------------------------------------------------- page view

VpePageView::VpePageView(VpePreviewWindow* window, std::shared_ptr<const VpeDocumentInfo> document)
    : window_(window), document_(std::move(document))
{
    // paintEvent fills the whole widget rect in both modes, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The cursor and tooltip are set once here; mouseScaling comes from the document's style word.
    setCursor(window->mouseScaling() ? Qt::CrossCursor : Qt::ArrowCursor);
    setToolTip(window->mouseScaling() ? QStringLiteral("Linke Maustaste: vergrößern, rechte Maustaste: verkleinern")
                                      : QString());
}

// In paper view a 24-pixel grey border surrounds the paper on every side; otherwise the paper
// fills the view.
int VpePageView::margin() const { return window_->paperView() ? 24 : 0; }

QRectF VpePageView::paperRect() const
{
    // Document sizes are in tenths of a millimetre and an inch is 254 tenths, so at scale 1 and 96
    // dpi a 2100-wide page is 2100 × 96 / 254 ≈ 793.7 pixels.
    const double ppt = window_->scale() * screenDpi(this) / 254.0;
    return QRectF(margin(), margin(), document_->width * ppt, document_->height * ppt);
}

void VpePageView::relayout()
{
    const QRectF paper = paperRect();
    // The view is sized to the paper plus the margin on both sides, rounded up so the paper's last
    // pixel is never cut off.
    resize(qCeil(paper.width()) + 2 * margin(), qCeil(paper.height()) + 2 * margin());
    update();
}

void VpePageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF paper = paperRect();
    if (window_->paperView()) {
        p.fillRect(rect(), QColor(128, 128, 128));
        // A dark copy offset by 4 pixels under the paper gives it a drop shadow.
        p.fillRect(paper.translated(4, 4), QColor(60, 60, 60));
    } else {
        p.fillRect(rect(), Qt::white);
    }
    p.fillRect(paper, Qt::white);
    // The grid is drawn only when the window has it switched on; the style bit
    // kVpeGridInForeground then decides whether it goes over or under the texts.
    const VpeGrid grid = !window_->gridVisible()                          ? VpeGrid::Hidden
                         : (document_->style & kVpeGridInForeground) != 0 ? VpeGrid::Foreground
                                                                          : VpeGrid::Background;
    paintVpePage(p, VpePageContent{document_->width, document_->height, &document_->texts}, paper, grid);
}

void VpePageView::mousePressEvent(QMouseEvent* event)
{
    if (!window_->mouseScaling()) return QWidget::mousePressEvent(event);
    // zoomAt expects a point in viewport coordinates, so the click is mapped from the page view;
    // other mouse buttons do nothing here.
    const QPoint at = mapTo(window_->scrollArea()->viewport(), event->position().toPoint());
    if (event->button() == Qt::LeftButton) window_->zoomAt(kZoomStep, at);
    else if (event->button() == Qt::RightButton) window_->zoomAt(1 / kZoomStep, at);
}

void VpePageView::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl, or when mouse scaling is off, the wheel goes to the base handler, which lets
    // the scroll area scroll.
    if (!window_->mouseScaling() || !(event->modifiers() & Qt::ControlModifier)) return QWidget::wheelEvent(event);
    const QPoint at = mapTo(window_->scrollArea()->viewport(), event->position().toPoint());
    window_->zoomAt(event->angleDelta().y() > 0 ? kZoomStep : 1 / kZoomStep, at);
}

// ------------------------------------------------------------------- rulers

VpeRuler::VpeRuler(Qt::Orientation orientation, VpePreviewWindow* window, int measure)
    : orientation_(orientation), window_(window), measure_(measure)
{
    setAutoFillBackground(true);
}

QSize VpeRuler::sizeHint() const { return orientation_ == Qt::Horizontal ? QSize(100, 22) : QSize(26, 100); }

double VpeRuler::pixelOf(double tenths) const
{
    const VpePageView* view = window_->pageView();
    // The page view's offset from this ruler, taken through the shared window coordinates, plus
    // the paper's corner inside the view gives where tenth 0 falls in ruler pixels.
    const QPointF origin = QPointF(view->mapTo(window_, QPoint(0, 0)) - mapTo(window_, QPoint(0, 0)))
                           + view->paperRect().topLeft();
    // The same pixels-per-tenth factor as VpePageView::paperRect, so ruler marks line up with the
    // painted paper.
    const double scale = window_->scale() * screenDpi(view) / 254.0;
    return (orientation_ == Qt::Horizontal ? origin.x() : origin.y()) + tenths * scale;
}

void VpeRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 236, 228));
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int depth = horizontal ? height() : width();
    p.setPen(QColor(120, 120, 120));
    if (horizontal) p.drawLine(0, depth - 1, width(), depth - 1);
    else p.drawLine(depth - 1, 0, depth - 1, height());

    // One unit: a centimetre (100 tenths) in ten steps, or an inch (254) in eight.
    const double unit = measure_ == kVpeInch ? 254.0 : 100.0;
    // Centimetres get ten minor steps of 1 mm; inches get eight steps of 1/8 inch.
    const int steps = measure_ == kVpeInch ? 8 : 10;
    const double unitPixels = pixelOf(unit) - pixelOf(0);
    // With a non-positive unit width the first/last arithmetic below would divide by zero or loop
    // backwards.
    if (unitPixels <= 0) return;
    const int length = horizontal ? width() : height();
    // first and last are step indices covering the ruler from pixel 0 to its length; e.g. with
    // 37.8 px per cm and the paper edge at pixel 50, first = floor(−50/37.8) × 10 = −20.
    const double first = std::floor((0 - pixelOf(0)) / unitPixels) * steps;
    const double last = std::ceil((length - pixelOf(0)) / unitPixels) * steps;
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(Qt::black);
    for (double i = first; i <= last; ++i) {
        const int step = static_cast<int>(i);
        const double at = pixelOf(step * unit / steps);
        const bool major = step % steps == 0;
        // Half ticks fall every steps/2: at 5 mm or at each half inch.
        const bool half = step % (steps / 2) == 0;
        // Minor ticks are dropped when closer than 3 pixels apart; at scale 0.5 and 96 dpi a
        // millimetre is about 1.9 pixels, so only the centimetre marks remain.
        if (!major && unitPixels / steps < 3) continue;
        const int tick = major ? depth * 2 / 3 : half ? depth / 3 : depth / 5;
        if (horizontal) p.drawLine(QPointF(at, depth - 1), QPointF(at, depth - 1 - tick));
        else p.drawLine(QPointF(depth - 1, at), QPointF(depth - 1 - tick, at));
        if (major) {
            // Each label is the whole number of units at a major tick: step 30 in centimetres
            // gives "3".
            const QString label = QString::number(step / steps);
            if (horizontal) p.drawText(QPointF(at + 2, 10), label);
            else p.drawText(QPointF(2, at + 10), label);
        }
    }
}

// ----------------------------------------------------------- preview window

VpePreviewWindow::VpePreviewWindow(VpeHandle handle, std::shared_ptr<const VpeDocumentInfo> document)
    : handle_(handle), document_(std::move(document)), scale_(document_->scale > 0 ? document_->scale : 1.0),
      gridVisible_((document_->style & kVpeGridVisible) != 0)
{
    // The scale comes from the document when positive, otherwise 1.0; grid visibility comes from
    // kVpeGridVisible.
    setWindowTitle(document_->title);
    // Closing a preview does not by itself end the application.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* central = new QWidget(this);
    auto* layout = new QGridLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scrollArea_ = new QScrollArea(central);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setAlignment(Qt::AlignCenter);
    scrollArea_->setBackgroundRole(paperView() ? QPalette::Dark : QPalette::Base);
    pageView_ = new VpePageView(this, document_);
    scrollArea_->setWidget(pageView_);
    // The filter repaints the rulers when the scroll area moves or resizes the page view, such as
    // when it recentres the page after a zoom.
    pageView_->installEventFilter(this);
    layout->addWidget(scrollArea_, 1, 1);
    if (!(document_->style & kVpeNoRulers)) {
        hRuler_ = new VpeRuler(Qt::Horizontal, this, document_->rulersMeasure);
        vRuler_ = new VpeRuler(Qt::Vertical, this, document_->rulersMeasure);
        layout->addWidget(hRuler_, 0, 1);
        layout->addWidget(vRuler_, 1, 0);
        auto* corner = new QWidget(central);
        // The corner cell takes the rulers' hinted thickness so both rulers start level with the
        // scroll area.
        corner->setFixedSize(vRuler_->sizeHint().width(), hRuler_->sizeHint().height());
        layout->addWidget(corner, 0, 0);
        // Scrolling shifts the page view under the rulers, so both must repaint on every scroll
        // bar change.
        for (QScrollBar* bar : {scrollArea_->horizontalScrollBar(), scrollArea_->verticalScrollBar()})
            connect(bar, &QScrollBar::valueChanged, this, [this] {
                hRuler_->update();
                vRuler_->update();
            });
    }
    setCentralWidget(central);

    buildToolBar();
    if (!(document_->style & kVpeNoStatusBar)) {
        pageLabel_ = new QLabel(this);
        zoomLabel_ = new QLabel(this);
        statusBar()->addWidget(pageLabel_, 1);
        statusBar()->addPermanentWidget(zoomLabel_);
    }
    // relayout must run before the window size is computed below, because that size is read from
    // the page view.
    pageView_->relayout();
    updateStatus();

    // Room for the whole page width at the start, within the screen.
    QSize size(pageView_->width() + 60, pageView_->height() + 120);
    // The start size leaves room around the page but stays within 90 % of the primary screen's
    // free area.
    if (const QScreen* screen = QApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);
}

VpePreviewWindow::~VpePreviewWindow() = default;

bool VpePreviewWindow::paperView() const { return !(document_->style & kVpeNoPaperView); }
bool VpePreviewWindow::mouseScaling() const { return !(document_->style & kVpeNoMouseScaling); }

QAction* VpePreviewWindow::addAction(VpePreviewAction which, const QString& text, const QIcon& icon,
                                     const std::function<void()>& handler)
{
    auto* action = new QAction(icon, text, this);
    action->setToolTip(text);
    // Each trigger runs its handler through dispatch, not directly.
    connect(action, &QAction::triggered, this, [handler] { dispatch(handler); });
    // actions_ records only the actions the style word let through, so action() returns null for
    // the rest.
    actions_[which] = action;
    return action;
}

void VpePreviewWindow::buildToolBar()
{
    const unsigned style = document_->style;
    if (style & kVpeNoToolBar) return;
    QToolBar* bar = addToolBar(QStringLiteral("Vorschau"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    if (!(style & kVpeNoCloseButton))
        bar->addAction(addAction(VpePreviewAction::Close, QStringLiteral("Stop"), stopIcon(), [this] { close(); }));
    if (!(style & kVpeNoPrintButton))
        bar->addAction(addAction(VpePreviewAction::Print, QStringLiteral("Drucken"), printerIcon(),
                                 [this] { printDocument(); }));
    if (!(style & kVpeNoPrintSetupButton))
        bar->addAction(addAction(VpePreviewAction::PrintSetup, QStringLiteral("Druckereinrichtung"),
                                 textIcon(QStringLiteral("⚙"), QColor(60, 60, 60)), [this] { printSetup(); }));
    bar->addSeparator();
    if (!(style & kVpeNoNavigateButtons)) {
        // Page navigation changes page_ and refreshes the status; with the page count fixed at 1
        // in updateStatus, page_ stays at 1.
        bar->addAction(addAction(VpePreviewAction::FirstPage, QStringLiteral("Erste Seite"), arrowIcon(true, true),
                                 [this] { page_ = 1; updateStatus(); }));
        bar->addAction(addAction(VpePreviewAction::PriorPage, QStringLiteral("Vorige Seite"), arrowIcon(true, false),
                                 [this] { page_ = std::max(1, page_ - 1); updateStatus(); }));
        bar->addAction(addAction(VpePreviewAction::NextPage, QStringLiteral("Nächste Seite"), arrowIcon(false, false),
                                 [this] { updateStatus(); }));
        bar->addAction(addAction(VpePreviewAction::LastPage, QStringLiteral("Letzte Seite"), arrowIcon(false, true),
                                 [this] { updateStatus(); }));
        bar->addSeparator();
    }
    if (!(style & kVpeNoScaleButtons)) {
        bar->addAction(addAction(VpePreviewAction::ZoomIn, QStringLiteral("Vergrößern"), magnifierIcon(QStringLiteral("+")),
                                 [this] { setScale(scale_ * kZoomStep); }));
        bar->addAction(addAction(VpePreviewAction::ZoomOut, QStringLiteral("Verkleinern"), magnifierIcon(QStringLiteral("-")),
                                 [this] { setScale(scale_ / kZoomStep); }));
        bar->addAction(addAction(VpePreviewAction::FullPage, QStringLiteral("Ganze Seite"), magnifierIcon(QStringLiteral("=")), [this] {
            const QSize room = scrollArea_->viewport()->size();
            // Fits the whole page with the 24-pixel margins: an 800×600 viewport and a 2100×2970
            // page give min(752/2100, 552/2970) ≈ 0.186 pixels per tenth, or a scale of about 0.49
            // at 96 dpi.
            const double perTenth = std::min((room.width() - 48.0) / document_->width, (room.height() - 48.0) / document_->height);
            setScale(perTenth * 254.0 / screenDpi(this));
        }));
        bar->addAction(addAction(VpePreviewAction::PageWidth, QStringLiteral("Seitenbreite"), textIcon(QStringLiteral("↔"), Qt::black), [this] {
            // Fits only the width, leaving a further 20 pixels beside the margins.
            const double perTenth = (scrollArea_->viewport()->width() - 48.0 - 20) / document_->width;
            setScale(perTenth * 254.0 / screenDpi(this));
        }));
        bar->addSeparator();
    }
    if (style & kVpeGridButton) {
        // The grid action's trigger does nothing; the toggled connection below carries the checked
        // state into setGridVisible.
        QAction* grid = addAction(VpePreviewAction::Grid, QStringLiteral("Raster"), gridIcon(), [] {});
        grid->setCheckable(true);
        grid->setChecked(gridVisible_);
        connect(grid, &QAction::toggled, this, [this](bool on) { setGridVisible(on); });
        bar->addAction(grid);
    }
    if (!(style & kVpeNoHelpButton))
        bar->addAction(addAction(VpePreviewAction::Help, QStringLiteral("Hilfe"), textIcon(QStringLiteral("?"), QColor(40, 90, 170)),
                                 [this] { showHelp(); }));
    if (!(style & kVpeNoAboutButton))
        bar->addAction(addAction(VpePreviewAction::About, QStringLiteral("Info"), textIcon(QStringLiteral("i"), QColor(40, 90, 170)), [] {
            Application().MessageBox(QStringLiteral("Druckvorschau"), QStringLiteral("Info"), MB_OK | MB_ICONINFORMATION);
        }));
}

QAction* VpePreviewWindow::action(VpePreviewAction which) const
{
    const auto it = actions_.find(which);
    // Null when the style word left that button out, or when the toolbar is off.
    return it == actions_.end() ? nullptr : it->second;
}

void VpePreviewWindow::refresh()
{
    pageView_->update();
    updateStatus();
}

void VpePreviewWindow::setScale(double scale)
{
    // Out-of-range requests are clamped, not refused, so repeated zoom clicks stop at 0.1 or 8.0.
    scale_ = std::clamp(scale, kMinScale, kMaxScale);
    pageView_->relayout();
    // hRuler_ and vRuler_ are created together, so checking one covers both.
    if (hRuler_) {
        hRuler_->update();
        vRuler_->update();
    }
    updateStatus();
}

void VpePreviewWindow::zoomAt(double factor, const QPoint& viewportPoint)
{
    QWidget* viewport = scrollArea_->viewport();
    const QRectF paper = pageView_->paperRect();
    const QPointF inView = pageView_->mapFrom(viewport, viewportPoint);
    // The clicked point is kept as a fraction of the paper, which stays the same at any scale.
    const QPointF onPaper((inView.x() - paper.x()) / paper.width(), (inView.y() - paper.y()) / paper.height());
    setScale(scale_ * factor);
    const QRectF after = pageView_->paperRect();
    // The scroll bars are set so the same paper point lands under the same viewport point: with
    // the paper at x 24, 1000 wide, fraction 0.5 and the click at 200, the value is 24 + 500 − 200
    // = 324.
    scrollArea_->horizontalScrollBar()->setValue(qRound(after.x() + onPaper.x() * after.width() - viewportPoint.x()));
    scrollArea_->verticalScrollBar()->setValue(qRound(after.y() + onPaper.y() * after.height() - viewportPoint.y()));
}

void VpePreviewWindow::setGridVisible(bool visible)
{
    gridVisible_ = visible;
    // Keeps the checkable action in step when code changes the grid; the action's toggled signal
    // calls back here, and the comparison stops that call from setting the action again.
    if (QAction* grid = action(VpePreviewAction::Grid); grid && grid->isChecked() != visible) grid->setChecked(visible);
    pageView_->update();
}

QString VpePreviewWindow::statusText() const
{
    // Empty when the status bar is off; both labels are created together, so testing one covers
    // both.
    return pageLabel_ ? pageLabel_->text() + QStringLiteral(" | ") + zoomLabel_->text() : QString();
}

void VpePreviewWindow::updateStatus()
{
    // The count shown is fixed at 1; the navigation actions are enabled only by comparing page_
    // with it.
    constexpr int pages = 1;
    for (auto which : {VpePreviewAction::FirstPage, VpePreviewAction::PriorPage})
        if (QAction* a = action(which)) a->setEnabled(page_ > 1);
    for (auto which : {VpePreviewAction::NextPage, VpePreviewAction::LastPage})
        if (QAction* a = action(which)) a->setEnabled(page_ < pages);
    if (pageLabel_) pageLabel_->setText(QStringLiteral("Seite %1 von %2").arg(page_).arg(pages));
    // The scale is shown as a rounded percentage: 1.25 reads "Zoom 125 %".
    if (zoomLabel_) zoomLabel_->setText(QStringLiteral("Zoom %1 %").arg(qRound(scale_ * 100)));
}

void VpePreviewWindow::showHelp()
{
    Application().MessageBox(
        QStringLiteral("Drucken: die Seite auf einem Drucker oder in eine PDF-Datei drucken.\n"
                       "Druckereinrichtung: Drucker und Papier wählen.\n"
                       "Stop: die Vorschau schließen.\n"
                       "Vergrößern, Verkleinern, Ganze Seite, Seitenbreite: die Ansicht ändern; "
                       "auch mit der linken und der rechten Maustaste auf der Seite.\n"
                       "Raster: ein Zentimeter-Raster hinter der Seite ein- und ausblenden."),
        QStringLiteral("Druckvorschau - Hilfe"), MB_OK | MB_ICONINFORMATION);
}

void VpePreviewWindow::printDocument()
{
    // printer_ is shared with printSetup, so settings chosen there carry over; nothing is printed
    // when the dialog returns false.
    if (!runVpePrinterDialog(printer_, VpePrinterDialog::Print, this)) return;
    if (!VpePrintTo(handle_, printer_))
        Application().MessageBox(QStringLiteral("Der Druck konnte nicht gestartet werden."), QStringLiteral("VPENGINE"),
                                 MB_OK | MB_ICONERROR);
}

void VpePreviewWindow::printSetup() { runVpePrinterDialog(printer_, VpePrinterDialog::PrintSetup, this); }

void VpePreviewWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // closed is sent at most once, even if closeEvent runs again for the same window.
    if (!closedSent_) {
        closedSent_ = true;
        emit closed(handle_);
    }
}

bool VpePreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only moves and resizes of the page view matter, and only when rulers exist; the event still
    // goes on to the base filter.
    if (watched == pageView_ && hRuler_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        hRuler_->update();
        vRuler_->update();
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace platform
