// The mask engine, FormatMaskText, the registration masks and the masked edit.
#include <QtTest>
#include <QClipboard>

#include "host/core/EditMask.h"
#include "host/core/Registration.h"
#include "host/ui/TMaskEdit.h"

// Checks the mask rules first as plain text functions and then through the widget built on them.
// Slots with a _data partner run once per row of its table, while the rest are single scenarios.
// Two forms of text run through the tests: the edit text, which shows literals and blanks, and the
// value, which is what gets stored. The masks come from PictPess, whose type letter in turn comes
// from Ajusta_Inscricao, and registrationRoundTrip follows that whole chain.
class TestEditMask : public QObject {
    Q_OBJECT
private slots:
    void formatMaskText_data();
    void formatMaskText();
    void valueText_data();
    void valueText();
    void completeness_data();
    void completeness();
    void blankRemoved_data();
    void blankRemoved();
    void pictPess_data();
    void pictPess();
    void ajustaInscricao_data();
    void ajustaInscricao();
    void bareNumber();
    void registrationRoundTrip();
    void maskEditTyping();
    void maskEditChangingMask();
    void maskEditPaste();
    void maskEditLineDeletions();
};

// A mask has up to three fields split by semicolons: the pattern, whether literals belong to the
// value (1) or not (0), and the character shown in an unfilled position.
void TestEditMask::formatMaskText_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cpf bare") << "000.000.000-00;0;_" << "12345678901" << "123.456.789-01";
    // Punctuation in the value is matched against the literals even though this mask does not
    // store them, so it is not doubled.
    QTest::newRow("cpf already punctuated") << "000.000.000-00;0;_" << "123.456.789-01" << "123.456.789-01";
    // Positions fill from the left and literals always show: four digits leave seven of the eleven
    // positions blank.
    QTest::newRow("cpf short") << "000.000.000-00;0;_" << "1234" << "123.4__.___-__";
    // Eleven positions take the first eleven digits, and the final "23" is dropped.
    QTest::newRow("cpf too long") << "000.000.000-00;0;_" << "1234567890123" << "123.456.789-01";
    QTest::newRow("cnpj numeric") << "AA.AAA.AAA/AAAA-00;0;_" << "11222333000181" << "11.222.333/0001-81";
    QTest::newRow("cnpj alphanumeric") << "AA.AAA.AAA/AAAA-00;0;_" << "12ABC34501DE35" << "12.ABC.345/01DE-35";
    QTest::newRow("cnpj alnum punctuated") << "AA.AAA.AAA/AAAA-00;0;_" << "12.ABC.345/01DE-35" << "12.ABC.345/01DE-35";
    // The X does not use up the third position; it is skipped and the 3 goes there instead.
    QTest::newRow("letter where digit required dropped") << "000-000;0;_" << "12X3456" << "123-456";
    // Unlike a wrong letter, a space holds its position, shown as this mask's blank '*', so the 3
    // stays third.
    QTest::newRow("blank char inside value") << "000-000;0;*" << "1 3456" << "1*3-456";
    QTest::newRow("upper case") << ">LLL-000;0;_" << "abc123" << "ABC-123";
    // "<>" ends case conversion: AB becomes ab under '<', and cd stays as it is. If that '>'
    // counted alone, cd would come out as CD.
    QTest::newRow("lower then none") << "<LL<>LL;0;_" << "ABcd" << "abcd";
    QTest::newRow("escaped mask chars are literals") << "\\0\\9-00;1;_" << "09-12" << "09-12";
    QTest::newRow("keep literals value") << "(00) 0000-0000;1;_" << "(11) 2345-6789" << "(11) 2345-6789";
    // Without the extra fields the blank is '_'.
    QTest::newRow("default blank") << "000.000" << "12" << "12_.___";
    QTest::newRow("space blank") << "000.000;0; " << "12" << "12 .   ";
    QTest::newRow("empty mask") << "" << "any text" << "any text";
    // An empty value gives empty text rather than a row of blanks, whereas an empty TMaskEdit does
    // show the blank mask.
    QTest::newRow("empty value") << "000.000.000-00;0;_" << "" << "";
}

void TestEditMask::formatMaskText()
{
    QFETCH(QString, mask);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(FormatMaskText(mask, value), shown);
}

