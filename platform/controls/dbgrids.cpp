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
constexpr int kIndicatorWidth = 12;  // the row indicator's column

// A cell takes at most its field's size in characters (code points), so
// that a character outside the BMP counts once and is never split.
class FieldSizeValidator : public QValidator {
public:
    FieldSizeValidator(int size, QObject* parent) : QValidator(parent), size_(size) {}
    State validate(QString& input, int&) const override { return input.toUcs4().size() <= size_ ? Acceptable : Invalid; }

private:
    int size_;
};
}

class TDBGridEh::Link : public db::TDataLink {
public:
    explicit Link(TDBGridEh* grid) : grid_(grid) {}
    void ActiveChanged() override { grid_->Reload(); }
    void DataSetChanged() override { grid_->Reload(); }
    void RecordChanged(db::TField*) override { grid_->Reload(); }
    void StateChanged() override { grid_->Reload(); }
    // Before a post or a move: the open editor's text goes into its field.
    void UpdateData() override { grid_->writeEditor(); }

private:
    TDBGridEh* grid_;
};

// The cell editor. Leaving it for another control of the window writes its
// text, as leaving a data edit does; a text the field refuses keeps it open.
class TDBGridEh::Editor : public QLineEdit, public TFocusControl {
public:
    explicit Editor(TDBGridEh* grid) : QLineEdit(grid), grid_(grid) {}
    void DoExit() override
    {
        if (grid_->editor_ != this) return;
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

TDBGridEh::TDBGridEh(QWidget* parent, int left, int top, int width, int height) : QWidget(parent), link_(new Link(this))
{
    place(this, left, top, width, height);
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
}

TDBGridEh::~TDBGridEh()
{
    delete link_;
    link_ = nullptr;
}

void TDBGridEh::SetDataSource(db::TDataSource* source) { link_->SetDataSource(source); }

db::TDataSource* TDBGridEh::DataSource() const { return link_->DataSource(); }

int TDBGridEh::RowHeight() const { return QFontMetrics(font()).height() + 3; }

int TDBGridEh::VisibleRowCount() const { return std::max(1, (height() - RowHeight()) / RowHeight()); }

int TDBGridEh::DefaultColumnWidth(const db::TField* field) const
{
    const QFontMetrics fm(font());
    const int chars = field ? std::min(field->DisplayWidth(), 20) : 10;
    return std::max(fm.horizontalAdvance(QLatin1Char('0')) * chars + 4, fm.horizontalAdvance(field ? field->DisplayLabel() : QString()) + 6);
}

QString TDBGridEh::ColumnTitle(const TColumnEh& c) const
{
    if (!c.Title.isEmpty()) return c.Title;
    const db::TDataSet* ds = link_->DataSet();
    const db::TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
    return f ? f->DisplayLabel() : c.FieldName;
}

void TDBGridEh::Reload()
{
    rows_.clear();
    currentIndex_ = -1;
    db::TDataSet* ds = link_->Active() ? link_->DataSet() : nullptr;
    if (ds) {
        const int visible = VisibleRowCount();
        const qint64 current = ds->State() == db::dsInsert ? 0 : ds->GetBookmark();
        // Keep the current row where it stood when it was already visible.
        int before = 0;
        bool found = false;
        for (int i = 0; i < int(rowsShown_.size()); ++i)
            if (rowsShown_[i] == current) {
                before = i;
                found = true;
            }
        if (!found) before = current > lastRowid_ ? visible - 1 : 0;
        rows_ = ds->RowsAround(before, visible - 1);
        for (int i = 0; i < int(rows_.size()); ++i)
            if (rows_[i].rowid == current) currentIndex_ = i;
        // Show as many rows as fit, the current one included.
        if (currentIndex_ >= visible) {
            rows_.erase(rows_.begin(), rows_.begin() + (currentIndex_ - visible + 1));
            currentIndex_ = visible - 1;
        }
        if (int(rows_.size()) > visible) rows_.resize(visible);
        lastRowid_ = current;
        if (editor_ && current != editorRow_) closeEditor();
    } else if (editor_) {
        closeEditor();
    }
    rowsShown_.clear();
    for (const auto& r : rows_) rowsShown_.push_back(r.rowid);
    update();
}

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
    // Titles.
    p.fillRect(QRect(0, 0, width(), rh), tcolor(clBtnFace));
    int x = indicator;
    p.setPen(tcolor(0x808080));
    p.drawLine(0, rh - 1, width(), rh - 1);
    const std::vector<int> widths = columnWidths();
    for (size_t i = 0; i < Columns.size(); ++i) {
        p.setPen(tcolor(clWindowText));
        p.drawText(QRect(x + 2, 0, widths[i] - 4, rh), Qt::AlignVCenter | Qt::AlignLeft, ColumnTitle(Columns[i]));
        p.setPen(tcolor(0x808080));
        p.drawLine(x + widths[i] - 1, 0, x + widths[i] - 1, height());
        x += widths[i];
    }
    p.drawLine(indicator - 1, 0, indicator - 1, height());
    // Rows.
    for (int r = 0; r < int(rows_.size()); ++r) {
        const int y = rh * (r + 1);
        const QStringList texts = RowTexts(r);
        if (r == currentIndex_) {
            p.fillRect(QRect(indicator, y, width(), rh), tcolor(clHighlight));
            p.setPen(tcolor(clWindowText));
            p.drawText(QRect(0, y, indicator, rh), Qt::AlignCenter, ds && ds->State() == db::dsInsert ? QStringLiteral("*") : QStringLiteral("▸"));
        }
        x = indicator;
        for (size_t i = 0; i < Columns.size(); ++i) {
            const db::TField* f = ds ? ds->FindField(Columns[i].FieldName) : nullptr;
            const bool number = f && (f->DataType() == db::FieldType::Number || f->DataType() == db::FieldType::AutoInc);
            if (r == currentIndex_ && int(i) == selected_ && hasFocus())
                p.fillRect(QRect(x, y, widths[i] - 1, rh - 1), tcolor(clNavy));
            p.setPen(r == currentIndex_ ? QColor(Qt::white) : tcolor(clWindowText));
            p.drawText(QRect(x + 2, y, widths[i] - 5, rh), Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft),
                       texts.value(int(i)));
            x += widths[i];
        }
        p.setPen(tcolor(0xC0C0C0));
        p.drawLine(0, y + rh - 1, width(), y + rh - 1);
    }
}

