/*
 * Shows a data set as a scrolling grid of rows around its current record and adds a navigator bar,
 * an index chooser and a record-copy button. TDBGridEh reads its rows in reload, which its Link
 * calls on every notification from the data set. Only a data set change passes moved=true, and
 * only then does the data set's last move decide where the current row stands. A cell is edited in
 * an Editor line edit laid over the selected cell of the current row. writeEditor puts the
 * editor's text into the field, and CommitEditor writes and then closes it. User actions go
 * through dispatch; a false result stops whatever would follow.
 */
#include "platform/controls/dbgrids.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QValidator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>

namespace platform {

namespace {
// The column x positions in DataRect, CellRect, columnAt and paintEvent are all offset by this
// width, and columnAt returns -1 for any x left of it.
constexpr int kIndicatorWidth = 12;  // the row indicator's column

// The row indicator's mark of the current record: an arrow while it is
// browsed, an I-beam while it is edited, a star while it is new.
QString indicatorMark(const db::TDataSet* ds)
{
    // With no data set the state is taken as dsInactive, which falls to the default arrow.
    switch (ds ? ds->State() : db::dsInactive) {
    case db::dsEdit: return QStringLiteral("I");
    case db::dsInsert: return QStringLiteral("*");
    default: return QStringLiteral("▸");
    }
}

// A cell takes at most its field's size in characters (code points), so
// that a character outside the BMP counts once and is never split.
class FieldSizeValidator : public QValidator {
public:
    FieldSizeValidator(int size, QObject* parent) : QValidator(parent), size_(size) {}
    // Invalid, rather than Intermediate, makes QLineEdit refuse the change outright: with a size
    // of 3, typing a fourth character leaves the text as it was.
    State validate(QString& input, int&) const override { return input.toUcs4().size() <= size_ ? Acceptable : Invalid; }

private:
    int size_;
};
}

// Every notification reloads the grid, but only DataSetChanged passes true, so a record or state
// change keeps the current row where it was.
class TDBGridEh::Link : public db::TDataLink {
public:
    explicit Link(TDBGridEh* grid) : grid_(grid) {}
    void ActiveChanged() override { grid_->reload(false); }
    void DataSetChanged() override { grid_->reload(true); }
    void RecordChanged(db::TField*) override { grid_->reload(false); }
    void StateChanged() override { grid_->reload(false); }
    // Before a post or a move: the open editor's text goes into its field.
    void UpdateData() override { grid_->writeEditor(); }

private:
    TDBGridEh* grid_;
};

// The cell editor. Leaving it for another control of the window writes its
// text, as leaving a data edit does; a text the field refuses keeps it open.
class TDBGridEh::Editor : public QLineEdit, public TFocusControl {
public:
    // The editor is a child of the grid, so its geometry from placeEditor is in the grid's
    // coordinates.
    explicit Editor(TDBGridEh* grid) : QLineEdit(grid), grid_(grid) {}
    void DoExit() override
    {
        // closeEditor clears editor_ before the editor loses the focus, so a closed editor waiting
        // for deletion writes nothing again here.
        if (grid_->editor_ != this) return;
        // When the field refuses the text, the text is selected and the exception goes on to the
        // caller; closeEditor runs only after a write that succeeded.
        try {
            grid_->writeEditor();
        } catch (...) {
            selectAll();
            throw;
        }
        grid_->closeEditor();
    }

private:
    TDBGridEh* grid_;
};

// The grid allocates link_ here and deletes it only in the destructor.
TDBGridEh::TDBGridEh(QWidget* parent, int left, int top, int width, int height) : QWidget(parent), link_(new Link(this))
{
    place(this, left, top, width, height);
    // The grid takes the focus only by a click; once it has the focus, Tab is taken over by
    // focusNextPrevChild.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->hide();
    // The horizontal bar's value is the columns' scroll offset in pixels, and the open editor
    // moves with it.
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) {
        xOffset_ = v;
        placeEditor();
        update();
    });
    // Three places: the first row, between, the last row; a step moves a row.
    vbar_ = new QScrollBar(Qt::Vertical, this);
    vbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->setRange(0, 2);
    vbar_->setPageStep(1);
    // actionTriggered turns each bar action into a record move; a plain drag of the thumb falls to
    // the default case and moves nothing.
    connect(vbar_, &QScrollBar::actionTriggered, this, [this](int action) {
        db::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
        if (!ds) return;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: dispatch([&] { ds->Next(); }); break;
        case QAbstractSlider::SliderSingleStepSub: dispatch([&] { ds->Prior(); }); break;
        // A page step moves by as many records as fit in the data area.
        case QAbstractSlider::SliderPageStepAdd: dispatch([&] { ds->MoveBy(VisibleRowCount()); }); break;
        case QAbstractSlider::SliderPageStepSub: dispatch([&] { ds->MoveBy(-VisibleRowCount()); }); break;
        case QAbstractSlider::SliderToMinimum: dispatch([&] { ds->First(); }); break;
        case QAbstractSlider::SliderToMaximum: dispatch([&] { ds->Last(); }); break;
        default: break;
        }
        // The bar shows the record's place, not where it was dragged.
        QTimer::singleShot(0, this, [this] { reload(false); });
    });
    layoutScrollBars();
}

