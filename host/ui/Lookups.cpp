/*
 * Checks the data set, then hands the choice to Interaction() and returns whether something was
 * chosen or found. The two lookups taking a data source throw when no open data set stands behind
 * it, whereas Procura just returns false.
 */
#include "host/ui/Lookups.h"

#include <stdexcept>

#include "host/data/TDataSource.h"
#include "host/core/ModalInteraction.h"

namespace {

TDataSet *openDataSetOf(TDataSource *source)
{
    TDataSet *dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !dataSet->Active())
        throw std::runtime_error("A pesquisa não tem um conjunto de dados aberto.");
    return dataSet;
}

// Shows a hidden field for the time the lookup runs.
class ShownWhileAlive {
public:
    // Keeps the field only if it was hidden and is to be shown, so the destructor hides nothing
    // that was visible before.
    ShownWhileAlive(TField *field, bool show) : field_(show && field && !field->Visible() ? field : nullptr)
    {
        if (field_)
            field_->setVisible(true);
    }
    ~ShownWhileAlive()
    {
        if (field_)
            field_->setVisible(false);
    }
    // A copy would hide the field a second time, possibly too early.
    ShownWhileAlive(const ShownWhileAlive &) = delete;
    ShownWhileAlive &operator=(const ShownWhileAlive &) = delete;

private:
    TField *field_;
};

} // namespace

bool PesquisaLista(TDataSource *source, const QString &keyField, const QString &title, bool showKeyColumn,
                   QString &keyList)
{
    TDataSet *dataSet = openDataSetOf(source);
    TField *key = dataSet->FindField(keyField);
    if (!key)
        throw std::runtime_error(
            QStringLiteral("A pesquisa não tem o campo chave %1.").arg(keyField).toUtf8().toStdString());
    // Must stay in scope across chooseMany; the field is hidden again on OK, on Cancel and on an
    // exception.
    ShownWhileAlive shown(key, showKeyColumn);
    // The choice works on a copy, so keyList changes only on success.
    QString result = keyList;
    if (!Interaction().chooseMany(source, keyField, title, result))
        return false;
    keyList = result;
    return true;
}

bool Pesquisar_Plus(TDataSource *source, const QString &text, bool autoChooseSingleRow, bool showEmptyMessage)
{
    // "Clientes|Nenhum cliente" gives the title "Clientes" and the empty message "Nenhum cliente";
    // without a bar the whole text is the title.
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    const QString title = bar < 0 ? text : text.left(bar);
    const QString emptyMessage = bar < 0 ? QString() : text.mid(bar + 1);
    TDataSet *dataSet = openDataSetOf(source);
    if (dataSet->IsEmpty()) {
        if (showEmptyMessage)
            Interaction().message(TMsgDlgType::mtInformation,
                                  emptyMessage.isEmpty() ? QStringLiteral("Não há registros.") : emptyMessage, title);
        return false;
    }
    // A single row is made current without asking.
    if (autoChooseSingleRow && dataSet->RecordCount() == 1) {
        dataSet->First();
        return true;
    }
    return Interaction().chooseOne(source, title);
}

bool Procura(TDataSet *dataSet)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return false;
    return Interaction().find(dataSet, QStringLiteral("Procurar"));
}
