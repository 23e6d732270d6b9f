#pragma once
// The modal-interaction seam answered by real Qt dialogs with Portuguese buttons. Lookups and
// the find dialog are the host's lookup dialogs (host/ui/LookupDialogs.h).
#include <QPointer>
#include <QWidget>

#include "host/core/ModalInteraction.h"

class QtInteraction : public ModalInteraction {
public:
    explicit QtInteraction(QWidget *parent = nullptr) : parent_(parent) {}

    TModalResult message(TMsgDlgType type, const QString &text, const QString &title = {}) override;
    TModalResult messageOk(TMsgDlgType type, const QString &text, const QString &title = {}) override;
    bool chooseMany(TDataSource *source, const QString &keyField, const QString &title, QString &keyList) override;
    bool chooseOne(TDataSource *source, const QString &title) override;
    bool find(TDataSet *dataSet, const QString &title) override;
    bool askText(const QString &title, const QString &label, QString &text) override;
    int chooseItem(const QString &title, const QStringList &items) override;
    QString openFileName(const QString &title, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &filter) override;
    bool printSetup(QPrinter *printer) override;

    // The given parent (the host's main window), else the active window.
    QWidget *dialogParent() const override;
    void setDialogParent(QWidget *parent) { parent_ = parent; }

private:
    QPointer<QWidget> parent_;
};

// Title of a message box of type when the caller gives none ("Erro", "Atenção", ...).
QString DefaultMessageTitle(TMsgDlgType type);
