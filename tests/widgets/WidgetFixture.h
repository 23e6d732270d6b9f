#pragma once
// A small supplier-like data set for the widget tests: a registration number shown through a
// get-text handler that reads the record's type (as the screens do), and two names.
#include <QStringList>

#include "host/data/TDataSource.h"
#include "host/data/TMemoryDataSet.h"

struct SupplierRows {
    TMemoryDataSet ds;
    TDataSource source;
    QStringList log; // data-set events, in order

    explicit SupplierRows(int rows = 4) {
        ds.setObjectName("cdsTeste");
        ds.AddField("TIPO", TFieldType::ftString, 1)->setVisible(false);
        TField *number = ds.AddField("NUMERO", TFieldType::ftString, 14);
        number->setDisplayLabel("Inscrição");
        ds.AddField("NOME", TFieldType::ftString, 30)->setDisplayLabel("Nome");
        ds.AddField("CIDADE", TFieldType::ftString, 20)->setDisplayLabel("Cidade");
        number->OnGetText = [](TField *sender, QString &text, bool displayText) {
            // Shown with its type in front; edited bare.
            if (displayText && !text.isEmpty())
                text = sender->DataSet()->FieldByName("TIPO")->AsString() + ":" + text;
        };
        std::vector<TDataSet::Record> records;
        for (int i = 0; i < rows; ++i)
            records.push_back({i % 2 ? "J" : "F", QString::number(1000 + i), QStringLiteral("Nome %1").arg(i),
                               QStringLiteral("Cidade %1").arg(i)});
        ds.SetRecords(records);
        auto rec = [this](const char *name) { return [this, name](TDataSet *) { log << name; }; };
        ds.AfterScroll = rec("AfterScroll");
        ds.BeforeEdit = rec("BeforeEdit");
        ds.BeforePost = rec("BeforePost");
        ds.AfterPost = rec("AfterPost");
        ds.AfterCancel = rec("AfterCancel");
        ds.AfterInsert = rec("AfterInsert");
        ds.AfterDelete = rec("AfterDelete");
        source.setDataSet(&ds);
        ds.Open();
        log.clear();
    }
    QString column(const char *field) const {
        QStringList out;
        const int idx = ds.FieldByName(field)->Index();
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.valueAt(r, idx).toString();
        return out.join(',');
    }
};
