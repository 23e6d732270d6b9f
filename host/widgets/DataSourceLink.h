#pragma once
// A control's binding to a data source: the connections it makes to the source's signals,
// dropped when the control is rebound. When the bound source is destroyed the control is
// rebound to nothing through its own setter, so it can show that.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class TDataSource;

class DataSourceLink {
public:
    using Connector = std::function<QList<QMetaObject::Connection>(TDataSource *source)>;

    // rebind is the owner's setDataSource.
    DataSourceLink(QObject *owner, std::function<void(TDataSource *)> rebind);
    ~DataSourceLink();
    DataSourceLink(const DataSourceLink &) = delete;
    DataSourceLink &operator=(const DataSourceLink &) = delete;

    TDataSource *source() const { return source_; }
    // Whether source is what the control shows now (a destroyed source is not).
    bool isBound(TDataSource *source) const { return source_ == source && !gone_; }
    // False when source is bound already; otherwise drops the old connections and keeps the
    // ones connect makes to source (none when source is null).
    bool bind(TDataSource *source, const Connector &connect);

private:
    void drop();

    QObject *owner_;
    std::function<void(TDataSource *)> rebind_;
    QPointer<TDataSource> source_;
    QList<QMetaObject::Connection> connections_;
    bool gone_ = false;
};
