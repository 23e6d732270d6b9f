/*
 * Stands in for the dialogs during tests. A call is first recorded through record(), which also
 * notifies onCall, and then answered from the test's queue or callback, or with a fixed default.
 * ScopedScriptedInteraction swaps such an object in for a scope and keeps the replaced one to
 * restore it.
 */
#include "host/ui/ScriptedInteraction.h"

#include <QStringList>
#include <algorithm>

// The call is appended before onCall runs, so count() already includes it there. The callback
// receives a reference into calls and must not clear or extend that list while still using it.
void ScriptedInteraction::record(const QString &kind, const QString &text, const QString &title, TMsgDlgType type)
{
    calls.append(InteractionCall{kind, type, text, title});
    if (onCall)
        onCall(calls.constLast());
}

int ScriptedInteraction::count(const QString &kind) const
{
    return int(std::count_if(calls.cbegin(), calls.cend(), [&](const InteractionCall &c) { return c.kind == kind; }));
}

QStringList ScriptedInteraction::texts(const QString &kind) const
{
    QStringList out;
    for (const InteractionCall &c : calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}

// Queued answers are used up in order: with mrNo, mrYes queued, the first message gets mrNo, the
// second mrYes, and the third falls through to onMessage or the default. messageOk() draws from
// the same queue.
TModalResult ScriptedInteraction::message(TMsgDlgType type, const QString &text, const QString &title)
{
    record(QStringLiteral("message"), text, title, type);
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    if (onMessage)
        return onMessage(type, text, title);
    return type == TMsgDlgType::mtConfirmation ? confirmAnswer : TModalResult::mrOk;
}

TModalResult ScriptedInteraction::messageOk(TMsgDlgType type, const QString &text, const QString &title)
{
    record(QStringLiteral("message"), text, title, type);
    if (!messageAnswers.isEmpty())
        return messageAnswers.takeFirst();
    if (onMessage)
        return onMessage(type, text, title);
    // confirmAnswer plays no part here, even for a confirmation type.
    return TModalResult::mrOk;
}

bool ScriptedInteraction::chooseMany(TDataSource *source, const QString &keyField, const QString &title,
                                     QString &keyList)
{
    record(QStringLiteral("chooseMany"), keyField, title);
    return onChooseMany ? onChooseMany(source, keyField, title, keyList) : false;
}

bool ScriptedInteraction::chooseOne(TDataSource *source, const QString &title)
{
    record(QStringLiteral("chooseOne"), QString(), title);
    return onChooseOne ? onChooseOne(source, title) : false;
}

bool ScriptedInteraction::find(TDataSet *dataSet, const QString &title)
{
    record(QStringLiteral("find"), QString(), title);
    return onFind ? onFind(dataSet, title) : false;
}

bool ScriptedInteraction::askText(const QString &title, const QString &label, QString &text)
{
    record(QStringLiteral("askText"), label, title);
    return onAskText ? onAskText(title, label, text) : false;
}

int ScriptedInteraction::chooseItem(const QString &title, const QStringList &items)
{
    // The items are stored as one text with a line break between them, so a test can check the
    // offered choices through texts("chooseItem").
    record(QStringLiteral("chooseItem"), items.join(QLatin1Char('\n')), title);
    return onChooseItem ? onChooseItem(title, items) : -1;
}

QString ScriptedInteraction::openFileName(const QString &title, const QString &filter)
{
    record(QStringLiteral("openFileName"), filter, title);
    return onOpenFileName ? onOpenFileName(title, filter) : QString();
}

QString ScriptedInteraction::saveFileName(const QString &title, const QString &filter)
{
    record(QStringLiteral("saveFileName"), filter, title);
    return onSaveFileName ? onSaveFileName(title, filter) : QString();
}

bool ScriptedInteraction::printSetup(QPrinter *printer)
{
    record(QStringLiteral("printSetup"), QString(), QString());
    return onPrintSetup ? onPrintSetup(printer) : false;
}

ScopedScriptedInteraction::ScopedScriptedInteraction()
{
    auto script = std::make_unique<ScriptedInteraction>();
    // Ownership moves into SetInteraction() on the next line, so a plain pointer is kept for
    // access. It stays valid while this script remains installed.
    script_ = script.get();
    previous_ = SetInteraction(std::move(script));
}

ScopedScriptedInteraction::~ScopedScriptedInteraction()
{
    // The script returned by this call is discarded and destroyed, so recorded calls must be read
    // before the scope ends. Nested scopes have to end in reverse order for the right object to
    // come back.
    SetInteraction(std::move(previous_));
}