TDBGridEh::~TDBGridEh()
{
    delete link_;
    link_ = nullptr;
}

void TDBGridEh::SetDataSource(db::TDataSource* source) { link_->SetDataSource(source); }

db::TDataSource* TDBGridEh::DataSource() const { return link_->DataSource(); }

// The title row uses the same height, so data row r starts at RowHeight()*(r+1).
int TDBGridEh::RowHeight() const { return QFontMetrics(font()).height() + 3; }

QRect TDBGridEh::DataRect() const
{
    // The data area lies below the title row and right of the indicator, less whichever scroll
    // bars are visible; QRect's inclusive corners explain the -1.
    const int right = width() - (vbar_->isHidden() ? 0 : vbar_->width());
    const int bottom = height() - (hbar_->isHidden() ? 0 : hbar_->height());
    return QRect(QPoint(kIndicatorWidth, RowHeight()), QPoint(right - 1, bottom - 1));
}

// The result is at least 1, so visible-1 in reload is never negative, even on a grid shorter than
// one row.
int TDBGridEh::VisibleRowCount() const { return std::max(1, DataRect().height() / RowHeight()); }

void TDBGridEh::layoutScrollBars()
{
    // The vertical bar always takes its width; the horizontal bar shows only when the columns
    // together are wider than the room left. Example: widths 150+150+150=450 on a 400 px grid with
    // a 16 px bar give room 372, so the bar shows with range 0..78 and page step 372.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int total = 0;
    for (int w : columnWidths()) total += w;
    const int room = width() - kIndicatorWidth - extent;
    const bool wide = total > room;
    hbar_->setVisible(wide);
    vbar_->setGeometry(width() - extent, 0, extent, height() - (wide ? extent : 0));
    hbar_->setGeometry(0, height() - extent, width() - extent, extent);
    hbar_->setRange(0, std::max(0, total - room));
    hbar_->setPageStep(std::max(1, room));
    hbar_->setSingleStep(20);
    // The offset is read back from the bar because setRange may have clamped its value.
    xOffset_ = hbar_->value();
}

void TDBGridEh::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutScrollBars();
    reload(false);
}

void TDBGridEh::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    layoutScrollBars();
    // A reload is needed only if one was skipped while the grid was hidden.
    if (stale_) reload(false);
}

int TDBGridEh::DefaultColumnWidth(const db::TField* field) const
{
    const QFontMetrics fm(font());
    // The column fits up to 20 zero digits or its label, whichever is wider. Example: a 7 px '0'
    // and a display width of 8 give 60 px; a label 70 px wide gives 76 px, which wins.
    const int chars = field ? std::min(field->DisplayWidth(), 20) : 10;
    return std::max(fm.horizontalAdvance(QLatin1Char('0')) * chars + 4, fm.horizontalAdvance(field ? field->DisplayLabel() : QString()) + 6);
}

QString TDBGridEh::ColumnTitle(const TColumnEh& c) const
{
    // A title set on the column wins; otherwise the field's label is used, or the bare field name
    // when the field is missing.
    if (!c.Title.isEmpty()) return c.Title;
    const db::TDataSet* ds = link_->DataSet();
    const db::TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
    return f ? f->DisplayLabel() : c.FieldName;
}

