/*
 * Lays out a snapshot of a grid's rows as A4 pages and paints them, both for a preview window and
 * for a printer. Render takes the snapshot and the column titles, and relayout resets the layout
 * state and lays out the first page at once. After that, a zero-interval timer calls LayoutStep in
 * time slices and tells the preview through PagesAdded. The layout state (pageStarts_, layoutRow_,
 * widthRow_, used_, optimal_) is shared by LayoutStep, Page, PageCount and PaintPage. Lengths are
 * screen pixels at the grid's dpi, and margins are centimetres.
 */
#include "platform/print/gridprinter.h"

#include "platform/print/vpe.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/style.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFontMetricsF>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

namespace platform {

namespace {

// A4 in millimetres, turned into layout pixels by pageWidthPx and pageHeightPx: at 96 dpi the
// width is 210 / 25.4 * 96 ≈ 793.7 px.
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// Padding on each side of a cell, so row heights and optimal widths add it twice.
constexpr double kCellPadding = 3;
// A layout step between two of the window's events.
constexpr int kStepMs = 30;

// Falls back to 96 dpi without a grid or a reported dpi, so page sizes never become zero.
double screenDpi(const QWidget* w) { return w && w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0; }

// The layout assumes A4 portrait with coordinates from the sheet's corner; PaintPages scales by
// the paper's width alone.
void setUpPrinter(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);  // the margins are the grid printer's own
}

}  // namespace

// ---- printer setup -------------------------------------------------------------

namespace {

// The preview's printer setup: margins, the options and the print font,
// kept by the grid printer for the rest of the run.
class TPrintSetupForm : public TForm {
public:
    // The form only shows the current settings; PrinterSetup reads the widgets back after mrOk, so
    // Cancel changes nothing.
    explicit TPrintSetupForm(TPrintDBGridEh& p) : TForm(nullptr)
    {
        SetCaption(QStringLiteral("Druckereinrichtung"));
        QWidget* c = Client();
        // A label and a spin box for 0 to 10 cm in half steps; the rows are 28 px apart.
        auto spin = [&](const QString& label, double value, int top) {
            auto* l = new QLabel(label, c);
            l->setGeometry(8, top + 3, 120, 17);
            auto* s = new QDoubleSpinBox(c);
            s->setRange(0, 10);
            s->setDecimals(1);
            s->setSingleStep(0.5);
            s->setSuffix(QStringLiteral(" cm"));
            s->setValue(value);
            s->setGeometry(130, top, 90, 22);
            return s;
        };
        topMargin = spin(QStringLiteral("Rand oben"), p.PageMargins.Top, 8);
        bottomMargin = spin(QStringLiteral("Rand unten"), p.PageMargins.Bottom, 36);
        leftMargin = spin(QStringLiteral("Rand links"), p.PageMargins.Left, 64);
        rightMargin = spin(QStringLiteral("Rand rechts"), p.PageMargins.Right, 92);
        auto check = [&](const QString& text, bool on, int t) {
            auto* b = new QCheckBox(text, c);
            b->setChecked(on);
            b->setGeometry(8, t, 260, 20);
            return b;
        };
        fit = check(QStringLiteral("An Seitenbreite anpassen"), p.Options.FitToPageWidth, 124);
        colored = check(QStringLiteral("Farbig drucken"), p.Options.Colored, 146);
        stretch = check(QStringLiteral("Zeilen für lange Texte erhöhen"), p.Options.StretchRows, 168);
        optimal = check(QStringLiteral("Optimale Spaltenbreiten"), p.Options.OptimalColWidths, 190);
        auto* l = new QLabel(QStringLiteral("Druckschrift"), c);
        l->setGeometry(8, 221, 120, 17);
        fontBox = new QFontComboBox(c);
        fontBox->setCurrentFont(QFont(p.PrintFontName));
        fontBox->setGeometry(130, 218, 150, 22);
        ok = new QPushButton(QStringLiteral("OK"), c);
        ok->setGeometry(100, 252, 86, 25);
        ok->setDefault(true);
        cancel = new QPushButton(QStringLiteral("Abbrechen"), c);
        cancel->setGeometry(194, 252, 86, 25);
        // PrinterSetup applies the values only when ShowModal returns mrOk.
        connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
        connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
        SetClientSize(288, 285);
    }
    QDoubleSpinBox *topMargin, *bottomMargin, *leftMargin, *rightMargin;
    QCheckBox *fit, *colored, *stretch, *optimal;
    QFontComboBox* fontBox;
    QPushButton *ok, *cancel;
};

}  // namespace

