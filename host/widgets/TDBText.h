#pragma once
// Data-bound label: the DisplayText of one field of the data source's current record,
// kept up to date as the record moves or the field changes. With AutoSize the label takes
// the width of its text.
#include <QLabel>

#include "host/widgets/DataSourceLink.h"

class TDataSource;
class TField;

class TDBText : public QLabel {
    Q_OBJECT
public:
    explicit TDBText(QWidget *parent = nullptr);

    TDataSource *DataSource() const { return link_.source(); }
    void setDataSource(TDataSource *source);
    QString DataField() const { return dataField_; }
    void setDataField(const QString &fieldName);
    TField *Field() const; // nullptr when unbound, inactive or absent
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize);

private:
    void refresh();

    DataSourceLink link_;
    QString dataField_;
    bool autoSize_ = false;
    QString shownName_; // the accessible name refresh() set last
};
