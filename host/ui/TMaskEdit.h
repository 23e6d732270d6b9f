#pragma once
// A line edit under an edit mask (host/core/EditMask.h). Typing fills the editable positions
// in overwrite mode and skips the literals; Backspace and Delete blank a position. Text() is the
// stored form (the bare number for a mask that keeps no literals); without a mask it is a plain edit.
#include <QLineEdit>

#include "host/core/EditMask.h"

class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    QString EditMask() const { return mask_.source(); }
    // Changes the mask and lays the current value out under it (textChanged fires when the
    // shown text changes).
    void setEditMask(const QString &editMask);

    // The value as stored: literals dropped unless the mask keeps them, blanks removed at the end.
    QString Text() const;
    void SetText(const QString &value);
    // The text as shown, literals and blanks included.
    QString EditText() const { return QLineEdit::text(); }
    // Every required position filled (true without a mask or when nothing is filled in).
    bool IsMaskComplete() const;

    const ::EditMask &mask() const { return mask_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    // Paste, cut and drops go through the mask as typing does.
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void typeText(const QString &typed);
    void cutSelection();
    void blankRange(int from, int to);
    void setShown(const QString &shown, int cursor);
    ::EditMask mask_;
};
