/*
 * Links the view's painting and editing to the grid, which makes the decisions. For an edit,
 * createEditor builds the cell editor and hands it to the grid, setEditorData fills it, and
 * setModelData sends its text back through the model. Painting and mouse presses share
 * ellipsisRect, so the drawn button and the area that reacts to a click stay the same.
 */
#include "host/widgets/TDBGridDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "host/data/TField.h"
#include "host/widgets/TDBGrid.h"
#include "host/widgets/TDBGridCellEditor.h"
#include "host/widgets/TDataSetModel.h"

TDBGridDelegate::TDBGridDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget *TDBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    auto *editor = new TDBGridCellEditor(parent);
    if (TColumn *c = grid_->Columns()->Items(index.column()))
        editor->setAccessibleName(c->TitleCaption());
    editor->setEllipsis(grid_->showsEllipsis(index.column()));
    connect(editor, &TDBGridCellEditor::editButtonClicked, grid_, &TDBGrid::editButtonClick);
    // Called last, so the grid receives an editor whose button and click connection are already
    // set up.
    grid_->editorCreated(editor, index);
    return editor;
}

void TDBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *cell = qobject_cast<TDBGridCellEditor *>(editor);
    if (!cell)
        return;
    const TField *field = grid_->dataModel()->fieldAt(index.column());
    // A column without a field is loaded with no mask.
    cell->Load(field ? field->EditMask() : QString(), index.data(Qt::EditRole).toString());
}

void TDBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *cell = qobject_cast<TDBGridCellEditor *>(editor))
        model->setData(index, cell->Text(), Qt::EditRole);
}

void TDBGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                           const QModelIndex &) const {
    // One pixel less at the right and bottom keeps the row and column lines visible around the
    // open editor.
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

QRect TDBGridDelegate::ellipsisRect(const QRect &cell) {
    // For a cell 100 wide and 24 high starting at x 0, right() is 99 and w is 20, so the button
    // covers x 79 to 98 and is 23 high. The last pixel column and row stay free for the grid
    // lines.
    const int w = qMin(cell.height(), 20);
    return QRect(cell.right() - w, cell.top(), w, cell.height() - 1);
}

void TDBGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    const TDBGridOptions options = grid_->Options();
    // Only the copy of the style option is changed: the highlight disappears while the focus is
    // outside the grid, but the current cell stays current.
    if (!(options & dgAlwaysShowSelection) && !grid_->hasFocusInside())
        opt.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, opt, index);

    const bool current = index == grid_->currentIndex();
    if (current && grid_->showsEllipsis(index.column())) {
        QStyleOptionButton button;
        button.rect = ellipsisRect(option.rect);
        button.text = QStringLiteral("...");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        button.palette = option.palette;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
    }

    // Drawn after the cell content so that the background cannot cover the lines. The painter is
    // shared by the cells, hence the save and restore around the pen change.
    if (options & (dgRowLines | dgColLines)) {
        painter->save();
        painter->setPen(QColor(grid_->palette().color(QPalette::Mid)));
        const QRect r = option.rect;
        if (options & dgRowLines)
            painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (options & dgColLines)
            painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
}

bool TDBGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) {
    // The button is just a picture until the editor opens, so its click is recognised here. It is
    // painted in the current cell alone, and presses elsewhere take the normal path. Returning
    // true uses up the press.
    if (event->type() == QEvent::MouseButtonPress && index == grid_->currentIndex()
        && grid_->showsEllipsis(index.column())) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && ellipsisRect(option.rect).contains(mouse->position().toPoint())) {
            grid_->editButtonClick();
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TDBGridDelegate::eventFilter(QObject *object, QEvent *event) {
    switch (event->type()) {
    // True from the grid means the key is used up and never reaches the editor.
    case QEvent::KeyPress: return grid_->editorKeyPress(static_cast<QKeyEvent *>(event));
    case QEvent::ShortcutOverride: return QStyledItemDelegate::eventFilter(object, event);
    // The base class would commit and close the editor on losing focus, so those events must not
    // be passed on to it.
    default: return false; // focus changes are handled by the grid, not by closing the editor
    }
}
