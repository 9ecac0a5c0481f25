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
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>

namespace platform {

namespace {

constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// Rows read from the data set at a time: about one page.
constexpr int kChunkRows = 50;
constexpr double kCellPadding = 3;

double screenDpi(const QWidget* w) { return w && w->logicalDpiX() > 0 ? w->logicalDpiX() : 96.0; }

void setUpPrinter(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);  // the margins are the grid printer's own
}

// Goes back to a record when it leaves scope, also after an error.
struct ReturnTo {
    db::TDataSet* ds;
    db::TBookmark bookmark;
    ~ReturnTo()
    {
        if (bookmark) ds->GotoBookmark(bookmark);
    }
};

}  // namespace

// ---- printer setup -------------------------------------------------------------

namespace {

// The preview's printer setup: margins, the options and the print font,
// kept by the grid printer for the rest of the run.
class TPrintSetupForm : public TForm {
public:
    explicit TPrintSetupForm(TPrintDBGridEh& p) : TForm(nullptr)
    {
        SetCaption(QStringLiteral("Druckereinrichtung"));
        QWidget* c = Client();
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

TPrintPreviewEh::TPrintPreviewEh(TPrintDBGridEh& printer)
    : QMainWindow(nullptr), owner_(printer), previewPrinter_(new QPrinter(QPrinter::HighResolution))
{
    setWindowTitle(QStringLiteral("Druckvorschau"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setUpPrinter(*previewPrinter_);
    view_ = new QPrintPreviewWidget(previewPrinter_, this);
    setCentralWidget(view_);
    connect(view_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { owner_.PaintPages(*p); });
    connect(view_, &QPrintPreviewWidget::previewChanged, this, [this] { updateStatus(); });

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
    add(QStringLiteral("Erste Seite"), [this] { view_->setCurrentPage(1); updateStatus(); });
    add(QStringLiteral("Vorige Seite"), [this] { view_->setCurrentPage(std::max(1, CurrentPage() - 1)); updateStatus(); });
    add(QStringLiteral("Nächste Seite"), [this] { view_->setCurrentPage(std::min(PageCount(), CurrentPage() + 1)); updateStatus(); });
    add(QStringLiteral("Letzte Seite"), [this] { view_->setCurrentPage(PageCount()); updateStatus(); });
    bar->addSeparator();
    add(QStringLiteral("Vergrößern"), [this] { view_->zoomIn(); });
    add(QStringLiteral("Verkleinern"), [this] { view_->zoomOut(); });
    add(QStringLiteral("Ganze Seite"), [this] { view_->fitInView(); });
    add(QStringLiteral("Seitenbreite"), [this] { view_->fitToWidth(); });
    status_ = new QLabel(this);
    statusBar()->addWidget(status_);
    resize(980, 900);
    Reload();
}

TPrintPreviewEh::~TPrintPreviewEh() { delete previewPrinter_; }

void TPrintPreviewEh::Reload()
{
    view_->updatePreview();
    updateStatus();
}

int TPrintPreviewEh::PageCount() const { return view_->pageCount(); }

int TPrintPreviewEh::CurrentPage() const { return view_->currentPage(); }

void TPrintPreviewEh::updateStatus()
{
    status_->setText(QStringLiteral("Seite %1 von %2").arg(CurrentPage()).arg(PageCount()));
}

void TPrintPreviewEh::PrintDocument()
{
    // Any printer or a PDF file, chosen in the print dialog.
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    if (!runVpePrinterDialog(printer, VpePrinterDialog::Print, this)) return;
    setUpPrinter(printer);
    owner_.PaintPages(printer);
}

void TPrintPreviewEh::PrinterSetup()
{
    TPrintSetupForm form(owner_);
    if (form.ShowModal() != mrOk) return;
    owner_.PageMargins = {form.topMargin->value(), form.bottomMargin->value(), form.leftMargin->value(), form.rightMargin->value()};
    owner_.Options = {form.fit->isChecked(), form.colored->isChecked(), form.stretch->isChecked(),
                      form.optimal->isChecked()};
    owner_.PrintFontName = form.fontBox->currentFont().family();
    // The pages are rendered anew with the new settings.
    owner_.Render();
    Reload();
}

// ---- grid printer -------------------------------------------------------------

TPrintDBGridEh::TPrintDBGridEh() = default;

TPrintDBGridEh::~TPrintDBGridEh() { delete preview_.data(); }

void TPrintDBGridEh::Preview()
{
    Render();
    if (!preview_) preview_ = new TPrintPreviewEh(*this);
    else preview_->Reload();
    preview_->show();
    preview_->raise();
    preview_->activateWindow();
}

QFont TPrintDBGridEh::printFont() const
{
    const QFont grid = DBGridEh ? DBGridEh->font() : QFont();
    const int px = grid.pixelSize() > 0 ? grid.pixelSize() : 11;
    return tfont(PrintFontName.isEmpty() ? grid.family() : PrintFontName, px, grid.bold());
}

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

double TPrintDBGridEh::titleHeight() const { return QFontMetricsF(printFont()).height() + 2 * kCellPadding; }

double TPrintDBGridEh::headerHeight() const
{
    if (PageHeaderCenterText.isEmpty()) return 0;
    return QFontMetricsF(PageHeaderFont).height() * 2;
}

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

double TPrintDBGridEh::widthScale() const
{
    if (!Options.FitToPageWidth) return 1.0;
    const double dpcm = screenDpi(DBGridEh) / 2.54;
    const double room = pageWidthPx() - (PageMargins.Left + PageMargins.Right) * dpcm;
    double total = 0;
    for (const Column& c : columns_) total += c.width;
    return total > room && total > 0 ? room / total : 1.0;
}

void TPrintDBGridEh::Render()
{
    pages_.clear();
    titles_.clear();
    columns_ = columns();
    db::TDataSource* src = DBGridEh ? DBGridEh->DataSource() : nullptr;
    db::TDataSet* ds = src ? src->DataSet() : nullptr;
    for (const TColumnEh& c : DBGridEh ? DBGridEh->Columns : std::vector<TColumnEh>{}) {
        // The printer titles its columns like the grid.
        titles_ << DBGridEh->ColumnTitle(c);
    }
    const double scale = widthScale();
    const double dpcm = screenDpi(DBGridEh) / 2.54;
    const double room = (pageHeightPx() - (PageMargins.Top + PageMargins.Bottom) * dpcm - headerHeight()) / scale;
    pages_.emplace_back();
    double used = titleHeight();
    auto place = [&](const QStringList& texts) {
        const double h = rowHeight(texts);
        if (used + h > room && !pages_.back().rows.empty()) {
            pages_.emplace_back();
            used = titleHeight();
        }
        pages_.back().rows.push_back(texts);
        used += h;
    };

    if (ds && ds->Active()) {
        ds->CheckBrowseMode();
        ReturnTo back{ds, ds->GetBookmark()};
        std::vector<const db::TField*> fields;
        for (const Column& c : columns_) fields.push_back(ds->FindField(c.field));
        ds->First();
        std::vector<db::TRow> chunk = ds->RowsAround(0, kChunkRows - 1);
        while (!chunk.empty()) {
            for (const db::TRow& row : chunk) {
                QStringList texts;
                for (const db::TField* f : fields) texts << (f ? f->DisplayTextOf(ds->RowValue(row, f)) : QString());
                place(texts);
            }
            if (int(chunk.size()) < kChunkRows) break;
            ds->GotoBookmark(chunk.back().rowid);
            chunk = ds->RowsAround(0, kChunkRows);
            chunk.erase(chunk.begin());
        }
    }

    if (Options.OptimalColWidths) {
        const QFontMetricsF fm(printFont());
        for (size_t i = 0; i < columns_.size(); ++i) {
            double w = fm.horizontalAdvance(titles_.value(int(i)));
            for (const TGridPrintPage& p : pages_)
                for (const QStringList& r : p.rows) w = std::max(w, fm.horizontalAdvance(r.value(int(i))));
            columns_[i].width = int(std::ceil(w + 2 * kCellPadding + 1));
        }
    }
}

void TPrintDBGridEh::PaintPage(QPainter& p, int page)
{
    if (page < 0 || page >= int(pages_.size())) return;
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
        if (title && Options.Colored) p.fillRect(QRectF(0, y, total, h), tcolor(clBtnFace));
        p.setPen(line);
        p.drawLine(QPointF(0, y), QPointF(total, y));
        p.drawLine(QPointF(0, y + h), QPointF(total, y + h));
        for (size_t i = 0; i < columns_.size(); ++i) {
            const Column& c = columns_[i];
            p.drawLine(QPointF(x, y), QPointF(x, y + h));
            const QRectF cell(x + kCellPadding, y + kCellPadding, c.width - 2 * kCellPadding, h - 2 * kCellPadding);
            int flags = (c.right && !title ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
            if (Options.StretchRows) flags |= Qt::TextWordWrap;
            p.setPen(Qt::black);
            p.save();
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
    for (const QStringList& r : pages_[page].rows) {
        const double h = rowHeight(r);
        drawRow(y, h, r, false);
        y += h;
    }
    p.restore();
}

void TPrintDBGridEh::PaintPages(QPrinter& printer)
{
    QPainter p;
    if (!p.begin(&printer)) return;
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double scale = paper.width() / pageWidthPx();
    for (int i = 0; i < int(pages_.size()); ++i) {
        if (i > 0) printer.newPage();
        p.save();
        p.scale(scale, scale);
        PaintPage(p, i);
        p.restore();
    }
    p.end();
}

}  // namespace platform
