#pragma once
// Check routines every screen uses to refuse input.
#include <QString>

// Shows text as an error message (through the modal-interaction seam) and, once the user has
// closed it, throws EAbort: nothing after the call runs, the caller's guards do. Every caller
// passes true (an error message); false shows the text as a warning.
[[noreturn]] void MensErro(const QString &text, bool showAsError = true);

// True when s holds nothing but blanks (spaces, tabs, line breaks).
bool EmptyString(const QString &s);
