#pragma once
// Data grids, navigators, the index chooser and the copy button.
#include "platform/controls/dbctrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QWidget>
#include <vector>

namespace platform {

struct TColumnEh {
    QString FieldName;
    QString Title;   // empty: the field's caption
    int Width = 0;   // 0: the grid's default width for the field
};

// A grid over the rows around the current record of its data source. Like a
// grid over a scrolling data set it keeps the current record's place among
// its rows: a move within the rows moves the highlight, a move past them
// scrolls, first and last put the record at the top and the bottom, a jump
// to a row out of view centres it; the rows around are read from the table
// in the data set's order. A click on a row makes that record current; the
// wheel and the arrow keys move. Columns wider than the grid scroll
// sideways, and the selected cell is always scrolled into view; the vertical
// scroll bar shows only first, last or between.
// A cell of the current row edits in place: typing, F2, Enter or a double
// click opens its editor, whose text goes into the field through the field's
// conversion, as a data edit's does; Tab and Shift+Tab move through the cells
// row after row and stop at the first and the last record, Esc drops the
// editor's text, Ctrl+Del deletes the record after a confirmation.
class TDBGridEh : public QWidget {
public:
    TDBGridEh(QWidget* parent, int left, int top, int width, int height);
    ~TDBGridEh() override;
    void SetDataSource(db::TDataSource* source);
    db::TDataSource* DataSource() const;
    std::vector<TColumnEh> Columns;
    std::uint32_t Color = 0x80000005;  // the window colour
    bool Flat = false;
    bool Borderless = false;
    // Rows as shown: for each visible row its display texts by column.
    QStringList RowTexts(int row) const;
    int VisibleRowCount() const;
    int CurrentRowIndex() const { return currentIndex_; }
    int RowHeight() const;
    int DefaultColumnWidth(const db::TField* field) const;
    // The text of a column title.
    QString ColumnTitle(const TColumnEh& c) const;
    void Reload();
    // The selected cell of the current row in the grid's coordinates (empty
    // without a current row); inside the visible grid after every move.
    QRect CellRect(int column) const;
    // The grid's area for rows and columns, without titles and scroll bars.
    QRect DataRect() const;
    QScrollBar* HorizontalScrollBar() const { return hbar_; }
    QScrollBar* VerticalScrollBar() const { return vbar_; }
    // Editing is off for the whole grid here; auto-increment fields never edit.
    bool ReadOnly = false;
    // The selected cell's column of the current row.
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int column);
    // Opens the selected cell's editor (initial: replaces the field's text);
    // false when the cell cannot be edited.
    bool EditCell(const QString& initial = QString());
    // The open cell editor, or null.
    QLineEdit* InplaceEditor() const { return editor_; }
    // Writes the editor's text into the field and closes the editor; false
    // when the field refused it (the editor then stays open).
    bool CommitEditor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Link;
    class Editor;
    void reload(bool moved);
    void layoutScrollBars();
    void scrollToSelected();
    void placeEditor();
    int columnLeft(int column) const;  // in the scrolled columns' coordinates
    std::vector<int> columnWidths() const;
    int columnAt(int x) const;
    bool cellEditable(int column) const;
    void closeEditor();
    void writeEditor();
    void tabCell(bool next);
    QLineEdit* editor_ = nullptr;
    QString editorOriginal_;
    qint64 editorRow_ = -1;
    int selected_ = 0;
    Link* link_;
    std::vector<db::TRow> rows_;
    int currentIndex_ = -1;
    std::vector<qint64> rowsShown_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    int xOffset_ = 0;       // pixels the columns are scrolled to the left
    bool stale_ = false;    // hidden while its data set changed
};

// The PDJ pack's data grid is the same grid.
using TPDJDataGrid = TDBGridEh;

// A navigator of picture buttons that run data actions.
class TPDJDataNavigator : public QWidget {
public:
    TPDJDataNavigator(QWidget* parent, int left, int top, int width, int height,
                      std::vector<TDataButtonType> buttons, const QStringList& captions = {},
                      const QStringList& hints = {});
    void SetDataSource(db::TDataSource* source) { source_ = source; }
    QString DeleteQuestion = QStringLiteral("Delete record ?");
    bool ConfirmDelete = true;
    // A click on one button by its action, as the user does.
    void Click(TDataButtonType button);
    QToolButton* Button(TDataButtonType button) const;

protected:
    // The navigator's colour is its buttons' face.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    db::TDataSource* source_ = nullptr;
    std::vector<std::pair<TDataButtonType, QToolButton*>> buttons_;
    bool pictured_ = false;
};

// The index chooser: one entry per index of the data set, its key fields by
// caption joined by "; ", doubles left out; choosing one sets the order and
// keeps the current record.
class TDBIndexCombo : public QComboBox {
public:
    TDBIndexCombo(QWidget* parent, int left, int top, int width, int height);
    void SetDataSource(db::TDataSource* source);
    void Fill();
    // Chooses an entry by its text, as the user does.
    void Choose(const QString& text);

private:
    db::TDataSource* source_ = nullptr;
    QStringList fieldSets_;  // per entry: key fields joined by ";"
};

// A navigator showing only its copy button: a click starts a new record
// filled with the current record's values and leaves it unsaved.
class TSMDBNavigator : public QToolButton {
public:
    TSMDBNavigator(QWidget* parent, int left, int top, int width, int height, const QString& caption,
                   const QString& hint);
    void SetDataSource(db::TDataSource* source) { source_ = source; }
    void CopyRecord();

private:
    db::TDataSource* source_ = nullptr;
};

}  // namespace platform