void TDBGridEh::Reload() { reload(false); }

// The place is the row index where the current record should appear; it starts from the previous
// index. Example with 10 visible rows: a previous index of 3 and a move By +2 give place 5, so 5
// rows before and 4 after are requested. A Jump to a record that was already shown keeps its old
// row, and any other Jump puts it in row 5. When moved is false a value-initialised TMove is used.
void TDBGridEh::reload(bool moved)
{
    // A hidden grid reads its rows when it is shown again.
    if (isHidden()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    layoutScrollBars();
    const int before = currentIndex_;
    rows_.clear();
    currentIndex_ = -1;
    db::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds) {
        const int visible = VisibleRowCount();
        const bool inserting = ds->State() == db::dsInsert;
        // A record being inserted is looked up under rowid 0; editorRow_ and mousePressEvent use
        // the same 0.
        const qint64 current = inserting ? 0 : ds->GetBookmark();
        // Where the current record stands among the rows.
        const db::TMove move = moved ? ds->LastMove() : db::TMove{};
        int place = before >= 0 ? before : 0;
        switch (move.kind) {
        case db::TMove::Stay: break;
        case db::TMove::By:
            place = before >= 0 ? before + move.distance : (move.distance > 0 ? visible - 1 : 0);
            break;
        case db::TMove::First: place = 0; break;
        case db::TMove::Last: place = visible - 1; break;
        case db::TMove::Jump: {
            const auto it = std::find(rowsShown_.begin(), rowsShown_.end(), current);
            place = it != rowsShown_.end() ? int(it - rowsShown_.begin()) : visible / 2;
            break;
        }
        }
        // The place is kept inside the grid: a place of 12 with 10 visible rows becomes 9.
        place = std::clamp(place, 0, visible - 1);
        auto indexOfCurrent = [&] {
            for (int i = 0; i < int(rows_.size()); ++i)
                if (rows_[i].rowid == current) return i;
            return -1;
        };
        // RowsAround asks for place rows before the current record and the rest after it; near an
        // end it returns fewer.
        rows_ = ds->RowsAround(place, visible - 1 - place);
        currentIndex_ = indexOfCurrent();
        // Near either end the rows on the other side fill the grid.
        if (currentIndex_ >= 0 && int(rows_.size()) < visible) {
            const int after = int(rows_.size()) - 1 - currentIndex_;
            if (currentIndex_ < place) rows_ = ds->RowsAround(currentIndex_, visible - 1 - currentIndex_);
            else if (after < visible - 1 - place) rows_ = ds->RowsAround(visible - 1 - after, after);
            currentIndex_ = indexOfCurrent();
        }
        // The bar sits at 0 only when the first record is in the top row, and at 2 only when the
        // last record is in the bottom row.
        vbar_->setValue(ds->Bof() && currentIndex_ == 0 ? 0 : ds->Eof() && currentIndex_ == int(rows_.size()) - 1 ? 2 : 1);
        // The editor closes when the current record is no longer the row it was opened on.
        if (editor_ && current != editorRow_) closeEditor();
    } else if (editor_) {
        closeEditor();
    }
    // rowsShown_ keeps the rowids of this reload, which the next Jump searches.
    rowsShown_.clear();
    for (const auto& r : rows_) rowsShown_.push_back(r.rowid);
    placeEditor();
    update();
}

// Gives one text per column, and an empty text for an unknown field; a row out of range gives an
// empty list.
QStringList TDBGridEh::RowTexts(int row) const
{
    QStringList out;
    const db::TDataSet* ds = link_->DataSet();
    if (!ds || row < 0 || row >= int(rows_.size())) return out;
    for (const TColumnEh& c : Columns) {
        const db::TField* f = ds->FindField(c.FieldName);
        out << (f ? f->DisplayTextOf(ds->RowValue(rows_[row], f)) : QString());
    }
    return out;
}

