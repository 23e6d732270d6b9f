#pragma once
// How a supplier's registration is shown wherever supplier rows appear: the type letter as a word
// from the screen's message table, the number laid out by its type's edit mask (PictPess). Both are
// get-text handlers: stored values never change. Each screen makes one with its own message keys
// and rule and attaches it to its data set (or calls the two handlers from its own named handlers).
#include <QString>

class TDataSet;
class TField;
class TMessages;

// Message keys of the four type captions, per type letter.
struct TRegistrationCaptionKeys {
    QString fisica;       // "F"
    QString juridica;     // "J"
    QString outros;       // "O"
    QString inscJuridica; // "I"

    // Keys of the automatic and report screens: CPF_Pesq, CGC_Pesq, OUTROS_Pesq, JUR_Pesq.
    static TRegistrationCaptionKeys Pesq();
    // Keys of the export screen: FISICA, JURIDICA, OUTROS, INSC_JURIDICA.
    static TRegistrationCaptionKeys Export();
};

enum class TTypeCaptionRule {
    FirstLetter, // the value's first character decides (automatic and report screens)
    WholeValue   // the whole value must equal the letter (export screen)
};

enum class TNumberTextMode {
    MaskedAlways,      // lookups: the masked number also when the text is asked for editing
    RawWhenEditing     // the main screen's grid: the stored number for its cell editor
};

struct TRegistrationDisplaySettings {
    TMessages *messages = nullptr; // the screen's msgPadrao
    TRegistrationCaptionKeys captionKeys = TRegistrationCaptionKeys::Pesq();
    TTypeCaptionRule captionRule = TTypeCaptionRule::FirstLetter;
    TNumberTextMode numberMode = TNumberTextMode::MaskedAlways;
    QString typeField = QStringLiteral("IDTPIJURFORN");
    QString numberField = QStringLiteral("NRINSJURFORN");
};

class TRegistrationDisplay {
public:
    explicit TRegistrationDisplay(const TRegistrationDisplaySettings &settings) : settings_(settings) {}

    // The type caption of the sender's current row (sender is the type field).
    void TypeGetText(TField *sender, QString &text, bool displayText) const;
    // The number of the sender's current row, masked by that row's own type (sender is the number field).
    void NumberGetText(TField *sender, QString &text, bool displayText) const;

    // The caption for a type value under this display's rule; empty when it names no type.
    QString TypeCaption(const QString &typeValue) const;

    // Sets the get-text handlers of the data set's type field (when withTypeCaption) and number field;
    // the display must outlive the data set's use of them.
    void Attach(TDataSet *dataSet, bool withTypeCaption = true) const;

    const TRegistrationDisplaySettings &settings() const { return settings_; }

private:
    TRegistrationDisplaySettings settings_;
};