// ---- preview window ---------------------------------------------------------

// The current page on its paper, at the window's zoom.
class TGridPageView : public QWidget {
public:
    // The view reads the window's zoom_, page_ and owner_ directly, so it must not outlive that
    // window.
    explicit TGridPageView(TPrintPreviewEh& window) : window_(window) { setBackgroundRole(QPalette::Dark); }
    // The page in layout pixels times the zoom, truncated: 793.7 px at zoom 0.9 gives 714 px.
    QSize pageSize() const
    {
        const double z = window_.zoom_;
        return QSize(int(window_.owner_.pageWidthPx() * z), int(window_.owner_.pageHeightPx() * z));
    }
    // The widget's size sets the scroll area's range, so this must follow every zoom change.
    void relayout() { resize(pageSize() + QSize(2 * kMargin, 2 * kMargin)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        const QRect paper(QPoint(kMargin, kMargin), pageSize());
        p.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
        p.fillRect(paper, Qt::white);
        // With a single unfinished page PageCount is 0, so page 1 shows blank paper until the
        // first page is done.
        if (window_.page_ > window_.PageCount()) return;  // not laid out yet
        p.translate(paper.topLeft());
        p.scale(window_.zoom_, window_.zoom_);
        // page_ counts from 1, while PaintPage counts from 0.
        window_.owner_.PaintPage(p, window_.page_ - 1);
    }

private:
    static constexpr int kMargin = 12;
    TPrintPreviewEh& window_;
};

TPrintPreviewEh::TPrintPreviewEh(TPrintDBGridEh& printer) : QMainWindow(nullptr), owner_(printer)
{
    setWindowTitle(QStringLiteral("Druckvorschau"));
    // Closing the preview must not end the program when it is the last window left.
    setAttribute(Qt::WA_QuitOnClose, false);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    view_ = new TGridPageView(*this);
    scroll_->setWidget(view_);
    setCentralWidget(scroll_);

    QToolBar* bar = addToolBar(QStringLiteral("Vorschau"));
    bar->setMovable(false);
    auto add = [&](const QString& text, const std::function<void()>& run) {
        QAction* a = bar->addAction(text);
        connect(a, &QAction::triggered, this, [run] { dispatch(run); });
        return a;
    };
    add(QStringLiteral("Schließen"), [this] { close(); });
    bar->addSeparator();
    print_ = add(QStringLiteral("Drucken"), [this] { PrintDocument(); });
    setup_ = add(QStringLiteral("Druckereinrichtung"), [this] { PrinterSetup(); });
    bar->addSeparator();
    add(QStringLiteral("Erste Seite"), [this] { SetCurrentPage(1); });
    // SetCurrentPage clamps, so "previous" on page 1 and "next" on the last page stay put.
    add(QStringLiteral("Vorige Seite"), [this] { SetCurrentPage(page_ - 1); });
    add(QStringLiteral("Nächste Seite"), [this] { SetCurrentPage(page_ + 1); });
    add(QStringLiteral("Letzte Seite"), [this] { SetCurrentPage(PageCount()); });
    bar->addSeparator();
    add(QStringLiteral("Vergrößern"), [this] { SetZoom(zoom_ * 1.25); });
    add(QStringLiteral("Verkleinern"), [this] { SetZoom(zoom_ / 1.25); });
    add(QStringLiteral("Ganze Seite"), [this] { fit(true); });
    add(QStringLiteral("Seitenbreite"), [this] { fit(false); });
    status_ = new QLabel(this);
    statusBar()->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(200);
    statusBar()->addPermanentWidget(progress_);
    resize(980, 900);
    // The zoom must be set before relayout, which sizes the view by it.
    zoom_ = 0.9;
    view_->relayout();
    Reload();
}

TPrintPreviewEh::~TPrintPreviewEh() = default;

QWidget* TPrintPreviewEh::PageView() const { return view_; }

// Called after every new layout, so the page number never points past the new page count.
void TPrintPreviewEh::Reload()
{
    page_ = 1;
    PagesAdded();
}

// Progress counts laid-out rows: 1000 rows with layoutRow_ at 250 show a quarter. The range is at
// least 1 because a QProgressBar with an equal minimum and maximum shows a busy indicator.
void TPrintPreviewEh::PagesAdded()
{
    const int rows = owner_.RowCount();
    progress_->setVisible(!owner_.LaidOut());
    progress_->setRange(0, std::max(1, rows));
    progress_->setValue(owner_.LaidOut() ? rows : std::min(rows, owner_.layoutRow_));
    updateStatus();
    view_->update();
}

int TPrintPreviewEh::PageCount() const { return owner_.PageCount(); }

void TPrintPreviewEh::SetCurrentPage(int page)
{
    // max(1, ...) keeps the clamp's bounds ordered when there are no pages yet.
    page_ = std::clamp(page, 1, std::max(1, PageCount()));
    scroll_->verticalScrollBar()->setValue(0);
    updateStatus();
    view_->update();
}

void TPrintPreviewEh::SetZoom(double zoom)
{
    zoom_ = std::clamp(zoom, 0.1, 8.0);
    view_->relayout();
    view_->update();
}

// The 24 px are the view's margin on both sides: a viewport 800 px wide leaves 776 px, and 776 /
// 793.7 ≈ 0.98.
void TPrintPreviewEh::fit(bool wholePage)
{
    const QSize room = scroll_->viewport()->size() - QSize(24, 24);
    const double zw = room.width() / owner_.pageWidthPx();
    const double zh = room.height() / owner_.pageHeightPx();
    SetZoom(wholePage ? std::min(zw, zh) : zw);
}

QString TPrintPreviewEh::StatusText() const { return status_->text(); }

void TPrintPreviewEh::updateStatus()
{
    // The trailing dots show that pages are still being added.
    status_->setText(owner_.LaidOut() ? QStringLiteral("Seite %1 von %2").arg(page_).arg(PageCount())
                                      : QStringLiteral("Seite %1 von %2 ...").arg(page_).arg(PageCount()));
}

void TPrintPreviewEh::PrintDocument()
{
    // Any printer or a PDF file, chosen in the print dialog.
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    if (!runVpePrinterDialog(printer, VpePrinterDialog::Print, this)) return;
    // The dialog may change paper or orientation, so A4 portrait is set again before printing.
    setUpPrinter(printer);
    progress_->setVisible(true);
    // PaintPages first finishes the layout, so the progress starts only after that and is updated
    // every 20 pages.
    owner_.PaintPages(printer, [this](int page, int pages) {
        status_->setText(QStringLiteral("Drucke Seite %1 von %2").arg(page).arg(pages));
        progress_->setRange(0, pages);
        progress_->setValue(page);
    });
    progress_->setVisible(false);
    updateStatus();
}

// The form works on the owner's current settings; after OK they are overwritten and the list is
// laid out again from the first page.
void TPrintPreviewEh::PrinterSetup()
{
    TPrintSetupForm form(owner_);
    if (form.ShowModal() != mrOk) return;
    owner_.PageMargins = {form.topMargin->value(), form.bottomMargin->value(), form.leftMargin->value(), form.rightMargin->value()};
    owner_.Options = {form.fit->isChecked(), form.colored->isChecked(), form.stretch->isChecked(),
                      form.optimal->isChecked()};
    owner_.PrintFontName = form.fontBox->currentFont().family();
    // The same list laid out anew with the new settings.
    owner_.relayout();
    // Reload resets the page to 1 and the progress to the new layout.
    Reload();
}

// ---- grid printer -------------------------------------------------------------

TPrintDBGridEh::TPrintDBGridEh() : stepper_(std::make_unique<QTimer>())
{
    // An interval of 0 fires at every pass of the event loop, so layout slices of kStepMs
    // alternate with window events until LayoutStep reports the end.
    stepper_->setInterval(0);
    QObject::connect(stepper_.get(), &QTimer::timeout, [this] {
        if (LayoutStep(kStepMs)) stepper_->stop();
        if (preview_) preview_->PagesAdded();
    });
}

// The preview window has no parent and holds this printer by reference, so the printer deletes it.
TPrintDBGridEh::~TPrintDBGridEh() { delete preview_.data(); }

// Each call takes a new snapshot of the data and reuses the one preview window; the timer runs
// only when relayout left rows undone.
void TPrintDBGridEh::Preview()
{
    Render();
    if (!preview_) preview_ = new TPrintPreviewEh(*this);
    else preview_->Reload();
    if (!LaidOut()) stepper_->start();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

QFont TPrintDBGridEh::printFont() const
{
    const QFont grid = DBGridEh ? DBGridEh->font() : QFont();
    // A grid font given in points has no pixel size, so such a font prints at 11 px.
    const int px = grid.pixelSize() > 0 ? grid.pixelSize() : 11;
    return tfont(PrintFontName.isEmpty() ? grid.family() : PrintFontName, px, grid.bold());
}

// One entry per grid column, with the column's width or the grid's default; number and
// autoincrement fields are marked to be right-aligned.
std::vector<TPrintDBGridEh::Column> TPrintDBGridEh::columns() const
{
    std::vector<Column> out;
    const db::TDataSource* src = DBGridEh ? DBGridEh->DataSource() : nullptr;
    const db::TDataSet* ds = src ? src->DataSet() : nullptr;
    if (!DBGridEh) return out;
    for (const TColumnEh& c : DBGridEh->Columns) {
        const db::TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
        const bool number = f && (f->DataType() == db::FieldType::Number || f->DataType() == db::FieldType::AutoInc);
        out.push_back({c.FieldName, c.Width > 0 ? c.Width : DBGridEh->DefaultColumnWidth(f), number});
    }
    return out;
}

double TPrintDBGridEh::pageWidthPx() const { return kA4WidthMm / 25.4 * screenDpi(DBGridEh); }
double TPrintDBGridEh::pageHeightPx() const { return kA4HeightMm / 25.4 * screenDpi(DBGridEh); }

// The title row is one line of the print font plus padding; every page starts with it.
double TPrintDBGridEh::titleHeight() const { return QFontMetricsF(printFont()).height() + 2 * kCellPadding; }

double TPrintDBGridEh::headerHeight() const
{
    // There is no header band without centre text; otherwise it is two lines of the header font,
    // leaving a line's gap under the text.
    if (PageHeaderCenterText.isEmpty()) return 0;
    return QFontMetricsF(PageHeaderFont).height() * 2;
}

// With StretchRows this is the tallest word-wrapped text in its column's width less padding, at
// least one line. An empty list gives the single-line height LayoutStep uses for every row.
double TPrintDBGridEh::rowHeight(const QStringList& texts) const
{
    const QFontMetricsF fm(printFont());
    double h = fm.height();
    if (Options.StretchRows)
        for (int i = 0; i < int(columns_.size()) && i < texts.size(); ++i) {
            const QRectF r = fm.boundingRect(QRectF(0, 0, columns_[i].width - 2 * kCellPadding, 1e6),
                                             Qt::TextWordWrap, texts[i]);
            h = std::max(h, r.height());
        }
    return h + 2 * kCellPadding;
}

// Only shrinks, never enlarges. Example: columns of 1000 px at 96 dpi with 2 cm side margins leave
// 793.7 - 151.2 = 642.5 px, so the scale is 0.6425.
double TPrintDBGridEh::widthScale() const
{
    if (!Options.FitToPageWidth) return 1.0;
    const double dpcm = screenDpi(DBGridEh) / 2.54;
    const double room = pageWidthPx() - (PageMargins.Left + PageMargins.Right) * dpcm;
    double total = 0;
    for (const Column& c : columns_) total += c.width;
    return total > room && total > 0 ? room / total : 1.0;
}

// Titles come from every grid column, while the snapshot holds only fields the data set has, each
// once.
void TPrintDBGridEh::Render()
{
    list_.reset();
    listFields_.clear();
    titles_.clear();
    db::TDataSource* src = DBGridEh ? DBGridEh->DataSource() : nullptr;
    db::TDataSet* ds = src ? src->DataSet() : nullptr;
    for (const TColumnEh& c : DBGridEh ? DBGridEh->Columns : std::vector<TColumnEh>{}) {
        // The printer titles its columns like the grid.
        titles_ << DBGridEh->ColumnTitle(c);
        // Columns showing the same field share one snapshot value, found in rowTexts by indexOf.
        if (ds && ds->FindField(c.FieldName) && !listFields_.contains(c.FieldName)) listFields_ << c.FieldName;
    }
    if (ds && ds->Active()) {
        ds->CheckBrowseMode();
        list_ = ds->Snapshot(listFields_);
    }
    relayout();
}

// Resets every piece of layout state; used_ starts at the title row's height because each page
// begins with it.
void TPrintDBGridEh::relayout()
{
    columns_ = columns();
    pageStarts_.assign(1, 0);
    widthRow_ = 0;
    optimal_.clear();
    for (const QString& t : titles_) optimal_.push_back(QFontMetricsF(printFont()).horizontalAdvance(t));
    layoutRow_ = 0;
    used_ = titleHeight();
    // The first page at once; the rest in steps.
    while (!LayoutStep(kStepMs) && pageStarts_.size() < 2) {
    }
}

int TPrintDBGridEh::RowCount() const { return list_ ? list_->RowCount() : 0; }

// Both passes must reach the last row; with no rows this is true at once.
bool TPrintDBGridEh::LaidOut() const { return layoutRow_ >= RowCount() && widthRow_ >= RowCount(); }

// The last page counts only once the layout is done. With starts {0, 52, 104} and layout
// unfinished there are 2 pages; once done there are 3. An empty list still gives one page with the
// title row.
int TPrintDBGridEh::PageCount() const { return int(pageStarts_.size()) - (LaidOut() ? 0 : 1); }

// Texts go through the field's display text when the field exists; a column without a field gets
// an empty text.
QStringList TPrintDBGridEh::rowTexts(int row) const
{
    QStringList texts;
    if (!list_) return texts;
    const QVariantList values = list_->Row(row);
    const db::TDataSource* src = DBGridEh ? DBGridEh->DataSource() : nullptr;
    const db::TDataSet* ds = src ? src->DataSet() : nullptr;
    for (const Column& c : columns_) {
        const int k = listFields_.indexOf(c.field);
        const db::TField* f = ds ? ds->FindField(c.field) : nullptr;
        const QVariant v = k >= 0 ? values.value(k) : QVariant();
        texts << (f ? f->DisplayTextOf(v) : v.toString());
    }
    return texts;
}

TGridPrintPage TPrintDBGridEh::Page(int page) const
{
    TGridPrintPage out;
    if (page < 0 || page >= PageCount()) return out;
    // The last page ends at layoutRow_, the rows laid out so far.
    const int end = page + 1 < int(pageStarts_.size()) ? pageStarts_[page + 1] : layoutRow_;
    for (int r = pageStarts_[page]; r < end; ++r) out.rows.push_back(rowTexts(r));
    return out;
}

// The height is divided by the width scale because the grid is painted scaled: at scale 0.5, twice
// as many rows fit.
double TPrintDBGridEh::roomPx() const
{
    const double dpcm = screenDpi(DBGridEh) / 2.54;
    return (pageHeightPx() - (PageMargins.Top + PageMargins.Bottom) * dpcm - headerHeight()) / widthScale();
}

// This runs two passes, optimal widths over all rows and then page breaks, and stops early after
// about ms milliseconds. It returns true once everything is laid out, and each call resumes where
// the last one stopped.
bool TPrintDBGridEh::LayoutStep(int ms)
{
    QElapsedTimer clock;
    clock.start();
    const int n = RowCount();
    // Optimal widths need every row's texts before the first page.
    if (Options.OptimalColWidths && widthRow_ < n) {
        const QFontMetricsF fm(printFont());
        for (; widthRow_ < n; ++widthRow_) {
            const QStringList texts = rowTexts(widthRow_);
            for (size_t i = 0; i < optimal_.size(); ++i)
                optimal_[i] = std::max(optimal_[i], fm.horizontalAdvance(texts.value(int(i))));
            // Checking the clock only every 256 rows keeps the loop cheap; widthRow_ then points
            // at the next row to measure.
            if ((widthRow_ & 255) == 0 && clock.elapsed() >= ms) return false;
        }
    }
    // This marks the width pass done also when optimal widths are off.
    widthRow_ = n;
    // Widths are set once, before the first row is placed: an optimal 57.3 px becomes ceil(57.3 +
    // 6 + 1) = 65.
    if (Options.OptimalColWidths && layoutRow_ == 0)
        for (size_t i = 0; i < columns_.size() && i < optimal_.size(); ++i)
            columns_[i].width = int(std::ceil(optimal_[i] + 2 * kCellPadding + 1));
    // The room is taken after the widths are set, since widthScale depends on them.
    const double room = roomPx();
    const double fixed = rowHeight(QStringList());
    for (; layoutRow_ < n; ++layoutRow_) {
        // Without stretched rows every row has the same height.
        const double h = Options.StretchRows ? rowHeight(rowTexts(layoutRow_)) : fixed;
        // A page that has no row yet takes the next row even when it is too tall, so an oversized
        // row gets a page of its own instead of breaking without end.
        if (used_ + h > room && pageStarts_.back() < layoutRow_) {
            pageStarts_.push_back(layoutRow_);
            used_ = titleHeight();
        }
        used_ += h;
        // Only stretched rows measure text, so only they check the clock, every 64 rows. The row
        // was already added to used_, hence the increment before returning.
        if (Options.StretchRows && (layoutRow_ & 63) == 0 && clock.elapsed() >= ms) {
            ++layoutRow_;
            return LaidOut();
        }
    }
    return true;
}

void TPrintDBGridEh::FinishLayout()
{
    while (!LayoutStep(kStepMs)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    stepper_->stop();
    if (preview_) preview_->PagesAdded();
}

// Paints in layout pixels; the caller's painter sets the zoom or the printer scale. The footer
// lies in the upper half of the bottom margin.
void TPrintDBGridEh::PaintPage(QPainter& p, int page)
{
    if (page < 0 || page >= PageCount()) return;
    const double dpcm = screenDpi(DBGridEh) / 2.54;
    const QRectF content(PageMargins.Left * dpcm, PageMargins.Top * dpcm,
                         pageWidthPx() - (PageMargins.Left + PageMargins.Right) * dpcm,
                         pageHeightPx() - (PageMargins.Top + PageMargins.Bottom) * dpcm);
    p.save();
    p.setPen(Qt::black);
    if (!PageHeaderCenterText.isEmpty()) {
        p.setFont(PageHeaderFont);
        p.drawText(QRectF(content.left(), content.top(), content.width(), headerHeight()),
                   Qt::AlignHCenter | Qt::AlignTop, PageHeaderCenterText);
    }
    if (!PageFooterCenterText.isEmpty()) {
        p.setFont(printFont());
        p.drawText(QRectF(content.left(), content.bottom(), content.width(), PageMargins.Bottom * dpcm / 2),
                   Qt::AlignHCenter | Qt::AlignVCenter, PageFooterCenterText);
    }

    // The grid, clipped at the margins: columns beyond the right margin are cut.
    const double scale = widthScale();
    p.setClipRect(content.adjusted(-1, -1, 1, 1));  // the outer grid lines stay whole
    // The header band stays unscaled above the grid; only the grid takes the width scale.
    p.translate(content.left(), content.top() + headerHeight());
    p.scale(scale, scale);
    const QFont font = printFont();
    p.setFont(font);
    QPen line(Qt::black);
    line.setWidthF(0.5);
    double total = 0;
    for (const Column& c : columns_) total += c.width;

    auto drawRow = [&](double y, double h, const QStringList& texts, bool title) {
        double x = 0;
        // Title rows are shaded only when printing in colour.
        if (title && Options.Colored) p.fillRect(QRectF(0, y, total, h), tcolor(clBtnFace));
        p.setPen(line);
        p.drawLine(QPointF(0, y), QPointF(total, y));
        p.drawLine(QPointF(0, y + h), QPointF(total, y + h));
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            p.drawLine(QPointF(x, y), QPointF(x, y + h));
            const QRectF cell(x + kCellPadding, y + kCellPadding, c.width - 2 * kCellPadding, h - 2 * kCellPadding);
            // Titles are always left-aligned, even over number columns.
            int flags = (c.right && !title ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
            if (Options.StretchRows) flags |= Qt::TextWordWrap;
            p.setPen(Qt::black);
            p.save();
            // Each cell clips its own text so it never spills into the next cell; save and restore
            // drop that clip again.
            p.setClipRect(cell, Qt::IntersectClip);
            p.drawText(cell, flags, texts.value(int(i)));
            p.restore();
            p.setPen(line);
            x += c.width;
        }
        p.drawLine(QPointF(x, y), QPointF(x, y + h));
    };

    double y = 0;
    drawRow(y, titleHeight(), titles_, true);
    y += titleHeight();
    for (const QStringList& r : Page(page).rows) {
        // Heights are measured the same way as in LayoutStep, so the rows fill the page as the
        // breaks were planned.
        const double h = rowHeight(r);
        drawRow(y, h, r, false);
        y += h;
    }
    p.restore();
}

void TPrintDBGridEh::PaintPages(QPrinter& printer, const std::function<void(int, int)>& progress)
{
    FinishLayout();
    QPainter p;
    // When the printer cannot be opened, nothing is printed and no message is given.
    if (!p.begin(&printer)) return;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // At HighResolution, for example 1200 dpi, A4 paper is about 9921 px wide, so one layout pixel
    // becomes about 12.5 device pixels.
    const double scale = paper.width() / pageWidthPx();
    const int pages = PageCount();
    for (int i = 0; i < pages; ++i) {
        // Every page but the first needs a new sheet first.
        if (i > 0) printer.newPage();
        p.save();
        p.scale(scale, scale);
        PaintPage(p, i);
        p.restore();
        // The windows keep painting while a long list prints.
        if (i % 20 == 19 || i + 1 == pages) {
            if (progress) progress(i + 1, pages);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    p.end();
}

}  // namespace platform