void TDBGridEh::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tcolor(Color));
    const int rh = RowHeight();
    const int indicator = kIndicatorWidth;
    const db::TDataSet* ds = link_->DataSet();
    const QRect data = DataRect();
    const int right = data.right() + 1;
    const int bottom = data.bottom() + 1;
    // Titles.
    p.fillRect(QRect(0, 0, right, rh), tcolor(clBtnFace));
    p.setPen(tcolor(0x808080));
    p.drawLine(0, rh - 1, right, rh - 1);
    const std::vector<int> widths = columnWidths();
    // The columns scroll under the row indicator.
    p.save();
    // The clip keeps columns scrolled to the left from drawing over the row indicator.
    p.setClipRect(QRect(indicator, 0, right - indicator, bottom));
    int x = indicator - xOffset_;
    for (size_t i = 0; i < Columns.size(); ++i) {
        p.setPen(tcolor(clWindowText));
        p.drawText(QRect(x + 2, 0, widths[i] - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, ColumnTitle(Columns[i]));
        p.setPen(tcolor(0x808080));
        p.drawLine(x + widths[i] - 1, 0, x + widths[i] - 1, bottom);
        x += widths[i];
    }
    p.restore();
    p.drawLine(indicator - 1, 0, indicator - 1, bottom);
    // Rows.
    for (int r = 0; r < int(rows_.size()); ++r) {
        const int y = rh * (r + 1);
        const QStringList texts = RowTexts(r);
        // Only the current row is highlighted, and only it gets the indicator mark.
        if (r == currentIndex_) {
            p.fillRect(QRect(indicator, y, right - indicator, rh), tcolor(clHighlight));
            p.setPen(tcolor(clWindowText));
            p.drawText(QRect(0, y, indicator, rh), Qt::AlignCenter, indicatorMark(ds));
        }
        p.save();
        // The clip height is cut at the data area's bottom, so the last row, partly shown, stays
        // off the horizontal bar.
        p.setClipRect(QRect(indicator, y, right - indicator, std::min(rh, bottom - y)));
        x = indicator - xOffset_;
        for (size_t i = 0; i < Columns.size(); ++i) {
            const db::TField* f = ds ? ds->FindField(Columns[i].FieldName) : nullptr;
            // Number and auto-increment fields are right-aligned.
            const bool number = f && (f->DataType() == db::FieldType::Number || f->DataType() == db::FieldType::AutoInc);
            // The selected cell is marked only while the grid itself has the focus, not while its
            // editor has it.
            if (r == currentIndex_ && int(i) == selected_ && hasFocus())
                p.fillRect(QRect(x, y, widths[i] - 1, rh - 1), tcolor(clNavy));
            p.setPen(r == currentIndex_ ? QColor(Qt::white) : tcolor(clWindowText));
            p.drawText(QRect(x + 2, y, widths[i] - 5, rh), Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft),
                       texts.value(int(i)));
            x += widths[i];
        }
        p.restore();
        p.setPen(tcolor(0xC0C0C0));
        p.drawLine(0, y + rh - 1, right, y + rh - 1);
    }
}

void TDBGridEh::mousePressEvent(QMouseEvent* e)
{
    if (!DataRect().contains(e->position().toPoint())) return;
    // The title row counts as row 0: with a row height of 16, y=40 gives 40/16-1 = row 1.
    const int row = e->position().toPoint().y() / RowHeight() - 1;
    if (row < 0 || row >= int(rows_.size())) return;
    // The column is selected before the row moves; SetSelectedIndex also commits an open editor.
    if (const int col = columnAt(e->position().toPoint().x()); col >= 0) SetSelectedIndex(col);
    if (editor_ && !CommitEditor()) return;
    db::TDataSet* ds = link_->DataSet();
    // A row with rowid 0, the record being inserted, is never navigated to.
    if (!ds || rows_[row].rowid == 0) return;
    const qint64 target = rows_[row].rowid;
    dispatch([&] { ds->GotoBookmark(target); });
}

void TDBGridEh::wheelEvent(QWheelEvent* e)
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) return;
    // One wheel notch of 120 moves one record, and turning the wheel up moves back; deltas under
    // 120, such as small touchpad steps, move nothing.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) dispatch([&] { ds->MoveBy(-steps); });
}

