/*
 * Tells the user's typing apart from text set by code, and keeps the "..." button and the text
 * area from overlapping. Text changes go through one textChanged handler: loading_ mutes it while
 * code sets text or mask, and userModified_ lets just the first other change through until the
 * next Load.
 */
#include "host/widgets/TDBGridCellEditor.h"

#include <QToolButton>

TDBGridCellEditor::TDBGridCellEditor(QWidget *parent) : TMaskEdit(parent), button_(new QToolButton(this)) {
    setObjectName(QStringLiteral("InplaceEditor"));
    setFrame(false);
    button_->setObjectName(QStringLiteral("btnEllipsis"));
    button_->setText(QStringLiteral("..."));
    button_->setToolTip(QStringLiteral("Pesquisar"));
    button_->setAccessibleName(QStringLiteral("Pesquisar"));
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setCursor(Qt::ArrowCursor);
    button_->hide();
    connect(button_, &QToolButton::clicked, this, &TDBGridCellEditor::editButtonClicked);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (loading_ || userModified_)
            return;
        userModified_ = true;
        emit modifiedByUser();
    });
}

void TDBGridCellEditor::Load(const QString &editMask, const QString &value) {
    loading_ = true;
    // With the old mask gone first, the new value is never fitted to the mask of the previous
    // load.
    setEditMask(QString());
    SetText(value);
    setEditMask(editMask);
    loading_ = false;
    userModified_ = false;
    selectAll();
}

void TDBGridCellEditor::ChangeMask(const QString &editMask) {
    if (editMask == EditMask())
        return;
    const bool wasLoading = loading_;
    loading_ = true;
    setEditMask(editMask);
    loading_ = wasLoading;
}

void TDBGridCellEditor::setEllipsis(bool shown) {
    button_->setVisible(shown);
    placeButton();
}

// isHidden, unlike isVisible, does not depend on the editor itself being shown yet, so the margin
// is right beforehand.
bool TDBGridCellEditor::HasEllipsis() const { return !button_->isHidden(); }

void TDBGridCellEditor::resizeEvent(QResizeEvent *event) {
    TMaskEdit::resizeEvent(event);
    placeButton();
}

void TDBGridCellEditor::placeButton() {
    const int w = HasEllipsis() ? qMin(height(), 20) : 0;
    setTextMargins(0, 0, w, 0);
    if (w > 0)
        button_->setGeometry(width() - w, 0, w, height());
}