// The reverse direction, from edit text to stored value.
void TestEditMask::valueText_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<QString>("value");
    QTest::newRow("literals dropped") << "000.000.000-00;0;_" << "123.456.789-01" << "12345678901";
    QTest::newRow("literals kept") << "000.000.000-00;1;_" << "123.456.789-01" << "123.456.789-01";
    QTest::newRow("trailing blanks removed") << "000.000.000-00;0;_" << "123.4__.___-__" << "1234";
    // An inner blank has to survive as a space, otherwise the digits after it would move left when
    // the value is shown again. Trailing blanks carry no such information and go.
    QTest::newRow("inner blank is a space") << "000-000;0;_" << "1_3-456" << "1 3456";
    // Even with literals kept, a mask with no position filled counts as empty and does not store
    // bare punctuation.
    QTest::newRow("nothing filled") << "000.000.000-00;1;_" << "___.___.___-__" << "";
    QTest::newRow("no mask") << "" << "  abc " << "  abc ";
}

// The way back is tried for non-empty values only, since a row of blanks and an empty value are
// not the same text.
void TestEditMask::valueText()
{
    QFETCH(QString, mask);
    QFETCH(QString, editText);
    QFETCH(QString, value);
    const EditMask m(mask);
    QCOMPARE(m.valueText(editText), value);
    // What is stored shows again as it was typed.
    if (!value.isEmpty())
        QCOMPARE(m.displayText(value), editText);
}

// '0' and 'L' positions must be filled and '9' may stay blank. A filled position must also hold a
// character of its kind, so "12a-45" fails although nothing is missing.
void TestEditMask::completeness_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("editText");
    QTest::addColumn<bool>("complete");
    QTest::newRow("all required") << "000-00;0;_" << "123-45" << true;
    QTest::newRow("required missing") << "000-00;0;_" << "123-4_" << false;
    QTest::newRow("optional may stay blank") << "000-99;0;_" << "123-__" << true;
    QTest::newRow("invalid char in digit slot") << "000-00;0;_" << "12a-45" << false;
    QTest::newRow("letter slot") << "LL-0;0;_" << "A1-1" << false;
}

void TestEditMask::completeness()
{
    QFETCH(QString, mask);
    QFETCH(QString, editText);
    QFETCH(bool, complete);
    QCOMPARE(EditMask(mask).isComplete(editText), complete);
}

// "before" is the full edit text and "after" is what a deletion left of it. The repaired text has
// the original length again, with blanks in the removed positions and the literals restored;
// "start" is where the removal began.
void TestEditMask::blankRemoved_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("repaired");
    QTest::addColumn<int>("start");
    QTest::newRow("to end of line") << "123.456.789-01" << "123.4" << "123.4__.___-__" << 5;
    QTest::newRow("whole line") << "123.456.789-01" << "" << "___.___.___-__" << 0;
    // Five characters, "123.4", went from the front. The literal among them returns, and the
    // remaining digits keep their old columns instead of sliding left.
    QTest::newRow("to start of line") << "123.456.789-01" << "56.789-01" << "___._56.789-01" << 0;
    // Removing ".456" at 3 or "456." at 4 leaves the same text. The expected start is 4, just
    // after the longest common beginning "123.".
    QTest::newRow("a word in the middle") << "123.456.789-01" << "123.789-01" << "123.___.789-01" << 4;
    QTest::newRow("nothing removed") << "123.456.789-01" << "123.456.789-01" << "123.456.789-01" << 0;
    // Only removals are repaired. Text that grew gives back "before" unchanged, with start 0.
    QTest::newRow("text added is refused") << "123.4__.___-__" << "123.4x__.___-__" << "123.4__.___-__" << 0;
}

void TestEditMask::blankRemoved()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, repaired);
    QFETCH(int, start);
    // Starts at a value no row expects, so a call that leaves it unset fails even the rows whose
    // start is 0.
    int at = -1;
    QCOMPARE(EditMask(PictPess(QStringLiteral("F"))).blankRemoved(before, after, &at), repaired);
    QCOMPARE(at, start);
}

// Only the exact letters F and J have a mask. Anything else gives an empty one, which means a free
// edit.
void TestEditMask::pictPess_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mask");
    QTest::newRow("F") << "F" << "000.000.000-00;0;_";
    QTest::newRow("J") << "J" << "AA.AAA.AAA/AAAA-00;0;_";
    QTest::newRow("O free") << "O" << "";
    QTest::newRow("I free") << "I" << "";
    QTest::newRow("blank") << " " << "";
    QTest::newRow("lower-case f is no type") << "f" << "";
    QTest::newRow("unknown") << "X" << "";
}

void TestEditMask::pictPess()
{
    QFETCH(QString, type);
    QFETCH(QString, mask);
    QCOMPARE(PictPess(type), mask);
    // Masks keep no literals: a masked edit's text is the bare number.
    if (!mask.isEmpty())
        QVERIFY(!EditMask(mask).keepsLiterals());
}