void TDBGridEh::keyPressEvent(QKeyEvent* e)
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) return;
    // A printable key without Ctrl or Alt starts editing, and its text replaces the field's text
    // in the editor.
    const bool typed = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty() &&
                       e->text()[0].isPrint();
    if (typed) {
        // Keys that reach the grid while its editor is open belong to it.
        if (editor_) QApplication::sendEvent(editor_, e);
        else EditCell(e->text());
        return;
    }
    switch (e->key()) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter: EditCell(); return;
    case Qt::Key_Left: SetSelectedIndex(selected_ - 1); return;
    case Qt::Key_Right: SetSelectedIndex(selected_ + 1); return;
    case Qt::Key_Down: dispatch([&] { ds->Next(); }); return;
    case Qt::Key_Up: dispatch([&] { ds->Prior(); }); return;
    case Qt::Key_PageDown: dispatch([&] { ds->MoveBy(VisibleRowCount()); }); return;
    case Qt::Key_PageUp: dispatch([&] { ds->MoveBy(-VisibleRowCount()); }); return;
    // Home and End without Ctrl do nothing.
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) dispatch([&] { ds->First(); });
        return;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) dispatch([&] { ds->Last(); });
        return;
    case Qt::Key_Delete:
        // Only Ctrl+Delete deletes, and only after the confirmation returns mrOk; an empty data
        // set asks nothing.
        if (e->modifiers() & Qt::ControlModifier)
            dispatch([&] {
                if (ds->IsEmpty()) return;
                if (MessageDlg(QStringLiteral("Datensatz löschen?"), MsgDlgType::Confirmation, mbOK | mbCancel) == mrOk)
                    ds->Delete();
            });
        return;
    default: QWidget::keyPressEvent(e);
    }
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int row = e->position().toPoint().y() / RowHeight() - 1;
    // Only a double-click on the current row opens the editor.
    if (row == currentIndex_ && row >= 0) EditCell();
}

std::vector<int> TDBGridEh::columnWidths() const
{
    const db::TDataSet* ds = link_->DataSet();
    std::vector<int> widths;
    for (const TColumnEh& c : Columns) {
        const db::TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
        // A column with a positive Width keeps it; any other gets the default for its field.
        widths.push_back(c.Width > 0 ? c.Width : DefaultColumnWidth(f));
    }
    return widths;
}

int TDBGridEh::columnLeft(int column) const
{
    const std::vector<int> widths = columnWidths();
    int x = 0;
    // The offset is counted from the first column, with neither the indicator nor the scroll
    // included.
    for (int i = 0; i < column && i < int(widths.size()); ++i) x += widths[i];
    return x;
}

QRect TDBGridEh::CellRect(int column) const
{
    // The cell always lies on the current row; with no current row or a column out of range, an
    // empty rect is returned.
    if (currentIndex_ < 0 || column < 0 || column >= int(Columns.size())) return QRect();
    const int w = columnWidths()[column];
    return QRect(kIndicatorWidth - xOffset_ + columnLeft(column), RowHeight() * (currentIndex_ + 1), w - 1,
                 RowHeight() - 1);
}

// Example: room 372, selected column at left 300 and 150 wide, offset 0: its right edge 450 passes
// 372, so the offset becomes 78.
void TDBGridEh::scrollToSelected()
{
    if (Columns.empty()) return;
    const int room = DataRect().width();
    const int left = columnLeft(selected_);
    const int w = columnWidths()[selected_];
    int offset = xOffset_;
    if (left + w - offset > room) offset = left + w - room;
    if (left < offset) offset = left;
    hbar_->setValue(offset);  // within its range: the offset of the last column at most
}

void TDBGridEh::placeEditor()
{
    // The editor is clipped to the data area so that it never covers the titles or the indicator.
    if (editor_) editor_->setGeometry(CellRect(selected_).intersected(DataRect()));
}

int TDBGridEh::columnAt(int x) const
{
    if (x < kIndicatorWidth) return -1;
    int left = kIndicatorWidth - xOffset_;
    const std::vector<int> widths = columnWidths();
    for (int i = 0; i < int(widths.size()); ++i) {
        if (x >= left && x < left + widths[i]) return i;
        left += widths[i];
    }
    return -1;
}