void TDBGridEh::mousePressEvent(QMouseEvent* e)
{
    const int row = e->position().toPoint().y() / RowHeight() - 1;
    if (row < 0 || row >= int(rows_.size())) return;
    if (const int col = columnAt(e->position().toPoint().x()); col >= 0) SetSelectedIndex(col);
    if (editor_ && !CommitEditor()) return;
    db::TDataSet* ds = link_->DataSet();
    if (!ds || rows_[row].rowid == 0) return;
    const qint64 target = rows_[row].rowid;
    dispatch([&] { ds->GotoBookmark(target); });
}

void TDBGridEh::wheelEvent(QWheelEvent* e)
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) return;
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) dispatch([&] { ds->MoveBy(-steps); });
}

void TDBGridEh::keyPressEvent(QKeyEvent* e)
{
    db::TDataSet* ds = link_->DataSet();
    if (!ds || !ds->Active()) return;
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
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) dispatch([&] { ds->First(); });
        return;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) dispatch([&] { ds->Last(); });
        return;
    case Qt::Key_Delete:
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
    if (row == currentIndex_ && row >= 0) EditCell();
}

std::vector<int> TDBGridEh::columnWidths() const
{
    const db::TDataSet* ds = link_->DataSet();
    std::vector<int> widths;
    for (const TColumnEh& c : Columns) {
        const db::TField* f = ds ? ds->FindField(c.FieldName) : nullptr;
        widths.push_back(c.Width > 0 ? c.Width : DefaultColumnWidth(f));
    }
    return widths;
}

int TDBGridEh::columnAt(int x) const
{
    int left = kIndicatorWidth;
    const std::vector<int> widths = columnWidths();
    for (int i = 0; i < int(widths.size()); ++i) {
        if (x >= left && x < left + widths[i]) return i;
        left += widths[i];
    }
    return -1;
}

void TDBGridEh::SetSelectedIndex(int column)
{
    if (Columns.empty()) return;
    column = std::clamp(column, 0, int(Columns.size()) - 1);
    if (column == selected_) return;
    if (editor_ && !CommitEditor()) return;
    selected_ = column;
    update();
}

bool TDBGridEh::cellEditable(int column) const
{
    const db::TDataSet* ds = link_->DataSet();
    if (ReadOnly || !ds || !ds->Active() || !ds->CanModify() || column < 0 || column >= int(Columns.size()))
        return false;
    const db::TField* f = ds->FindField(Columns[column].FieldName);
    return f && !f->ReadOnly() && f->DataType() != db::FieldType::AutoInc && currentIndex_ >= 0;
}

