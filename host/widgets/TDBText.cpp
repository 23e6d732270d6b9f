/*
 * Shows one field of the current record as label text. Binding a source, naming a field, switching
 * auto size and each connected data source signal all end in refresh(), which looks the field up
 * again through Field() and so keeps no field pointer between calls. The data source must be
 * enabled and have a data set before any text appears.
 */
#include "host/widgets/TDBText.h"

#include "host/data/TDataSource.h"

TDBText::TDBText(QWidget *parent)
    : QLabel(parent), link_(this, [this](TDataSource *source) { setDataSource(source); }) {
    setObjectName(QStringLiteral("dbtText"));
    setTextFormat(Qt::PlainText);
}

void TDBText::setDataSource(TDataSource *source) {
    const bool rebound = link_.bind(source, [this](TDataSource *s) {
        auto update = [this] { refresh(); };
        return QList<QMetaObject::Connection>{
            connect(s, &TDataSource::dataSetReplaced, this, update),
            connect(s, &TDataSource::dataSetChanged, this, update),
            connect(s, &TDataSource::scrolled, this, update),
            connect(s, &TDataSource::stateChanged, this, update),
            connect(s, &TDataSource::layoutChanged, this, update),
            connect(s, &TDataSource::recordChanged, this, [this](int row, TField *field) {
                // A null field counts as a change to the whole record, so it refreshes as a change
                // to the label's own field does. Changes in other rows are ignored.
                const TDataSet *ds = DataSource() ? DataSource()->DataSet() : nullptr;
                if (ds && row == ds->currentRow() && (!field || field == Field()))
                    refresh();
            })};
    });
    if (rebound)
        refresh();
}

void TDBText::setDataField(const QString &fieldName) {
    dataField_ = fieldName;
    refresh();
}

TField *TDBText::Field() const {
    TDataSource *source = DataSource();
    if (!source || !source->Enabled() || !source->DataSet() || dataField_.isEmpty())
        return nullptr;
    return source->DataSet()->FindField(dataField_);
}

void TDBText::setAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    refresh();
}

void TDBText::refresh() {
    const TField *field = Field();
    const TDataSet *ds = field ? field->DataSet() : nullptr;
    // A closed or empty data set gives empty text, so the last record's value does not stay on
    // screen.
    const QString shown = ds && ds->Active() && !ds->IsEmpty() ? field->DisplayText() : QString();
    if (shown != text())
        setText(shown);
    // The shown text is the label's accessible name unless the screen gave it one of its own.
    if (accessibleName().isEmpty() || accessibleName() == shownName_) {
        setAccessibleName(shown);
        shownName_ = shown;
    }
    setAccessibleDescription(shown);
    if (autoSize_)
        adjustSize();
}
