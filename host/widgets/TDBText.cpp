#include "host/widgets/TDBText.h"

#include "host/data/TDataSource.h"

TDBText::TDBText(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("dbtText"));
    setTextFormat(Qt::PlainText);
}

void TDBText::setDataSource(TDataSource *source) {
    if (source_ == source)
        return;
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (source) {
        auto update = [this] { refresh(); };
        connections_ << connect(source, &TDataSource::dataSetReplaced, this, update)
                     << connect(source, &TDataSource::dataSetChanged, this, update)
                     << connect(source, &TDataSource::scrolled, this, update)
                     << connect(source, &TDataSource::stateChanged, this, update)
                     << connect(source, &TDataSource::layoutChanged, this, update)
                     << connect(source, &TDataSource::recordChanged, this,
                                [this](int row, TField *field) {
                                    const TDataSet *ds = source_ ? source_->DataSet() : nullptr;
                                    if (ds && row == ds->currentRow() && (!field || field == Field()))
                                        refresh();
                                })
                     << connect(source, &QObject::destroyed, this, [this] { setDataSource(nullptr); });
    }
    refresh();
}

void TDBText::setDataField(const QString &fieldName) {
    dataField_ = fieldName;
    refresh();
}

TField *TDBText::Field() const {
    if (!source_ || !source_->Enabled() || !source_->DataSet() || dataField_.isEmpty())
        return nullptr;
    return source_->DataSet()->FindField(dataField_);
}

void TDBText::setAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    refresh();
}

void TDBText::refresh() {
    const TField *field = Field();
    const TDataSet *ds = field ? field->DataSet() : nullptr;
    const QString shown = ds && ds->Active() && !ds->IsEmpty() ? field->DisplayText() : QString();
    if (shown != text())
        setText(shown);
    setAccessibleName(shown);
    if (field)
        setAccessibleDescription(field->DisplayLabel());
    if (autoSize_)
        adjustSize();
}