// The column is clamped to the existing ones. An unchanged column returns before anything is
// committed, and an editor that cannot be committed keeps the old column.
void TDBGridEh::SetSelectedIndex(int column)
{
    if (Columns.empty()) return;
    column = std::clamp(column, 0, int(Columns.size()) - 1);
    if (column == selected_) return;
    if (editor_ && !CommitEditor()) return;
    selected_ = column;
    scrollToSelected();
    update();
}

bool TDBGridEh::cellEditable(int column) const
{
    const db::TDataSet* ds = link_->DataSet();
    if (ReadOnly || !ds || !ds->Active() || !ds->CanModify() || column < 0 || column >= int(Columns.size()))
        return false;
    const db::TField* f = ds->FindField(Columns[column].FieldName);
    // Read-only fields, auto-increment fields and a grid with no current row are never editable.
    return f && !f->ReadOnly() && f->DataType() != db::FieldType::AutoInc && currentIndex_ >= 0;
}

bool TDBGridEh::EditCell(const QString& initial)
{
    // An editor that is already open counts as success and is not opened again.
    if (editor_) return true;
    if (!cellEditable(selected_)) return false;
    db::TDataSet* ds = link_->DataSet();
    db::TField* f = ds->FindField(Columns[selected_].FieldName);
    // Typing into a cell starts editing, as in a data edit.
    bool editing = false;
    // The data set must first go into edit through the link; a throw or a false result leaves no
    // editor.
    if (!dispatch([&] { editing = link_->Edit(); }) || !editing) return false;
    scrollToSelected();
    editor_ = new Editor(this);
    editor_->setFrame(false);
    editor_->setFont(font());
    placeEditor();
    // The original text is what writeEditor compares against, so leaving an unchanged cell writes
    // nothing.
    editorOriginal_ = f->Text();
    // editorRow_ uses the same rowid as reload's current record, so that reload can tell when the
    // record has changed.
    editorRow_ = ds->State() == db::dsInsert ? 0 : ds->GetBookmark();
    // Only alpha fields with a positive size limit what is typed.
    if (f->DataType() == db::FieldType::Alpha && f->Size() > 0) editor_->setValidator(new FieldSizeValidator(f->Size(), editor_));
    editor_->setText(initial.isEmpty() ? editorOriginal_ : initial);
    // Opening with no typed key selects the whole text so that typing replaces it; opening with a
    // typed key leaves the cursor after it.
    if (initial.isEmpty()) editor_->selectAll();
    editor_->installEventFilter(this);
    editor_->show();
    editor_->setFocus();
    return true;
}

void TDBGridEh::writeEditor()
{
    // writeEditor writes nothing when the text is unchanged or no editor is open.
    if (!editor_ || editor_->text() == editorOriginal_) return;
    db::TDataSet* ds = link_->DataSet();
    db::TField* f = ds ? ds->FindField(Columns[selected_].FieldName) : nullptr;
    if (!f) return;
    const QString text = editor_->text();
    // SetText may throw when the field refuses the text; Editor::DoExit relies on that throw to
    // keep the editor open.
    f->SetText(text);
    // editor_ is checked again because setting the field can lead through the link to reload,
    // which may close the editor.
    if (editor_) editorOriginal_ = text;
}

bool TDBGridEh::CommitEditor()
{
    if (!editor_) return true;
    // When the write fails, the editor stays open and takes the focus back.
    if (!dispatch([this] { writeEditor(); })) {
        if (editor_) editor_->setFocus();
        return false;
    }
    closeEditor();
    setFocus();
    return true;
}

void TDBGridEh::closeEditor()
{
    if (!editor_) return;
    // editor_ is cleared before the focus moves, so the editor's DoExit sees it is no longer
    // current and does not write a second time.
    QLineEdit* e = std::exchange(editor_, nullptr);
    e->removeEventFilter(this);
    // The grid takes the focus back from its editor, so that hiding the
    // editor sends it nowhere else.
    if (window()->focusWidget() == e) setFocus();
    e->hide();
    // Deletion is deferred because closeEditor can run inside the editor's own key handling.
    e->deleteLater();
    update();
}

