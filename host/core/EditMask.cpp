/*
 * Parses a mask text into slots, one per display position, and uses them to convert between a
 * stored value and the text shown in an edit. The constructor does all the parsing and the other
 * methods only read the slots, so one parsed mask serves many values. displayText and valueText
 * are the two directions; FormatMaskText reaches the first through a cache of parsed masks.
 */
#include "host/core/EditMask.h"

#include <QHash>
#include <QStringList>

namespace {

// Splits at unescaped ';' (the mask part may escape one as "\;").
QStringList splitFields(const QString &text)
{
    QStringList fields{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Escapes count only in the first field, and the backslash is kept for the constructor to
        // resolve: "00\;00;0;_" gives "00\;00", "0" and "_".
        if (c == QLatin1Char('\\') && i + 1 < text.size() && fields.size() == 1) {
            fields.last() += c;
            fields.last() += text.at(++i);
        } else if (c == QLatin1Char(';')) {
            fields.append(QString());
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

} // namespace

EditMask::EditMask(const QString &editMask) : source_(editMask)
{
    const QStringList fields = splitFields(editMask);
    if (fields.size() >= 2)
        keepLiterals_ = fields.at(1).trimmed() != QLatin1String("0");
    // The blank is not trimmed, so a space can serve as one; an empty third field leaves '_'.
    if (fields.size() >= 3 && !fields.at(2).isEmpty())
        blank_ = fields.at(2).at(0);

    const QString &mask = fields.at(0);
    Case caseMode = Case::None;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        Slot slot;
        slot.caseMode = caseMode;
        switch (c.unicode()) {
        // Case markers take effect from the next slot on and skip the push_back below, so they
        // take up no display position: ">LL<l" has three slots.
        case '>': caseMode = Case::Upper; continue;
        case '<':
            if (i + 1 < mask.size() && mask.at(i + 1) == QLatin1Char('>')) {
                caseMode = Case::None;
                ++i;
            } else {
                caseMode = Case::Lower;
            }
            continue;
        case '\\':
            if (i + 1 < mask.size())
                slot.literal = mask.at(++i);
            else
                slot.literal = c;
            break;
        case '0': slot.kind = Kind::Digit; slot.required = true; break;
        case '9': slot.kind = Kind::Digit; break;
        case 'L': slot.kind = Kind::Letter; slot.required = true; break;
        case 'l': slot.kind = Kind::Letter; break;
        case 'A': slot.kind = Kind::AlphaNum; slot.required = true; break;
        case 'a': slot.kind = Kind::AlphaNum; break;
        case 'C': slot.kind = Kind::Any; slot.required = true; break;
        case 'c': slot.kind = Kind::Any; break;
        default: slot.literal = c; break;
        }
        slots_.push_back(slot);
    }
}

bool EditMask::isLiteral(int pos) const
{
    return pos >= 0 && pos < length() && slots_[pos].kind == Kind::Literal;
}

QChar EditMask::literalAt(int pos) const
{
    return isLiteral(pos) ? slots_[pos].literal : QChar();
}

bool EditMask::isRequired(int pos) const
{
    return pos >= 0 && pos < length() && slots_[pos].required;
}

bool EditMask::accepts(int pos, QChar c) const
{
    if (pos < 0 || pos >= length())
        return false;
    switch (slots_[pos].kind) {
    case Kind::Literal: return false;
    case Kind::Digit: return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    case Kind::Letter: return c.isLetter();
    case Kind::AlphaNum: return c.isLetter() || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    // The blank character is refused here because in the edit text it means an unfilled position.
    case Kind::Any: return c.isPrint() && c != blank_;
    }
    return false;
}

QChar EditMask::adjust(int pos, QChar c) const
{
    if (pos < 0 || pos >= length())
        return c;
    switch (slots_[pos].caseMode) {
    case Case::Upper: return c.toUpper();
    case Case::Lower: return c.toLower();
    case Case::None: break;
    }
    return c;
}

int EditMask::nextEditable(int pos) const
{
    for (int p = qMax(pos, 0); p < length(); ++p)
        if (!isLiteral(p))
            return p;
    return length();
}

int EditMask::previousEditable(int pos) const
{
    for (int p = qMin(pos, length()) - 1; p >= 0; --p)
        if (!isLiteral(p))
            return p;
    return -1;
}

QString EditMask::displayText(const QString &value) const
{
    // With no slots the loop below would return an empty text and lose the value.
    if (isEmpty())
        return value;
    QString out;
    out.reserve(length());
    qsizetype vi = 0;
    for (int pos = 0; pos < length(); ++pos) {
        if (isLiteral(pos)) {
            const QChar lit = slots_[pos].literal;
            // A stored literal is skipped so that it is not dropped as a misfit or taken as data.
            // When literals are not stored, a letter or digit must be data: mask "\000;0;_" shows
            // "05" as "005", where consuming the 0 would give "05_".
            if (vi < value.size() && value.at(vi) == lit && (keepLiterals_ || !lit.isLetterOrNumber()))
                ++vi;
            out += lit;
            continue;
        }
        QChar placed = blank_;
        // Takes stored characters until one fits this position. A space or blank uses up the
        // position unfilled, so "1 3" under "000;0;_" gives "1_3"; once the value runs out, the
        // remaining positions stay blank.
        while (vi < value.size()) {
            const QChar c = value.at(vi++);
            if (c == QLatin1Char(' ') || c == blank_)
                break;
            if (accepts(pos, c)) {
                placed = adjust(pos, c);
                break;
            }
        }
        out += placed;
    }
    return out;
}

QString EditMask::valueText(const QString &editText) const
{
    // This must come before isBlank, which is true for any text when there are no slots.
    if (isEmpty())
        return editText;
    // Without this, a mask that keeps literals would store "  /" for the untouched text "__/__".
    if (isBlank(editText))
        return QString();
    QString out;
    for (int pos = 0; pos < length(); ++pos) {
        const QChar c = pos < editText.size() ? editText.at(pos) : blank_;
        if (isLiteral(pos)) {
            if (keepLiterals_)
                out += slots_[pos].literal;
        } else {
            // Inner gaps become spaces to hold their places, so displayText can put the characters
            // back: "1_3" is stored as "1 3" and shown as "1_3" again.
            out += (c == blank_) ? QLatin1Char(' ') : c;
        }
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

bool EditMask::isComplete(const QString &editText) const
{
    for (int pos = 0; pos < length(); ++pos) {
        if (isLiteral(pos))
            continue;
        const QChar c = pos < editText.size() ? editText.at(pos) : blank_;
        const bool filled = c != blank_ && c != QLatin1Char(' ');
        // A filled position must hold an accepted character even when it is optional; an unfilled
        // one fails only when it is required.
        if (filled ? !accepts(pos, c) : isRequired(pos))
            return false;
    }
    return true;
}

bool EditMask::isBlank(const QString &editText) const
{
    for (int pos = 0; pos < length() && pos < editText.size(); ++pos) {
        const QChar c = editText.at(pos);
        if (!isLiteral(pos) && c != blank_ && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

QString EditMask::blankRemoved(const QString &before, const QString &after, int *start) const
{
    *start = 0;
    if (after.size() >= before.size())
        return before;
    qsizetype prefix = 0;
    while (prefix < after.size() && after.at(prefix) == before.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix already matched, or repeated characters would be
    // counted twice: "111" cut to "11" has prefix 2 and suffix 0, so the last position is blanked.
    while (suffix < after.size() - prefix && after.at(after.size() - 1 - suffix) == before.at(before.size() - 1 - suffix))
        ++suffix;
    QString repaired = before;
    // From "12/34" cut to "14", prefix and suffix are both 1, so positions 1 to 3 are treated: the
    // result is "1_/_4" and *start is 1.
    for (qsizetype pos = prefix; pos < before.size() - suffix; ++pos)
        if (!isLiteral(int(pos)))
            repaired[pos] = blank_;
    *start = int(prefix);
    return repaired;
}

QString FormatMaskText(const QString &editMask, const QString &value)
{
    // Nothing stored shows as nothing (a grid cell, a label), not as a row of blanks.
    if (value.isEmpty())
        return value;
    // Views format every painted cell with a few masks (one per registration type): each mask is
    // parsed once, not per cell.
    thread_local QHash<QString, EditMask> parsed;
    auto it = parsed.find(editMask);
    if (it == parsed.end()) {
        // Keeps the cache at 32 masks or fewer. Clearing invalidates iterators, which is why it is
        // taken again from the insert.
        if (parsed.size() >= 32)
            parsed.clear();
        it = parsed.insert(editMask, EditMask(editMask));
    }
    return it->displayText(value);
}
