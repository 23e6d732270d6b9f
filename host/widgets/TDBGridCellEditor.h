#pragma once
// The grid's cell editor: the host's masked edit (one mask implementation for the masked
// edit, FormatMaskText and the grid), with an optional "..." button at its right end for
// columns whose button style is ellipsis. It tells the grid about the user's first change
// after the field's text was loaded, so the grid can start editing the record then.
#include "host/ui/TMaskEdit.h"

class QToolButton;

class TDBGridCellEditor : public TMaskEdit {
    Q_OBJECT
public:
    explicit TDBGridCellEditor(QWidget *parent = nullptr);

    // Shows value (the field's text for editing) under editMask; not a change by the user.
    void Load(const QString &editMask, const QString &value);
    // Lays the text out under another mask, keeping the value; not a change by the user.
    void ChangeMask(const QString &editMask);
    // Whether the user changed the text since the last Load.
    bool UserModified() const { return userModified_; }

    void setEllipsis(bool shown);
    bool HasEllipsis() const;
    QToolButton *EllipsisButton() const { return button_; }

signals:
    void editButtonClicked();
    void modifiedByUser(); // the first change after Load

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButton();

    QToolButton *button_;
    bool loading_ = false;
    bool userModified_ = false;
};
