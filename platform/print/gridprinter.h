#pragma once
// The grid printer: the columns of a grid over every row of its data set, in
// the data set's order and under its filter, page by page with margins and a
// page header, in a preview window that stays open and from which the user
// prints to any printer or a PDF file. The list is a packed snapshot taken at
// the call; pages are laid out in steps and their texts made when a page is
// shown or printed, so that a list of any length answers at once.
#include "platform/controls/dbgrids.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;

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

// One page: the cell texts of its rows, by column.
struct TGridPrintPage {
    std::vector<QStringList> rows;
};

class TGridPageView;

// The preview of the grid printer's pages: one page at a time, painted when
// it is shown, with page moves, zoom and printing. While the pages are still
// being laid out, a progress bar runs and the page count grows.
class TPrintPreviewEh : public QMainWindow {
public:
    explicit TPrintPreviewEh(TPrintDBGridEh& printer);
    ~TPrintPreviewEh() override;
    // Shows the printer's pages anew, from the first.
    void Reload();
    // More pages have been laid out.
    void PagesAdded();
    int PageCount() const;
    int CurrentPage() const { return page_; }  // from 1
    void SetCurrentPage(int page);
    // 1.0 shows the page at its size on the screen.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    QAction* PrintAction() const { return print_; }
    QAction* SetupAction() const { return setup_; }
    QProgressBar* Progress() const { return progress_; }
    QWidget* PageView() const;
    QString StatusText() const;
    void PrintDocument();
    void PrinterSetup();

private:
    friend class TGridPageView;
    void updateStatus();
    void fit(bool wholePage);
    TPrintDBGridEh& owner_;
    TGridPageView* view_;
    QScrollArea* scroll_;
    int page_ = 1;
    double zoom_ = 1.0;
    QAction* print_ = nullptr;
    QAction* setup_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;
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

    // Takes the list and shows its pages in the preview window: created by
    // the first call, brought to the front by every later one. The call
    // returns while the window stays open; pages beyond the first are laid
    // out in steps between the window's events.
    void Preview();
    // The preview window, or null before the first preview.
    TPrintPreviewEh* PreviewWindow() const { return preview_; }

    // Takes the grid's columns over every row of its data set, in its order
    // and under its filter, as they stand now (replacing the last list), and
    // lays out at least the first page.
    void Render();
    // Lays out further pages for about `ms` milliseconds; true when every
    // page is laid out.
    bool LayoutStep(int ms);
    void FinishLayout();
    bool LaidOut() const;
    // Pages laid out so far (at least 1 once laid out, for an empty list too).
    int PageCount() const;
    int RowCount() const;
    // The texts of a page's rows, read from the list when asked for.
    TGridPrintPage Page(int page) const;
    const QStringList& Titles() const { return titles_; }

    // Paints every page onto a printer, one sheet per page; `progress` hears
    // of each page printed (from 1) and the number of pages.
    void PaintPages(QPrinter& printer, const std::function<void(int, int)>& progress = {});
    // Paints one page; the painter's unit is a screen pixel of the grid.
    void PaintPage(QPainter& painter, int page);

private:
    friend class TPrintPreviewEh;
    friend class TGridPageView;
    struct Column {
        QString field;
        int width = 0;  // screen pixels
        bool right = false;
    };
    void relayout();
    QStringList rowTexts(int row) const;
    QFont printFont() const;
    std::vector<Column> columns() const;
    double pageWidthPx() const;
    double pageHeightPx() const;
    double rowHeight(const QStringList& texts) const;
    double titleHeight() const;
    double headerHeight() const;
    double widthScale() const;
    double roomPx() const;

    std::shared_ptr<const db::TRowSnapshot> list_;
    QStringList listFields_;  // the fields of the list's values
    QStringList titles_;
    std::vector<Column> columns_;
    // Layout: the first row of each page begun, the widths pass and the
    // place reached on the last page.
    std::vector<int> pageStarts_;
    int widthRow_ = 0;
    std::vector<double> optimal_;
    int layoutRow_ = 0;
    double used_ = 0;
    std::unique_ptr<QTimer> stepper_;
    QPointer<TPrintPreviewEh> preview_;
};

}  // namespace platform
