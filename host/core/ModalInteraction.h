#pragma once
// The one seam through which every modal interaction of the host and the module
// goes: message boxes, lookups, the find dialog, text prompts, file and print
// dialogs. The application installs the Qt dialogs (QtInteraction); tests install
// a scripted implementation that records what was shown and answers as told.
#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TDataSource;
class QPrinter;
class QWidget;

enum class TMsgDlgType { mtInformation, mtWarning, mtError, mtConfirmation };
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

class ModalInteraction {
public:
    virtual ~ModalInteraction() = default;

    // A message box; mtConfirmation offers Yes/No and returns mrYes or mrNo, the others return mrOk.
    virtual TModalResult message(TMsgDlgType type, const QString &text, const QString &title = {}) = 0;
    // A message box with the type's icon and an OK button only, also for mtConfirmation. Returns mrOk
    // when it was closed with OK (or Enter, Esc), mrCancel when it was closed another way (the close box).
    virtual TModalResult messageOk(TMsgDlgType type, const QString &text, const QString &title = {}) = 0;

    // Multi-choice lookup over the visible fields of source's data set. keyList comes in with the keys
    // already chosen and, on OK, leaves with the key list of the chosen rows ('k1','k2'); on Cancel it
    // is left as it was. Returns true on OK.
    virtual bool chooseMany(TDataSource *source, const QString &keyField, const QString &title,
                            QString &keyList) = 0;

    // Single-choice lookup over source's data set; on OK the chosen row is the data set's current row.
    virtual bool chooseOne(TDataSource *source, const QString &title) = 0;

    // Find dialog over an open data set; on success the found record is the current row.
    virtual bool find(TDataSet *dataSet, const QString &title) = 0;

    // Asks for a line of text (e.g. the name of an option set). Returns false on Cancel.
    virtual bool askText(const QString &title, const QString &label, QString &text) = 0;

    // Offers a list of items and returns the chosen index, or -1 on Cancel.
    virtual int chooseItem(const QString &title, const QStringList &items) = 0;

    virtual QString openFileName(const QString &title, const QString &filter) = 0;
    virtual QString saveFileName(const QString &title, const QString &filter) = 0;
    virtual bool printSetup(QPrinter *printer) = 0;

    // The widget dialogs are parented to (the host's main window); may be null.
    virtual QWidget *dialogParent() const { return nullptr; }
};

// The installed implementation. Until the application or a test installs one, the default one
// answers (host/ui registers the Qt dialogs as the default when the host library loads).
ModalInteraction &Interaction();
// Installs impl and returns the previous one (tests restore it).
std::unique_ptr<ModalInteraction> SetInteraction(std::unique_ptr<ModalInteraction> impl);

// Sets what Interaction() creates when nothing is installed. The interface lives in host/core and
// its implementations in host/ui, so the layer above supplies the default.
void SetDefaultInteraction(std::unique_ptr<ModalInteraction> (*create)());
