#pragma once
// Registration numbers: stored bare (digits, and letters for the alphanumeric CNPJ), shown
// through the edit mask of their type. Types: "F" CPF, "J" CNPJ, "O" other, "I" other
// company registration. docs/registration.md has the table of cases.
#include <QString>

// The edit mask under which a number of registration type type is entered and shown. The
// masks keep no literals, so a masked edit's text is the bare number. Other and unknown
// types get the free form (no mask).
QString PictPess(const QString &type);

// The registration type that number's form implies, ignoring punctuation and blanks:
// 11 digits -> "F"; 12 letters or digits followed by 2 digits -> "J"; anything else -> "O".
// For "F" and "J" number is normalised to its bare, upper-case form; otherwise it is only trimmed.
QString Ajusta_Inscricao(QString &number);

// number with only its ASCII letters and digits, letters upper-cased (punctuation, blanks and
// any other character dropped).
QString BareRegistrationNumber(const QString &number);
