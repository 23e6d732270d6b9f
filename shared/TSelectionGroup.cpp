/*
 * Builds the controls of an all-or-list choice and keeps the screen's key list in step with them.
 * Radio changes, button clicks and F9 lead to the handlers, which enable the search, empty the
 * list or run the lookup that fills it. The selection getters and Validate read the radio state
 * and that list on demand, so no second copy of the choice exists. The settings are copied, but
 * the list, lookup source and message table they point to belong to the screen and must outlive
 * their use here.
 */
#include "shared/TSelectionGroup.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QRadioButton>

#include "host/core/CheckRoutines.h"
#include "host/core/TMessages.h"
#include "host/data/TDataSource.h"
#include "host/core/HandlerGuard.h"
#include "host/ui/Lookups.h"
#include "host/ui/StandardGlyphs.h"
#include "host/ui/TButtonFlat.h"

// F9 lies 8 past F1 and gives 112 + 8 = 120, which is VK_F9.
int VirtualKeyFromQt(int qtKey)
{
    // Letters and digits already share their codes (Qt::Key_A is 'A').
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    return qtKey;
}

namespace {

QRadioButton *radio(const QString &caption, const QString &name, QPoint pos, QWidget *parent)
{
    auto *button = new QRadioButton(caption, parent);
    button->setObjectName(name);
    button->setAccessibleName(caption);
    button->adjustSize();
    button->move(pos);
    return button;
}

} // namespace

// The box is a child of parent, and the radios and button are children of the box; this object
// holds plain pointers to them and deletes none.
TSelectionGroup::TSelectionGroup(QWidget *parent, const TSelectionGroupSettings &settings)
    : QObject(parent), settings_(settings)
{
    const QString &entity = settings_.entity;
    setObjectName(QStringLiteral("grupo") + entity);
    grb_ = new QGroupBox(settings_.caption, parent);
    grb_->setObjectName(settings_.groupBoxName.isEmpty() ? QStringLiteral("grb") + entity : settings_.groupBoxName);
    grb_->setAccessibleName(settings_.caption);
    QFont bold = grb_->font();
    bold.setBold(true);
    grb_->setFont(bold);
    // The radios inherit the box's bold font, so they are given a normal one explicitly.
    QFont normal = bold;
    normal.setBold(false);

    rbtTodos_ = radio(QStringLiteral("Todos"), QStringLiteral("rbtTodos") + entity, settings_.allPos, grb_);
    rbtLista_ = radio(QStringLiteral("Lista"), QStringLiteral("rbtLista") + entity, settings_.listPos, grb_);
    rbtTodos_->setFont(normal);
    rbtLista_->setFont(normal);
    // radio() measured the captions in the inherited bold font; the size has to be taken again
    // after the font change.
    rbtTodos_->adjustSize();
    rbtLista_->adjustSize();
    sbtPesq_ = new TButtonFlat(settings_.searchButtonName.isEmpty() ? QStringLiteral("sbtPesq") + entity
                                                                    : settings_.searchButtonName,
                               QStringLiteral("Pesquisar"), GlyphPesquisar(), grb_);
    sbtPesq_->setGeometry(settings_.searchPos.x(), settings_.searchPos.y(), 21, 21);
    QWidget::setTabOrder(rbtTodos_, rbtLista_);
    QWidget::setTabOrder(rbtLista_, sbtPesq_);

    // Start state before the handlers are bound: the start is the screen's, not a click.
    (settings_.listCheckedAtStart ? rbtLista_ : rbtTodos_)->setChecked(true);
    sbtPesq_->setEnabled(settings_.searchEnabledAtStart);

    connect(rbtTodos_, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RunHandler([this] { rbtTodosClick(rbtTodos_); });
    });
    connect(rbtLista_, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            RunHandler([this] { rbtListaClick(rbtLista_); });
    });
    sbtPesq_->OnClick = [this](QObject *sender) { sbtPesqClick(sender); };
    rbtLista_->installEventFilter(this);
}

// Without a message table the key itself is shown.
QString TSelectionGroup::text(const QString &key) const
{
    return settings_.messages ? settings_.messages->Msg(key) : key;
}

// When allEmptiesList is false the old keys stay in the list, but the getters ignore them until
// "Lista" is chosen again.
void TSelectionGroup::rbtTodosClick(QObject *)
{
    sbtPesq_->setEnabled(false);
    if (settings_.allEmptiesList && settings_.keyList)
        settings_.keyList->clear();
}

void TSelectionGroup::rbtListaClick(QObject *)
{
    sbtPesq_->setEnabled(true);
}

void TSelectionGroup::rbtListaKeyDown(QObject *, int &key, Qt::KeyboardModifiers)
{
    if (key == VK_F9)
        sbtPesqClick(sbtPesq_);
}

// The order matters: the refresh comes before the emptiness test, which would otherwise judge old
// rows. MensErro throws, so an empty lookup never reaches PesquisaLista.
void TSelectionGroup::sbtPesqClick(QObject *)
{
    if (settings_.refreshLookup)
        settings_.refreshLookup();
    // A missing source or data set counts as an empty lookup.
    TDataSet *lookup = settings_.lookupSource ? settings_.lookupSource->DataSet() : nullptr;
    if (settings_.checkEmptyLookup && (!lookup || lookup->IsEmpty()))
        MensErro(text(settings_.emptyLookupKey), true);
    // Gives PesquisaLista a string to write to when the screen supplied no key list; the result is
    // then discarded.
    QString scratch;
    QString &list = settings_.keyList ? *settings_.keyList : scratch;
    PesquisaLista(settings_.lookupSource, settings_.keyField, text(settings_.titleKey), false, list);
}

bool TSelectionGroup::AllChecked() const
{
    return rbtTodos_->isChecked();
}

QString TSelectionGroup::SelectionValue() const
{
    return AllChecked() ? QStringLiteral("T") : keyList();
}

TSelectionPair TSelectionGroup::SelectionPair() const
{
    if (AllChecked())
        return {QString(), QStringLiteral("T")};
    return {keyList(), QString()};
}

void TSelectionGroup::Validate() const
{
    if (AllChecked() || !EmptyString(keyList()))
        return;
    if (settings_.focusOnFailure == TFocusOnFailure::BeforeMessage) {
        rbtLista_->setFocus(Qt::OtherFocusReason);
        // Relies on MensErro throwing; if it returned, the message below would show a second time.
        MensErro(text(settings_.missingListKey), true);
    }
    try {
        MensErro(text(settings_.missingListKey), true);
    } catch (...) {
        // The throw comes once the message is closed, so the focus moves afterwards. Rethrowing
        // keeps the caller's validation stopped.
        rbtLista_->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

bool TSelectionGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == rbtLista_ && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        int key = VirtualKeyFromQt(keyEvent->key());
        const Qt::KeyboardModifiers shift = keyEvent->modifiers();
        // RunHandler keeps the handler's exceptions from passing through Qt's event delivery. key
        // is a local copy, so a change to it would not reach the event.
        RunHandler([&] { rbtListaKeyDown(rbtLista_, key, shift); });
    }
    // The key press is passed on even after F9, so the radio keeps its normal keyboard behaviour.
    return QObject::eventFilter(watched, event);
}

// No entry may be null. The loop has no test of its own and stops through the exception Validate
// lets out, so the order given decides which message the user sees first.
void ValidateSelectionGroups(std::initializer_list<const TSelectionGroup *> groups)
{
    for (const TSelectionGroup *group : groups)
        group->Validate();
}
