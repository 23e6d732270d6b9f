/*
 * Validates CPF and CNPJ numbers by recomputing their two modulo-11 check digits and comparing
 * them with the last two characters; the validators test length and characters first, which the
 * calculators rely on.
 */
#include "host/db/RegistrationNumbers.h"

namespace {

int mod11Digit(int sum)
{
    const int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, too wide for one digit, so both become 0.
    return r < 2 ? 0 : 11 - r;
}

// CNPJ rule: each character counts as its code minus '0' (digits 0-9, 'A' = 17, ...).
int cnpjValue(QChar c) { return c.unicode() - '0'; }

bool allDigitsOrUpper(const QString &s, bool lettersAllowed)
{
    // isDigit also accepts other scripts' digits, whose codes would break cnpjValue; the limit of
    // 128 keeps ASCII only.
    for (QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && !(lettersAllowed && c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    return true;
}

}  // namespace

QString cpfCheckDigits(const QString &base9)
{
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += base9.at(i).digitValue() * (10 - i);
    const int d1 = mod11Digit(sum);
    sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += base9.at(i).digitValue() * (11 - i);
    // For 111444777, d1 is 3, so 198 + 6 = 204 leaves 6 and the result is "35".
    sum += d1 * 2;
    return QString::number(d1) + QString::number(mod11Digit(sum));
}

QString cnpjCheckDigits(const QString &base12)
{
    static const int w1[12] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static const int w2[13] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += cnpjValue(base12.at(i)) * w1[i];
    const int d1 = mod11Digit(sum);
    sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += cnpjValue(base12.at(i)) * w2[i];
    sum += d1 * w2[12];
    return QString::number(d1) + QString::number(mod11Digit(sum));
}

bool isValidCpf(const QString &n)
{
    // Repeated digits need their own test: 11111111111 satisfies the arithmetic.
    if (n.size() != 11 || !allDigitsOrUpper(n, false) || n.count(n.at(0)) == 11)
        return false;
    return cpfCheckDigits(n.left(9)) == n.mid(9);
}

bool isValidCnpj(const QString &n)
{
    // The length test runs first, so at(0) never sees empty text.
    if (n.size() != 14 || !allDigitsOrUpper(n.left(12), true) || !allDigitsOrUpper(n.mid(12), false)
        || n.count(n.at(0)) == 14)
        return false;
    return cnpjCheckDigits(n.left(12)) == n.mid(12);
}
