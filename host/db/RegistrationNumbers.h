// Check digits of the Brazilian registration numbers (CPF, CNPJ numeric and alphanumeric), used to
// make valid demo and test numbers. Numbers are bare: no punctuation.
#pragma once

#include <QString>

// The two check digits of a CPF base of 9 digits.
QString cpfCheckDigits(const QString &base9);
// The two check digits of a CNPJ base of 12 characters (digits, or digits and capital letters).
QString cnpjCheckDigits(const QString &base12);
bool isValidCpf(const QString &number);
bool isValidCnpj(const QString &number);  // numeric or alphanumeric, 14 characters
