/*
 * Keeps the text of a line edit laid out under a mask by turning edits into two operations:
 * typeText writes characters into editable positions, and blankRange puts the mask's blank in
 * place of characters. Both change a copy of the shown text and pass it whole to setShown, so the
 * length stays the same and the literals stay in place. The mask object decides what is a literal
 * and which characters fit. Without a mask the event handlers leave the work to QLineEdit.
 */
#include "host/ui/TMaskEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent) {}

// The order matters: the value is read under the old mask before that is replaced, and the length
// limit is set before the value is laid out, since QLineEdit would cut a longer text to the old
// limit. 32767 is QLineEdit's own default.
void TMaskEdit::setEditMask(const QString &editMask)
{
    const QString value = Text();
    mask_ = ::EditMask(editMask);
    setMaxLength(mask_.isEmpty() ? 32767 : mask_.length());
    SetText(value);
}

QString TMaskEdit::Text() const
{
    return mask_.valueText(QLineEdit::text());
}

void TMaskEdit::SetText(const QString &value)
{
    if (mask_.isEmpty()) {
        QLineEdit::setText(value);
        return;
    }
    setShown(value.isEmpty() ? mask_.displayText(QString()) : mask_.displayText(value), 0);
}

bool TMaskEdit::IsMaskComplete() const
{
    return mask_.isEmpty() || mask_.isBlank(EditText()) || mask_.isComplete(EditText());
}

void TMaskEdit::setShown(const QString &shown, int cursor)
{
    // Skipping an equal text avoids resetting the edit when only the cursor moves.
    if (shown != QLineEdit::text())
        QLineEdit::setText(shown);
    setCursorPosition(qBound(0, cursor, int(shown.size())));
}

// Blanks positions from up to but not including to, and leaves the cursor at from. With _ as the
// blank and a literal slash, blanking 1 to 4 of 12/34 gives 1_/_4.
void TMaskEdit::blankRange(int from, int to)
{
    QString shown = QLineEdit::text();
    for (int p = from; p < to && p < shown.size(); ++p)
        if (!mask_.isLiteral(p))
            shown[p] = mask_.blank();
    setShown(shown, from);
}

// Writes each character into the next editable position. With slots 0, 1, 3 and 4 taking digits
// and a slash at 2, typing 12 into an empty field leaves the cursor at 3. In a pasted 12/34 the
// slash then fits no slot and is skipped, so 3 and 4 still land in their places.
void TMaskEdit::typeText(const QString &typed)
{
    // Must come before the text and cursor are read: blankRange changes the text and moves the
    // cursor to the start of the selection, where writing then begins.
    if (hasSelectedText()) {
        const int start = selectionStart();
        blankRange(start, start + int(selectedText().size()));
    }
    QString shown = QLineEdit::text();
    int pos = cursorPosition();
    for (const QChar c : typed) {
        // Typing the literal that comes next just moves past it.
        if (pos < mask_.length() && mask_.isLiteral(pos) && mask_.literalAt(pos) == c) {
            ++pos;
            continue;
        }
        const int slot = mask_.nextEditable(pos);
        if (slot >= mask_.length() || !mask_.accepts(slot, c)) {
            // Only a single typed character beeps; a pasted text drops what does not fit without a
            // sound. The position stays, so the next character tries the same slot.
            if (typed.size() == 1)
                QApplication::beep();
            continue;
        }
        shown[slot] = mask_.adjust(slot, c);
        pos = slot + 1;
        // Moves past literals at once, so the cursor waits on the next slot to fill. After the
        // last slot it stays just behind it.
        const int next = mask_.nextEditable(pos);
        if (next < mask_.length())
            pos = next;
    }
    setShown(shown, pos);
}

void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // A read-only field still needs the base handler for moving, selecting and copying.
    if (mask_.isEmpty() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Paste and cut are caught here because QLineEdit would insert or remove characters directly
    // and shift the literals.
    if (event == QKeySequence::Paste) {
        typeText(QApplication::clipboard()->text());
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSelection();
        return;
    }
    if (event == QKeySequence::Undo || event == QKeySequence::Redo)
        return; // undo would restore texts that bypassed the mask
    switch (event->key()) {
    case Qt::Key_Backspace: {
        if (hasSelectedText()) {
            blankRange(selectionStart(), selectionStart() + int(selectedText().size()));
        } else {
            // Literals are stepped over: with the cursor at 3 in 12/34, Backspace blanks the 2 at
            // position 1 and stops there. A negative result means that no editable position lies
            // before the cursor.
            const int p = mask_.previousEditable(cursorPosition());
            if (p >= 0)
                blankRange(p, p + 1);
        }
        return;
    }
    case Qt::Key_Delete: {
        if (hasSelectedText()) {
            blankRange(selectionStart(), selectionStart() + int(selectedText().size()));
        } else {
            // Looks forward from the cursor: at the slash of 12/34 it blanks the 3. The characters
            // to the right do not move left as in a plain edit.
            const int p = mask_.nextEditable(cursorPosition());
            if (p < mask_.length()) {
                blankRange(p, p + 1);
                setCursorPosition(p);
            }
        }
        return;
    }
    default: break;
    }
    const QString typed = event->text();
    // Text that comes with Ctrl, Alt or Meta held belongs to a shortcut and must not fill a slot.
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable) {
        typeText(typed);
        return;
    }
    // What is left, such as arrows, Home or copy, goes to the line edit. The text is saved first
    // so that a change made there can be noticed and repaired.
    const QString before = QLineEdit::text();
    QLineEdit::keyPressEvent(event);
    if (QLineEdit::text() != before) {
        // A key the line edit handled itself (Ctrl+K, Ctrl+U on X11) took text out: blank it instead.
        int start = 0;
        const QString repaired = mask_.blankRemoved(before, QLineEdit::text(), &start);
        setShown(repaired, start);
    }
}

void TMaskEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (mask_.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Only committed text reaches the mask. The unfinished composition is not passed to QLineEdit,
    // which would show it among the masked positions.
    if (!event->commitString().isEmpty())
        typeText(event->commitString());
    event->accept();
}

void TMaskEdit::cutSelection()
{
    if (!hasSelectedText())
        return;
    // The copy must come first, because blanking moves the cursor and so clears the selection.
    copy();
    blankRange(selectionStart(), selectionStart() + int(selectedText().size()));
}

// Replaces the standard menu, whose cut, paste and undo would change the text without the mask.
// The actions are enabled for the state at the moment of opening.
void TMaskEdit::contextMenuEvent(QContextMenuEvent *event)
{
    if (mask_.isEmpty()) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    QAction *cut = menu.addAction(QStringLiteral("Recor&tar"), this, &TMaskEdit::cutSelection);
    QAction *copyAction = menu.addAction(QStringLiteral("&Copiar"), this, &QLineEdit::copy);
    QAction *paste = menu.addAction(QStringLiteral("C&olar"), this, [this] { typeText(QApplication::clipboard()->text()); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Selecionar &tudo"), this, &QLineEdit::selectAll);
    cut->setEnabled(hasSelectedText() && !isReadOnly());
    copyAction->setEnabled(hasSelectedText());
    paste->setEnabled(!isReadOnly() && !QApplication::clipboard()->text().isEmpty());
    menu.exec(event->globalPos());
}

void TMaskEdit::dropEvent(QDropEvent *event)
{
    if (mask_.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // Dropped text is written from the selection or the cursor, just as typed text is.
    if (!isReadOnly() && event->mimeData()->hasText())
        typeText(event->mimeData()->text());
    event->acceptProposedAction();
}
