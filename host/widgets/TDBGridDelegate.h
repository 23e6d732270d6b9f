#pragma once
// Paints and edits the cells of a TDBGrid: the cell editor under the field's edit mask, the
// row and column lines the grid's options ask for, and the "..." button of an ellipsis
// column in the selected cell. Keys typed into the editor go to the grid first (its
// OnKeyDown and own keys); leaving the editor is the grid's business, not the delegate's.
#include <QStyledItemDelegate>

class TDBGrid;

class TDBGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDBGridDelegate(TDBGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the "..." button of a selected ellipsis cell is drawn.
    static QRect ellipsisRect(const QRect &cell);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    TDBGrid *grid_;
};