// The type follows from length and kinds of character: eleven digits give F, and fourteen
// characters ending in two digits give J, with A-Z allowed in the first twelve. Everything else is
// O. The last two digits are not computed from the others.
void TestEditMask::ajustaInscricao_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("cpf bare") << "12345678901" << "F" << "12345678901";
    QTest::newRow("cpf punctuated") << "123.456.789-01" << "F" << "12345678901";
    QTest::newRow("cpf with blanks") << " 123 456 789 01 " << "F" << "12345678901";
    QTest::newRow("cnpj numeric") << "11222333000181" << "J" << "11222333000181";
    QTest::newRow("cnpj punctuated") << "11.222.333/0001-81" << "J" << "11222333000181";
    QTest::newRow("cnpj alphanumeric") << "12ABC34501DE35" << "J" << "12ABC34501DE35";
    QTest::newRow("cnpj alnum lower, punctuated") << "12.abc.345/01de-35" << "J" << "12ABC34501DE35";
    // Right length, but a letter in the last position rules out J.
    QTest::newRow("cnpj letter in check digits") << "12ABC34501DE3X" << "O" << "12ABC34501DE3X";
    QTest::newRow("ten digits") << "1234567890" << "O" << "1234567890";
    QTest::newRow("twelve digits") << "123456789012" << "O" << "123456789012";
    QTest::newRow("eleven with letter") << "1234567890A" << "O" << "1234567890A";
    QTest::newRow("fifteen digits") << "112223330001811" << "O" << "112223330001811";
    // For type O only the outer spaces go. The dots stay, because without a mask nothing could put
    // them back.
    QTest::newRow("state registration") << " 110.042.490.114 " << "O" << "110.042.490.114";
    // Fourteen characters, but Á is outside A-Z, so the number is O and is kept as typed.
    QTest::newRow("accented letter") << "12ÁBC34501DE35" << "O" << "12ÁBC34501DE35";
    QTest::newRow("empty") << "" << "O" << "";
}

void TestEditMask::ajustaInscricao()
{
    QFETCH(QString, number);
    QFETCH(QString, type);
    QFETCH(QString, normalised);
    // The call returns the type and rewrites its argument in place, so it needs a variable of its
    // own, compared after the call.
    QString n = number;
    QCOMPARE(Ajusta_Inscricao(n), type);
    QCOMPARE(n, normalised);
}

void TestEditMask::bareNumber()
{
    // Lower case is raised to A-Z, and spaces and punctuation are dropped.
    QCOMPARE(BareRegistrationNumber(QStringLiteral(" 12.abc.345/01de-35 ")), QStringLiteral("12ABC34501DE35"));
    // Only A-Z count as letters: a Latin-1 letter is no part of a CNPJ.
    QCOMPARE(BareRegistrationNumber(QStringLiteral("12.ábÇ-9")), QStringLiteral("12B9"));
    QCOMPARE(BareRegistrationNumber(QStringLiteral("١٢3")), QStringLiteral("3")); // other scripts' digits too
}

// The order matters: Ajusta_Inscricao must come first, as it yields both the bare number and the
// type that selects the mask. "12abc34501de35" becomes 12ABC34501DE35 of type J, shows as
// 12.ABC.345/01DE-35 and reads back as the bare number.
void TestEditMask::registrationRoundTrip()
{
    // A number typed in any layout is stored bare and shown through its type's mask.
    for (const QString &typed : {QStringLiteral("11.222.333/0001-81"), QStringLiteral("12abc34501de35"),
                                 QStringLiteral("123.456.789-01")}) {
        QString n = typed;
        const QString type = Ajusta_Inscricao(n);
        const QString mask = PictPess(type);
        const QString shown = FormatMaskText(mask, n);
        QCOMPARE(EditMask(mask).valueText(shown), n);
        QVERIFY2(EditMask(mask).isComplete(shown), qPrintable(shown));
    }
}

void TestEditMask::maskEditTyping()
{
    TMaskEdit edit;
    edit.setEditMask(PictPess(QStringLiteral("F")));
    edit.show();
    QCOMPARE(edit.EditText(), QStringLiteral("___.___.___-__"));
    edit.setCursorPosition(0);
    // After the 3 the cursor passes over the '.', so the 4 lands in the fourth position; the
    // refused x neither fills a position nor moves the cursor.
    QTest::keyClicks(&edit, QStringLiteral("123x4"));   // x refused
    QCOMPARE(edit.EditText(), QStringLiteral("123.4__.___-__"));
    QTest::keyClicks(&edit, QStringLiteral(".56789-01")); // typed punctuation is ignored
    QCOMPARE(edit.EditText(), QStringLiteral("123.456.789-01"));
    QCOMPARE(edit.Text(), QStringLiteral("12345678901"));
    QVERIFY(edit.IsMaskComplete());

    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Deleting blanks a position; the text never gets shorter.
    QCOMPARE(edit.EditText(), QStringLiteral("123.456.789-0_"));
    QVERIFY(!edit.IsMaskComplete());
    edit.setCursorPosition(3);                            // just before the first '.'
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Index 2, left of the cursor, is blanked, and the digits after it do not close the gap.
    QCOMPARE(edit.EditText(), QStringLiteral("12_.456.789-0_"));
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_Delete);
    QCOMPARE(edit.EditText(), QStringLiteral("_2_.456.789-0_"));
    // The first and third positions are blank and become spaces; the blank last position is
    // trailing and disappears, leaving ten characters.
    QCOMPARE(edit.Text(), QStringLiteral(" 2 4567890"));

    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("9"));
    // Typing over a selection first blanks every selected position, then fills from its start.
    QCOMPARE(edit.EditText(), QStringLiteral("9__.___.___-__"));
}