// Example with 5 columns: Tab in column 4 commits, moves one record on and selects column 0; on
// the last record MoveBy returns 0 and nothing changes.
void TDBGridEh::tabCell(bool next)
{
    const int column = selected_ + (next ? 1 : -1);
    if (column >= 0 && column < int(Columns.size())) {
        SetSelectedIndex(column);
        return;
    }
    // Past the row's end: the first cell of the next record, or the last
    // cell of the previous one; the first and the last record stop it.
    db::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (!ds || Columns.empty() || (editor_ && !CommitEditor())) return;
    int moved = 0;
    if (dispatch([&] { moved = ds->MoveBy(next ? 1 : -1); }) && moved != 0)
        SetSelectedIndex(next ? 0 : int(Columns.size()) - 1);
}

bool TDBGridEh::focusNextPrevChild(bool next)
{
    // Tab moves between the cells while the grid has the focus.
    if (hasFocus() || (editor_ && editor_->hasFocus())) {
        tabCell(next);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

bool TDBGridEh::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != editor_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_Escape:
            // Escape closes without writing the editor's text; nothing here cancels the data set's
            // edit state.
            closeEditor();
            setFocus();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: CommitEditor(); return true;
        case Qt::Key_Tab: tabCell(!(k->modifiers() & Qt::ShiftModifier)); return true;
        case Qt::Key_Backtab: tabCell(false); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Up and Down move the record only after a commit that succeeded, using the grid's own
            // key handling.
            if (CommitEditor()) keyPressEvent(k);
            return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- navigator -----------------------------------------------------------------

namespace {
QStyle::StandardPixmap pictureOf(TDataButtonType b)
{
    switch (b) {
    case nbFirst: return QStyle::SP_MediaSkipBackward;
    case nbPrior: return QStyle::SP_MediaSeekBackward;
    case nbNext: return QStyle::SP_MediaSeekForward;
    case nbLast: return QStyle::SP_MediaSkipForward;
    case nbInsert: return QStyle::SP_FileDialogNewFolder;
    case nbDelete: return QStyle::SP_TrashIcon;
    case nbEdit: return QStyle::SP_FileDialogDetailedView;
    case nbPost: return QStyle::SP_DialogApplyButton;
    case nbCancel: return QStyle::SP_DialogCancelButton;
    case nbRefresh: return QStyle::SP_BrowserReload;
    }
    // An enum value outside the listed ones gets SP_CustomBase.
    return QStyle::SP_CustomBase;
}
}  // namespace

TPDJDataNavigator::TPDJDataNavigator(QWidget* parent, int left, int top, int width, int height,
                                     std::vector<TDataButtonType> buttons, const QStringList& captions,
                                     const QStringList& hints)
    : QWidget(parent)
{
    place(this, left, top, width, height);
    const int n = int(buttons.size());
    for (int i = 0; i < n; ++i) {
        auto* b = new QToolButton(this);
        // Each button's edges are worked out separately so the widths add up to the whole width:
        // width 100 with 3 buttons gives 33, 33 and 34.
        b->setGeometry(i * width / n, 0, (i + 1) * width / n - i * width / n, height);
        b->setFocusPolicy(Qt::NoFocus);
        // A caption is shown under the icon only when one is given for that position.
        if (i < captions.size() && !captions[i].isEmpty()) {
            b->setText(captions[i]);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
        if (i < hints.size()) b->setToolTip(hints[i]);
        const TDataButtonType type = buttons[i];
        // The type is captured by value so that each button keeps its own action.
        connect(b, &QToolButton::clicked, this, [this, type] { Click(type); });
        buttons_.emplace_back(buttons[i], b);
    }
}

void TPDJDataNavigator::showEvent(QShowEvent* event)
{
    // The pictures are read when the navigator is first shown: one on a
    // panel hidden at start costs the start nothing.
    if (!pictured_)
        for (const auto& [type, b] : buttons_) b->setIcon(style()->standardIcon(pictureOf(type)));
    pictured_ = true;
    QWidget::showEvent(event);
}

void TPDJDataNavigator::Click(TDataButtonType button)
{
    // The action uses this navigator's source_, ConfirmDelete and DeleteQuestion.
    dispatch([&] { runDataAction(source_, button, ConfirmDelete, DeleteQuestion); });
}

void TPDJDataNavigator::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::PaletteChange) return;
    for (const auto& [type, b] : buttons_) {
        QPalette p = b->palette();
        // On a palette change each button's face takes the navigator's window colour.
        p.setColor(QPalette::Button, palette().color(QPalette::Window));
        b->setPalette(p);
    }
}

QToolButton* TPDJDataNavigator::Button(TDataButtonType button) const
{
    for (const auto& [t, b] : buttons_)
        if (t == button) return b;
    // A type that is not among the buttons gives nullptr.
    return nullptr;
}

// ---- index chooser ---------------------------------------------------------------

TDBIndexCombo::TDBIndexCombo(QWidget* parent, int left, int top, int width, int height) : QComboBox(parent)
{
    place(this, left, top, width, height);
    setFocusPolicy(Qt::NoFocus);
    // The chosen field set becomes the index, then Fill rebuilds the list and selects the entry
    // that matches it.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || i >= fieldSets_.size() || !source_ || !source_->DataSet()) return;
        const QString fields = fieldSets_[i];
        db::TDataSet* ds = source_->DataSet();
        dispatch([&] { ds->SetIndexFieldNames(fields); });
        Fill();
    });
}

