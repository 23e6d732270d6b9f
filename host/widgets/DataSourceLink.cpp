/*
 * Swaps a control's signal connections as one set when its source changes or dies.
 */
#include "host/widgets/DataSourceLink.h"

#include "host/data/TDataSource.h"

DataSourceLink::DataSourceLink(QObject *owner, std::function<void(TDataSource *)> rebind)
    : owner_(owner), rebind_(std::move(rebind)) {}

DataSourceLink::~DataSourceLink() { drop(); }

void DataSourceLink::drop() {
    for (const auto &c : connections_)
        QObject::disconnect(c);
    connections_.clear();
}

bool DataSourceLink::bind(TDataSource *source, const Connector &connect) {
    if (isBound(source))
        return false;
    drop();
    source_ = source;
    gone_ = false;
    if (source) {
        connections_ = connect(source);
        connections_ << QObject::connect(source, &QObject::destroyed, owner_, [this] {
            drop();
            // source_ is null by now, so without gone_ isBound(nullptr) would be true and the
            // setter would return before updating the control.
            gone_ = true;
            rebind_(nullptr);
        });
    }
    return true;
}
