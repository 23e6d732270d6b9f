/*
 * Builds a data set and a grid from column lists that should be the same, since the grid finds its
 * fields by name.
 */
#include "shared/ReadOnlyGrid.h"

#include "host/data/TClientDataSet.h"
#include "host/widgets/TDBGrid.h"

TClientDataSet *ReadOnlyDataSet(const QString &name, std::initializer_list<TReadOnlyColumn> columns, QObject *owner)
{
    auto *set = new TClientDataSet(owner);
    set->setObjectName(name);
    for (const TReadOnlyColumn &c : columns) {
        // Unlabelled fields are still created, just hidden, so the field order keeps matching the
        // packet.
        TField *field = set->AddField(QString::fromLatin1(c.name), TFieldType::ftString, c.size);
        if (c.label)
            field->setDisplayLabel(QString::fromUtf8(c.label));
        field->setVisible(c.label != nullptr);
        field->setReadOnly(true);
    }
    return set;
}

TDBGrid *ReadOnlyGrid(QWidget *parent, const QString &name, const QString &accessibleName, TDataSource *source,
                      std::initializer_list<TReadOnlyColumn> columns, TDBGridOptions options)
{
    auto *g = new TDBGrid(parent);
    g->setObjectName(name);
    g->setAccessibleName(accessibleName);
    g->setOptions(options);
    g->setReadOnly(true);
    g->setDataSource(source);
    // Follows the list order and skips unlabelled entries, so grid column positions can differ
    // from field positions. The grid does not take ownership of source.
    for (const TReadOnlyColumn &c : columns)
        if (c.label)
            g->Columns()->Add(QString::fromLatin1(c.name))->setWidth(c.width);
    return g;
}