void TDBIndexCombo::SetDataSource(db::TDataSource* source)
{
    source_ = source;
    Fill();
}

void TDBIndexCombo::Fill()
{
    clear();
    fieldSets_.clear();
    db::TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    std::vector<QStringList> sets;
    // The auto-increment field, when there is one, comes before the declared indexes.
    if (const db::FieldDef* ai = ds->Def().autoIncField()) sets.push_back({ai->name});
    for (const db::IndexDef& idx : ds->Def().indexes) sets.push_back(idx.fields);
    QStringList texts;
    for (const QStringList& fields : sets) {
        QStringList captions;
        for (const QString& f : fields) {
            const db::TField* field = ds->FindField(f);
            captions << (field ? field->DisplayLabel() : f);
        }
        const QString text = captions.join(QStringLiteral("; "));
        // Entries are compared by caption, so of two field sets with the same labels only the
        // first is kept.
        if (texts.contains(text)) continue;
        texts << text;
        // fieldSets_ stays parallel to the items: it holds the field names joined by ';', the form
        // SetIndexFieldNames is given.
        fieldSets_ << fields.join(QLatin1Char(';'));
        addItem(text);
    }
    const QString current = ds->IndexFieldNames();
    for (int i = 0; i < fieldSets_.size(); ++i)
        if (fieldSets_[i].compare(current, Qt::CaseInsensitive) == 0) setCurrentIndex(i);
}

void TDBIndexCombo::Choose(const QString& text)
{
    const int i = findText(text);
    if (i < 0) return;
    setCurrentIndex(i);
    // Emitting activated sends a chosen text down the same path as a user's choice.
    emit activated(i);
}

// ---- copy button ---------------------------------------------------------------

TSMDBNavigator::TSMDBNavigator(QWidget* parent, int left, int top, int width, int height, const QString& caption,
                               const QString& hint)
    : QToolButton(parent)
{
    place(this, left, top, width, height);
    setText(caption);
    setToolTip(hint);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setColor(this, clBtnFace);
    // A click copies the current record through dispatch.
    connect(this, &QToolButton::clicked, this, [this] { dispatch([this] { CopyRecord(); }); });
}

void TSMDBNavigator::CopyRecord()
{
    db::TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    // The values are read only after CheckBrowseMode, so they come from the data set as it stands
    // after that call.
    ds->CheckBrowseMode();
    if (ds->IsEmpty()) return;  // no receipt to copy
    QVariantList values;
    // The values are taken in field order and written back by the same index after Insert; the new
    // record is left in insert state and is not posted.
    for (const auto& f : ds->Fields()) values << f->Value();
    ds->Insert();
    for (int i = 0; i < int(ds->Fields().size()); ++i) {
        db::TField* f = ds->Fields()[i].get();
        if (f->DataType() == db::FieldType::AutoInc) continue;  // the table gives the number
        f->SetValue(values[i]);
    }
}

}  // namespace platform
