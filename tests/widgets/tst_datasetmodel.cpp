// The table model over a data source: Qt's model checks through every kind of change, cell
// texts through get-text handlers per row without scrolling, and writing through fields.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "host/data/EDatabaseError.h"
#include "host/widgets/TDBGridColumns.h"
#include "host/widgets/TDataSetModel.h"
#include "WidgetFixture.h"

namespace {

QString rowsOf(const QAbstractItemModel &m, int role = Qt::DisplayRole) {
    QStringList rows;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.index(r, c).data(role).toString();
        rows << cells.join('|');
    }
    return rows.join(';');
}

struct ModelFixture : SupplierRows {
    TDBGridColumns columns;
    TDataSetModel model{&columns};
    ModelFixture() : SupplierRows(3) {
        columns.setDataSource(&source);
        model.setDataSource(&source);
    }
};

} // namespace

class TestDataSetModel : public QObject {
    Q_OBJECT
private slots:
    void passesModelTesterThroughEveryChange() {
        ModelFixture f;
        QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Given default columns (the visible fields), when records are inserted, appended,
        // edited, cancelled, deleted, replaced, closed and the data source rebound...
        QCOMPARE(f.model.columnCount(), 3);
        f.ds.setRecNo(2);
        f.ds.Insert();
        f.ds.FieldByName("NUMERO")->setAsString("77");
        f.ds.Post();
        f.ds.Append();
        f.ds.Cancel();
        f.ds.First();
        f.ds.Edit();
        f.ds.FieldByName("NOME")->setAsString("Outro");
        f.ds.Cancel();
        f.ds.setRecNo(1);
        f.ds.Delete();
        f.ds.Last();
        f.ds.Delete();
        f.ds.SetRecords({{"F", "1", "Um", "A"}});
        f.ds.FieldByName("CIDADE")->setVisible(false);
        SupplierRows other(5);
        f.source.setDataSet(&other.ds);
        QCOMPARE(f.model.rowCount(), 5);
        f.source.setEnabled(false);
        QCOMPARE(f.model.rowCount(), 0);
        f.source.setEnabled(true);
        other.ds.Close();
        // ...then the tester found nothing wrong and the model is empty with the data set closed.
        QCOMPARE(f.model.rowCount(), 0);
    }

    void insertAndDeleteAreRowChangesNotResets() {
        ModelFixture f;
        QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&f.model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
        f.ds.setRecNo(2);
        f.ds.Insert();
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        f.ds.FieldByName("NOME")->setAsString("Novo");
        QVERIFY(changed.count() >= 1);
        QCOMPARE(f.model.index(1, 1).data().toString(), QString("Novo"));
        f.ds.Cancel();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rowsOf(f.model), QString("F:1000|Nome 0|Cidade 0;J:1001|Nome 1|Cidade 1;F:1002|Nome 2|Cidade 2"));
    }

    void cellsRunTheGetTextHandlerForTheirOwnRecordWithoutScrolling() {
        ModelFixture f;
        f.ds.setRecNo(3);
        f.log.clear();
        // Display text goes through the handler with each row's own TIPO; edit text is bare.
        QCOMPARE(rowsOf(f.model), QString("F:1000|Nome 0|Cidade 0;J:1001|Nome 1|Cidade 1;F:1002|Nome 2|Cidade 2"));
        QCOMPARE(rowsOf(f.model, Qt::EditRole), QString("1000|Nome 0|Cidade 0;1001|Nome 1|Cidade 1;1002|Nome 2|Cidade 2"));
        QVERIFY(f.log.isEmpty());
        QCOMPARE(f.ds.RecNo(), 3);
        QCOMPARE(f.ds.FieldByName("TIPO")->AsString(), QString("F"));
    }

    void titlesComeFromColumnsOrFieldLabels() {
        ModelFixture f;
        QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), QString("Inscrição"));
        f.columns.Add("NOME")->setTitleCaption("Razão");
        f.columns.Add("TIPO");
        QCOMPARE(f.model.columnCount(), 2);
        QCOMPARE(f.model.headerData(0, Qt::Horizontal).toString(), QString("Razão"));
        QCOMPARE(f.model.headerData(1, Qt::Horizontal).toString(), QString("TIPO"));
        // The row indicator marks the current record with the data set's state.
        f.ds.setRecNo(2);
        f.ds.Edit();
        QCOMPARE(f.model.headerData(1, Qt::Vertical).toString(), QString("I"));
        QCOMPARE(f.model.headerData(0, Qt::Vertical).toString(), QString());
    }

    void setDataWritesThroughTheFieldStartingEdit() {
        ModelFixture f;
        QVERIFY(f.model.setData(f.model.index(2, 1), "Trocado"));
        QCOMPARE(f.ds.State(), TDataSetState::dsEdit);
        QCOMPARE(f.ds.RecNo(), 3);
        QCOMPARE(f.ds.FieldByName("NOME")->AsString(), QString("Trocado"));
        QVERIFY(f.log.contains("BeforeEdit"));

        // Read-only fields and columns are not editable; a refused value leaves the old one.
        f.ds.FieldByName("CIDADE")->setReadOnly(true);
        QVERIFY(!(f.model.flags(f.model.index(2, 2)) & Qt::ItemIsEditable));
        QVERIFY(!f.model.setData(f.model.index(2, 2), "X"));
        f.ds.FieldByName("NOME")->OnValidate = [](TField *) { throw EDatabaseError("Nome recusado."); };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.model.setData(f.model.index(2, 1), "Outro"));
        QCOMPARE(f.ds.FieldByName("NOME")->AsString(), QString("Trocado"));
    }
};

QTEST_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
