#pragma once
// The edit-mask engine shared by FormatMaskText, the masked edit (TMaskEdit) and the grid's
// cell editor. Mask text: "mask;keep-literals;blank", e.g. "000.000.000-00;0;_".
//   0 required digit      9 optional digit
//   L required letter     l optional letter
//   A required letter/digit   a optional letter/digit
//   C required any char   c optional any char
//   > upper-case the following, < lower-case, <> no case change; \x the literal x.
// Anything else is a literal. keep-literals "0" means the stored text holds no literals
// (it is the bare number); any other value, or none, keeps them. blank defaults to '_'.
#include <QChar>
#include <QString>
#include <vector>

class EditMask {
public:
    EditMask() = default;
    explicit EditMask(const QString &editMask);

    const QString &source() const { return source_; }
    bool isEmpty() const { return slots_.empty(); }
    bool keepsLiterals() const { return keepLiterals_; }
    QChar blank() const { return blank_; }

    // Display positions (literals included).
    int length() const { return int(slots_.size()); }
    bool isLiteral(int pos) const;
    QChar literalAt(int pos) const;
    bool isRequired(int pos) const;
    // Whether c may stand at the editable position pos (false for literals and out of range).
    bool accepts(int pos, QChar c) const;
    // c with the position's case conversion applied.
    QChar adjust(int pos, QChar c) const;
    // First editable position >= pos (length() when none) and last editable position < pos (-1).
    int nextEditable(int pos) const;
    int previousEditable(int pos) const;

    // The edit text (literals in place, blank in unfilled positions) for a stored value. Characters
    // that fit no position are dropped; a space or the blank character leaves its position blank;
    // a character equal to the literal at its place is taken as that literal (for a mask that keeps
    // no literals, only punctuation is).
    QString displayText(const QString &value) const;
    // The stored value for an edit text: literals dropped unless kept, blanks as spaces, trailing
    // spaces removed; an edit text with nothing filled in gives "".
    QString valueText(const QString &editText) const;
    // Every required position filled and every filled position valid.
    bool isComplete(const QString &editText) const;
    // No editable position filled.
    bool isBlank(const QString &editText) const;
    // The edit text before with the stretch that an edit removed on its own (a line-deleting key of
    // the platform) blanked: after is what the edit left. Literals and length stay; *start gets
    // where the stretch begins. An after that is not shorter than before gives before unchanged.
    QString blankRemoved(const QString &before, const QString &after, int *start) const;

private:
    enum class Kind { Literal, Digit, Letter, AlphaNum, Any };
    enum class Case { None, Upper, Lower };
    struct Slot {
        Kind kind = Kind::Literal;
        bool required = false;
        Case caseMode = Case::None;
        QChar literal;
    };
    QString source_;
    std::vector<Slot> slots_;
    bool keepLiterals_ = true;
    QChar blank_ = QLatin1Char('_');
};

// The stored value laid out by editMask, as a masked edit would show it. An empty mask, or an
// empty value, gives value unchanged.
QString FormatMaskText(const QString &editMask, const QString &value);
