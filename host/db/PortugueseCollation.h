// The order of names a Portuguese reader expects, for SQLite (which only knows byte order): the
// collation PTBR that registerSqliteFunctions puts on every connection and the schema declares on
// the name columns. PostgreSQL and Firebird get the same order from an ICU collation of their own.
#pragma once

#include <string_view>

// Name of the collation on every engine.
inline constexpr char kNameCollation[] = "PTBR";

// Compares two UTF-8 texts in three levels, as the ICU collation for pt-BR does for names:
// letters without their accents and case first ("Águas" < "Zacarias", "São" < "Sumidouro"),
// then accents (unaccented first), then case (lower case first); texts equal on all three are
// ordered by their bytes, so only identical texts compare equal. Blanks, punctuation and digits
// keep their code-point order and come before letters. Invalid UTF-8 bytes count as code points.
int ComparePortuguese(std::string_view a, std::string_view b);
