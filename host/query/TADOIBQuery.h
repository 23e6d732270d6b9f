#pragma once
// Read-only query over the relational database, on Qt SQL. It carries its statement once per
// dialect and runs the text of the connection's dialect, or SQL when that text is empty. Opening
// copies every row into the data set (client-side cursor), so the connection is free again at once,
// unless a fetch limit asks for the rows in parts (setFetchLimit, FetchMore).
//
// The query is itself the data set that data sources bind to: Query() returns this. Its events,
// fields and cursor are those of TDataSet; inserting, editing and deleting are refused after the
// Before* event has run (CanModify is false).
//
// Parameters are of data type string. Names are matched case-insensitively and bound under the
// placeholder's own spelling. On open, a placeholder of the text being run without a declared
// parameter, or a declared parameter that appears in none of the four texts, is reported as an
// EQueryError (Qt would otherwise leave a misspelt placeholder NULL without a word). A parameter
// that only some of the texts use is fine: one set of values serves every dialect.
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "host/data/TDataSet.h"
#include "host/db/SqlDialect.h"
#include "host/query/TADOIBStringField.h"
#include "host/query/TParam.h"

class QSqlDatabase;

class TADOIBQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TADOIBQuery(QObject *parent = nullptr);
    ~TADOIBQuery() override;

    // Statement per dialect; the text run is the lines joined with newlines. Changes take effect
    // at the next open.
    QStringList SQL, SQL_ORACLE, SQL_MSSQL, SQL_IB;

    // The data set that data sources bind to.
    TDataSet *Query() { return this; }

    // Connection: a connection name of QSqlDatabase's registry; by default the host's "dtbGeral".
    QString ConnectionName() const { return connectionName_; }
    void setConnectionName(const QString &name) { connectionName_ = name; }

    // Dialect: from the connection's driver unless overridden (tests, or a driver this system
    // cannot tell apart, such as QODBC to something other than SQL Server).
    void setDialectOverride(std::optional<TSqlDialect> dialect) { dialectOverride_ = dialect; }
    TSqlDialect Dialect() const;
    // The text opening runs under the current dialect.
    QString DialectText() const;

    // Parameters.
    TParam *AddParam(const QString &name); // throws EQueryError when declared twice
    const std::vector<std::unique_ptr<TParam>> &ParamData() const { return params_; }
    int ParamCount() const { return int(params_.size()); }
    TParam *FindParam(const QString &name) const;   // nullptr when absent
    TParam *ParamByName(const QString &name) const; // throws EQueryError naming the parameter and the query

    // Persistent field, declared before opening. When none is declared, opening creates one field
    // per result column (and replaces them at every open).
    TADOIBStringField *AddStringField(const QString &fieldName, int size = 0);

    // Reading in parts: with a limit, opening reads at most that many rows and keeps the statement
    // open; FetchMore reads on. 0 (the default) reads every row on opening. While rows remain, the
    // connection has a statement in progress (on PostgreSQL another statement there would end it,
    // and FetchMore then reports the loss as an error).
    void setFetchLimit(int rows) { fetchLimit_ = std::max(0, rows); }
    // Reads up to rows more records (every remaining one when rows <= 0) and appends them; returns
    // whether rows remain. Throws EQueryError as opening does.
    bool FetchMore(int rows = 0);
    bool FetchPending() const { return pending_ != nullptr; }

    bool CanModify() const override { return false; }
    // Refresh re-runs the statement with the current parameters.
    bool CanRefresh() const override { return true; }

protected:
    void InternalOpen(std::vector<Record> &records) override;
    void InternalClose() override;

private:
    struct Pending; // the statement being read and how its columns map to the fields
    // Reads up to limit rows (every one when limit <= 0) into records; drops pending_ at the end.
    void fetchRows(std::vector<Record> &records, int limit);

    QSqlDatabase connection() const;
    QString displayName() const;
    void checkParameters(const QStringList &placeholders) const;

    QString connectionName_;
    std::optional<TSqlDialect> dialectOverride_;
    std::vector<std::unique_ptr<TParam>> params_;
    bool fieldsFromResult_ = false; // the current fields were created from the last result
    int fetchLimit_ = 0;
    std::unique_ptr<Pending> pending_;
};
