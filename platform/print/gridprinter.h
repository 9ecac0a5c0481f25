#pragma once
// The grid printer: the columns of a grid over every row of its data set, in
// the data set's order and under its filter, page by page with margins and a
// page header, in a preview window that stays open and from which the user
// prints to any printer or a PDF file.
#include "platform/controls/dbgrids.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewWidget;
class QLabel;

namespace platform {

class TPrintDBGridEh;

// Options of the grid printer, all off by default.
struct TPrintDBGridEhOptions {
    bool FitToPageWidth = false;
    bool Colored = false;
    bool StretchRows = false;   // long texts wrap and their rows grow
    bool OptimalColWidths = false;
};

// Page margins in centimetres.
struct TPageMargins {
    double Top = 2;
    double Bottom = 2;
    double Left = 1;
    double Right = 0.5;
};

// One rendered page: the cell texts of its rows, by column.
struct TGridPrintPage {
    std::vector<QStringList> rows;
};

// The preview of the grid printer's pages.
class TPrintPreviewEh : public QMainWindow {
public:
    explicit TPrintPreviewEh(TPrintDBGridEh& printer);
    ~TPrintPreviewEh() override;
    QPrintPreviewWidget* View() const { return view_; }
    // Shows the printer's pages anew.
    void Reload();
    int PageCount() const;
    int CurrentPage() const;
    QAction* PrintAction() const { return print_; }
    QAction* SetupAction() const { return setup_; }
    void PrintDocument();
    void PrinterSetup();

private:
    void updateStatus();
    TPrintDBGridEh& owner_;
    QPrintPreviewWidget* view_;
    QPrinter* previewPrinter_;
    QAction* print_ = nullptr;
    QAction* setup_ = nullptr;
    QLabel* status_ = nullptr;
};

class TPrintDBGridEh {
public:
    TPrintDBGridEh();
    ~TPrintDBGridEh();
    TPrintDBGridEh(const TPrintDBGridEh&) = delete;
    TPrintDBGridEh& operator=(const TPrintDBGridEh&) = delete;

    TDBGridEh* DBGridEh = nullptr;
    TPageMargins PageMargins;
    TPrintDBGridEhOptions Options;
    QString PageHeaderCenterText;
    QFont PageHeaderFont;
    QString PageFooterCenterText;
    // The printer uses this font name for the grid's texts; empty: the grid's.
    QString PrintFontName;

    // Renders every row of the grid's data set and shows the pages in the
    // preview window: created by the first call, brought to the front by
    // every later one. The call returns while the window stays open.
    void Preview();
    // The preview window, or null before the first preview.
    TPrintPreviewEh* PreviewWindow() const { return preview_; }
    // The pages of the last rendering.
    const std::vector<TGridPrintPage>& Pages() const { return pages_; }
    const QStringList& Titles() const { return titles_; }

    // Reads the rows into pages (A4 portrait): the data set's cursor goes from
    // the first record page by page and returns to the record that was
    // current.
    void Render();
    // Paints the rendered pages onto a printer, one sheet per page.
    void PaintPages(QPrinter& printer);
    // Paints one page; the painter's unit is a screen pixel of the grid.
    void PaintPage(QPainter& painter, int page);

private:
    struct Column {
        QString field;
        int width = 0;  // screen pixels
        bool right = false;
    };
    QFont printFont() const;
    std::vector<Column> columns() const;
    double pageWidthPx() const;
    double pageHeightPx() const;
    double rowHeight(const QStringList& texts) const;
    double titleHeight() const;
    double headerHeight() const;
    double widthScale() const;

    std::vector<TGridPrintPage> pages_;
    QStringList titles_;
    std::vector<Column> columns_;
    QPointer<TPrintPreviewEh> preview_;
};

}  // namespace platform