void TestEditMask::maskEditChangingMask()
{
    TMaskEdit edit;
    QSignalSpy changed(&edit, &QLineEdit::textChanged);
    edit.SetText(QStringLiteral("12ABC34501DE35"));
    QCOMPARE(edit.Text(), QStringLiteral("12ABC34501DE35"));
    edit.setEditMask(PictPess(QStringLiteral("J")));
    QCOMPARE(edit.EditText(), QStringLiteral("12.ABC.345/01DE-35"));
    QCOMPARE(edit.Text(), QStringLiteral("12ABC34501DE35"));
    // One signal for SetText and at least one for the new mask, which changes the visible text
    // although the value is the same.
    QVERIFY(changed.count() >= 2);
    edit.setEditMask(QString()); // back to a free edit, value kept
    QCOMPARE(edit.EditText(), QStringLiteral("12ABC34501DE35"));
}

void TestEditMask::maskEditPaste()
{
    TMaskEdit edit;
    edit.setEditMask(PictPess(QStringLiteral("J")));
    edit.show();
    QApplication::clipboard()->setText(QStringLiteral("12.abc.345/01de-35"));
    edit.selectAll();
    QTest::keySequence(&edit, QKeySequence::Paste);
    // Pasted punctuation lands on the literals; letters keep their case (the mask has no '>').
    QCOMPARE(edit.EditText(), QStringLiteral("12.abc.345/01de-35"));
    QCOMPARE(edit.Text(), QStringLiteral("12abc34501de35"));
    QApplication::clipboard()->setText(QStringLiteral("x9"));
    edit.setCursorPosition(0);
    QTest::keySequence(&edit, QKeySequence::Paste); // x fits an A position as well
    // A paste overwrites from the cursor instead of inserting: "x9" replaces "12", and the rest
    // stays in its columns.
    QCOMPARE(edit.EditText(), QStringLiteral("x9.abc.345/01de-35"));
}

void TestEditMask::maskEditLineDeletions()
{
    // The platform's line-deleting keys blank positions like Backspace does; the literals stay.
    TMaskEdit edit;
    edit.setEditMask(PictPess(QStringLiteral("F")));
    edit.show();
    edit.SetText(QStringLiteral("12345678901"));
    edit.setCursorPosition(5);
    // This event is never sent. It only asks whether the platform binds Ctrl+K to deleting to the
    // end of the line; where it does not, the step is skipped.
    QKeyEvent endOfLine(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    if (endOfLine.matches(QKeySequence::DeleteEndOfLine)) {
        QTest::keyClick(&edit, Qt::Key_K, Qt::ControlModifier);
        // The cursor stood at 5, just after "123.4", so everything from there on is blanked.
        QCOMPARE(edit.EditText(), QStringLiteral("123.4__.___-__"));
    }
    edit.SetText(QStringLiteral("12345678901"));
    QKeyEvent wholeLine(QEvent::KeyPress, Qt::Key_U, Qt::ControlModifier);
    if (wholeLine.matches(QKeySequence::DeleteCompleteLine)) {
        QTest::keyClick(&edit, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(edit.EditText(), QStringLiteral("___.___.___-__"));
    }
    edit.SetText(QStringLiteral("12345678901"));
    edit.setCursorPosition(6);
    QTest::keyClick(&edit, Qt::Key_Backspace, Qt::ControlModifier); // a word back: one position, as Backspace
    // From position 6, only the 5 at index 5 is blanked, not the whole group before the cursor.
    QCOMPARE(edit.EditText(), QStringLiteral("123.4_6.789-01"));
    // Eleven positions plus three literals: the length is fixed by the mask, whatever was deleted.
    QCOMPARE(edit.EditText().size(), 14);
}

QTEST_MAIN(TestEditMask)
#include "tst_editmask.moc"
