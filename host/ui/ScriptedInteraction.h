#pragma once
// The modal-interaction seam for tests: records every call in order and answers as the test
// scripted it. Unscripted lookups, prompts and file dialogs answer as a user who cancels.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "host/core/ModalInteraction.h"

struct InteractionCall {
    QString kind;  // "message", "chooseMany", "chooseOne", "find", "askText", "chooseItem",
                   // "openFileName", "saveFileName", "printSetup"
    TMsgDlgType type = TMsgDlgType::mtInformation; // messages only
    QString text;  // message text, key field (chooseMany), label (askText)
    QString title;
};

class ScriptedInteraction : public ModalInteraction {
public:
    // Answers. For messages: queued answers first, then onMessage, else mrYes for confirmations
    // (confirmAnswer) and mrOk for the rest (and for every OK-only message).
    QList<TModalResult> messageAnswers;
    TModalResult confirmAnswer = TModalResult::mrYes;
    std::function<TModalResult(TMsgDlgType, const QString &text, const QString &title)> onMessage;
    std::function<bool(TDataSource *, const QString &keyField, const QString &title, QString &keyList)> onChooseMany;
    std::function<bool(TDataSource *, const QString &title)> onChooseOne;
    std::function<bool(TDataSet *, const QString &title)> onFind;
    std::function<bool(const QString &title, const QString &label, QString &text)> onAskText;
    std::function<int(const QString &title, const QStringList &items)> onChooseItem;
    std::function<QString(const QString &title, const QString &filter)> onOpenFileName;
    std::function<QString(const QString &title, const QString &filter)> onSaveFileName;
    std::function<bool(QPrinter *)> onPrintSetup;
    // Called with each call as it is recorded, before it is answered (to check what ran before it).
    std::function<void(const InteractionCall &)> onCall;

    QList<InteractionCall> calls;

    int count(const QString &kind) const;
    QStringList texts(const QString &kind = QStringLiteral("message")) const;
    void clear() { calls.clear(); }

    TModalResult message(TMsgDlgType type, const QString &text, const QString &title = {}) override;
    // Recorded as a "message" of its type; answered like one, with mrOk for every type.
    TModalResult messageOk(TMsgDlgType type, const QString &text, const QString &title = {}) override;
    bool chooseMany(TDataSource *source, const QString &keyField, const QString &title, QString &keyList) override;
    bool chooseOne(TDataSource *source, const QString &title) override;
    bool find(TDataSet *dataSet, const QString &title) override;
    bool askText(const QString &title, const QString &label, QString &text) override;
    int chooseItem(const QString &title, const QStringList &items) override;
    QString openFileName(const QString &title, const QString &filter) override;
    QString saveFileName(const QString &title, const QString &filter) override;
    bool printSetup(QPrinter *printer) override;

private:
    void record(const QString &kind, const QString &text, const QString &title,
                TMsgDlgType type = TMsgDlgType::mtInformation);
};

// Installs a fresh ScriptedInteraction for a scope and puts the previous one back afterwards.
class ScopedScriptedInteraction {
public:
    ScopedScriptedInteraction();
    ~ScopedScriptedInteraction();
    ScopedScriptedInteraction(const ScopedScriptedInteraction &) = delete;
    ScopedScriptedInteraction &operator=(const ScopedScriptedInteraction &) = delete;

    ScriptedInteraction *operator->() const { return script_; }
    ScriptedInteraction &operator*() const { return *script_; }

private:
    ScriptedInteraction *script_;
    std::unique_ptr<ModalInteraction> previous_;
};
