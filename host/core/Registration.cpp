#include "host/core/Registration.h"

#include <QRegularExpression>

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// toLatin1() is not a test: Latin-1 letters such as 'Á' map to a non-zero byte.
bool isAsciiLetter(QChar c) { return c.unicode() < 0x80 && c.isLetter(); }

} // namespace

QString PictPess(const QString &type)
{
    const QString t = type.trimmed();
    if (t == QLatin1String("F"))
        return QStringLiteral("000.000.000-00;0;_");
    if (t == QLatin1String("J"))
        return QStringLiteral("AA.AAA.AAA/AAAA-00;0;_");
    return QString();
}

QString BareRegistrationNumber(const QString &number)
{
    QString bare;
    bare.reserve(number.size());
    for (const QChar c : number)
        if (isAsciiDigit(c) || isAsciiLetter(c))
            bare += c.toUpper();
    return bare;
}

QString Ajusta_Inscricao(QString &number)
{
    static const QRegularExpression cpf(QStringLiteral("^[0-9]{11}$"));
    static const QRegularExpression cnpj(QStringLiteral("^[0-9A-Z]{12}[0-9]{2}$"));
    // A letter outside ASCII (or any other word character) cannot be part of a CPF or CNPJ.
    for (const QChar c : number)
        if (c.isLetterOrNumber() && !isAsciiDigit(c) && !isAsciiLetter(c)) {
            number = number.trimmed();
            return QStringLiteral("O");
        }
    const QString bare = BareRegistrationNumber(number);
    QString type = QStringLiteral("O");
    if (cpf.match(bare).hasMatch())
        type = QStringLiteral("F");
    else if (cnpj.match(bare).hasMatch())
        type = QStringLiteral("J");
    number = (type == QLatin1String("O")) ? number.trimmed() : bare;
    return type;
}
