/*
 * Computes display text for two fields of a row: a caption picked by the type value and a number
 * formatted with a mask chosen from that same type. Attach hooks both handlers into a data set,
 * after which the fields call back into this object whenever their text is needed. The settings
 * fix the rule, the message keys and the field names.
 */
#include "shared/TRegistrationDisplay.h"

#include "host/core/CheckRoutines.h"
#include "host/core/EditMask.h"
#include "host/core/Registration.h"
#include "host/core/TMessages.h"
#include "host/data/TDataSet.h"

TRegistrationCaptionKeys TRegistrationCaptionKeys::Pesq()
{
    return {QStringLiteral("CPF_Pesq"), QStringLiteral("CGC_Pesq"), QStringLiteral("OUTROS_Pesq"),
            QStringLiteral("JUR_Pesq")};
}

TRegistrationCaptionKeys TRegistrationCaptionKeys::Export()
{
    return {QStringLiteral("FISICA"), QStringLiteral("JURIDICA"), QStringLiteral("OUTROS"),
            QStringLiteral("INSC_JURIDICA")};
}

// The two rules part on longer values: "JX" gives the J caption under FirstLetter and an empty
// text under WholeValue. Matching is case-sensitive in both.
QString TRegistrationDisplay::TypeCaption(const QString &typeValue) const
{
    const TRegistrationCaptionKeys &keys = settings_.captionKeys;
    QString key;
    if (settings_.captionRule == TTypeCaptionRule::FirstLetter) {
        // Must come before at(0), which requires a non-empty string.
        if (EmptyString(typeValue))
            return QString();
        switch (typeValue.at(0).unicode()) {
        case 'F': key = keys.fisica; break;
        case 'I': key = keys.inscJuridica; break;
        case 'J': key = keys.juridica; break;
        case 'O': key = keys.outros; break;
        default: return QString();
        }
    } else {
        if (typeValue == QLatin1String("F"))
            key = keys.fisica;
        else if (typeValue == QLatin1String("J"))
            key = keys.juridica;
        else if (typeValue == QLatin1String("O"))
            key = keys.outros;
        else if (typeValue == QLatin1String("I"))
            key = keys.inscJuridica;
        else
            return QString();
    }
    // Without a message table the caption is empty, even for a known type.
    return settings_.messages ? settings_.messages->Msg(key) : QString();
}

void TRegistrationDisplay::TypeGetText(TField *sender, QString &text, bool) const
{
    text = TypeCaption(sender->AsString());
}

void TRegistrationDisplay::NumberGetText(TField *sender, QString &text, bool displayText) const
{
    const QString number = sender->AsString();
    // The cell editor asks with displayText false and gets the stored digits, so mask characters
    // do not end up in the edited value.
    if (settings_.numberMode == TNumberTextMode::RawWhenEditing && !displayText) {
        text = number;
        return;
    }
    // The type is read from the data set's current row, so the sender must be positioned on the
    // row being drawn. Without a type field the mask is chosen for an empty type.
    const TField *type = sender->DataSet()->FindField(settings_.typeField);
    text = FormatMaskText(PictPess(type ? type->AsString() : QString()), number);
}

// Fields the data set lacks are skipped, and without withTypeCaption an existing type handler is
// left in place. The handlers capture this object's address, so a copy of the display does not
// take them over.
void TRegistrationDisplay::Attach(TDataSet *dataSet, bool withTypeCaption) const
{
    if (withTypeCaption)
        if (TField *type = dataSet->FindField(settings_.typeField))
            type->OnGetText = [this](TField *sender, QString &text, bool display) { TypeGetText(sender, text, display); };
    if (TField *number = dataSet->FindField(settings_.numberField))
        number->OnGetText = [this](TField *sender, QString &text, bool display) { NumberGetText(sender, text, display); };
}