bool TDBGridEh::EditCell(const QString& initial)
{
    if (editor_) return true;
    if (!cellEditable(selected_)) return false;
    db::TDataSet* ds = link_->DataSet();
    db::TField* f = ds->FindField(Columns[selected_].FieldName);
    // Typing into a cell starts editing, as in a data edit.
    bool editing = false;
    if (!dispatch([&] { editing = link_->Edit(); }) || !editing) return false;
    const std::vector<int> widths = columnWidths();
    int x = kIndicatorWidth;
    for (int i = 0; i < selected_; ++i) x += widths[i];
    editor_ = new Editor(this);
    editor_->setFrame(false);
    editor_->setFont(font());
    editor_->setGeometry(x, RowHeight() * (currentIndex_ + 1), widths[selected_] - 1, RowHeight() - 1);
    editorOriginal_ = f->Text();
    editorRow_ = ds->State() == db::dsInsert ? 0 : ds->GetBookmark();
    if (f->DataType() == db::FieldType::Alpha && f->Size() > 0) editor_->setValidator(new FieldSizeValidator(f->Size(), editor_));
    editor_->setText(initial.isEmpty() ? editorOriginal_ : initial);
    if (initial.isEmpty()) editor_->selectAll();
    editor_->installEventFilter(this);
    editor_->show();
    editor_->setFocus();
    return true;
}

void TDBGridEh::writeEditor()
{
    if (!editor_ || editor_->text() == editorOriginal_) return;
    db::TDataSet* ds = link_->DataSet();
    db::TField* f = ds ? ds->FindField(Columns[selected_].FieldName) : nullptr;
    if (!f) return;
    const QString text = editor_->text();
    f->SetText(text);
    if (editor_) editorOriginal_ = text;
}

bool TDBGridEh::CommitEditor()
{
    if (!editor_) return true;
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
    QLineEdit* e = std::exchange(editor_, nullptr);
    e->removeEventFilter(this);
    // The grid takes the focus back from its editor, so that hiding the
    // editor sends it nowhere else.
    if (window()->focusWidget() == e) setFocus();
    e->hide();
    e->deleteLater();
    update();
}

bool TDBGridEh::focusNextPrevChild(bool next)
{
    // Tab moves between the cells while the grid has the focus.
    if (hasFocus() || (editor_ && editor_->hasFocus())) {
        SetSelectedIndex(selected_ + (next ? 1 : -1));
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
            closeEditor();
            setFocus();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: CommitEditor(); return true;
        case Qt::Key_Tab: SetSelectedIndex(selected_ + 1); return true;
        case Qt::Key_Backtab: SetSelectedIndex(selected_ - 1); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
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
        b->setGeometry(i * width / n, 0, (i + 1) * width / n - i * width / n, height);
        b->setIcon(style()->standardIcon(pictureOf(buttons[i])));
        b->setFocusPolicy(Qt::NoFocus);
        if (i < captions.size() && !captions[i].isEmpty()) {
            b->setText(captions[i]);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
        if (i < hints.size()) b->setToolTip(hints[i]);
        const TDataButtonType type = buttons[i];
        connect(b, &QToolButton::clicked, this, [this, type] { Click(type); });
        buttons_.emplace_back(buttons[i], b);
    }
}

void TPDJDataNavigator::Click(TDataButtonType button)
{
    dispatch([&] { runDataAction(source_, button, ConfirmDelete, DeleteQuestion); });
}

QToolButton* TPDJDataNavigator::Button(TDataButtonType button) const
{
    for (const auto& [t, b] : buttons_)
        if (t == button) return b;
    return nullptr;
}

// ---- index chooser ---------------------------------------------------------------

TDBIndexCombo::TDBIndexCombo(QWidget* parent, int left, int top, int width, int height) : QComboBox(parent)
{
    place(this, left, top, width, height);
    setFocusPolicy(Qt::NoFocus);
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
        if (texts.contains(text)) continue;
        texts << text;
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
    connect(this, &QToolButton::clicked, this, [this] { dispatch([this] { CopyRecord(); }); });
}

void TSMDBNavigator::CopyRecord()
{
    db::TDataSet* ds = source_ ? source_->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    ds->CheckBrowseMode();
    QVariantList values;
    for (const auto& f : ds->Fields()) values << f->Value();
    ds->Insert();
    for (int i = 0; i < int(ds->Fields().size()); ++i) {
        db::TField* f = ds->Fields()[i].get();
        if (f->DataType() == db::FieldType::AutoInc) continue;  // the table gives the number
        f->SetValue(values[i]);
    }
}

}  // namespace platform
