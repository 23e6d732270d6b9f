/*
 * Runs the SQL text chosen for the connection's dialect and copies its rows into records typed by
 * the data set's fields. Opening checks connection, text and parameters, then prepares, binds and
 * executes, maps each field to a result column and starts fetching. The running statement, that
 * mapping and the error builder travel together in one Pending object. It moves to pending_ once
 * the mapping has succeeded and is dropped when a fetch meets the end or an error, so a null
 * pending_ means there is nothing left to read.
 */
#include "host/query/TADOIBQuery.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDebug>
#include <algorithm>
#include <atomic>
#include <functional>

#include "host/core/EAbort.h"
#include "host/db/DatabaseConnection.h"
#include "host/db/HostConnection.h"
#include "host/query/EQueryError.h"
#include "host/query/SqlPlaceholders.h"

namespace {

bool isBlank(const QStringList &lines) {
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return false;
    return true;
}

TFieldType fieldTypeFor(const QMetaType &type) {
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return TFieldType::ftInteger;
    // UInt takes the 64-bit type because its values above 2147483647 do not fit a signed Int; a
    // UShort, at most 65535, does.
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return TFieldType::ftFloat;
    case QMetaType::Bool:
        return TFieldType::ftBoolean;
    case QMetaType::QDate:
        return TFieldType::ftDate;
    case QMetaType::QDateTime:
        return TFieldType::ftDateTime;
    default:
        return TFieldType::ftString; // text, text blobs (QByteArray, decoded as UTF-8), numerics as text
    }
}

// Converts a column value to the field's type; a value already of that type is kept as it is.
QVariant valueFor(TFieldType type, QVariant &&value) {
    int wanted = QMetaType::QString;
    switch (type) {
    case TFieldType::ftString: wanted = QMetaType::QString; break;
    case TFieldType::ftInteger: wanted = QMetaType::Int; break;
    case TFieldType::ftLargeint: wanted = QMetaType::LongLong; break;
    case TFieldType::ftFloat: wanted = QMetaType::Double; break;
    case TFieldType::ftBoolean: wanted = QMetaType::Bool; break;
    case TFieldType::ftDate: wanted = QMetaType::QDate; break;
    case TFieldType::ftDateTime: wanted = QMetaType::QDateTime; break;
    }
    if (value.metaType().id() == wanted)
        return std::move(value);
    if (type == TFieldType::ftString)
        return value.toString();
    // A value that cannot be converted, such as the text "abc" for ftInteger, ends as a null
    // variant of the wanted type; no error is raised.
    QVariant converted = value;
    converted.convert(QMetaType(wanted));
    return converted;
}

// Firebird's type code of CHAR (SQL_TEXT), as QIBASE reports it in QSqlField::typeID().
constexpr int kFirebirdChar = 452;

// Strips only the space character: a trailing tab or line break stops the loop and stays, and a
// text of spaces alone becomes empty.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
    return text;
}

} // namespace

// State that must outlive InternalOpen when rows are read in parts. The three vectors are parallel
// and indexed by field position: columnOf[2] == 5 means the third field reads result column 5,
// converted to typeOf[2] and stripped of trailing blanks if trimOf[2] is set.
struct TADOIBQuery::Pending {
    explicit Pending(const QSqlDatabase &db) : query(db) {}
    QSqlQuery query;
    std::vector<int> columnOf;
    std::vector<TFieldType> typeOf;
    std::vector<char> trimOf;
    std::function<EQueryError(const QSqlError &)> fail;
};

TADOIBQuery::TADOIBQuery(QObject *parent)
    : TDataSet(parent), connectionName_(QString::fromLatin1(kHostConnectionName)) {}

// Defined here, where Pending is complete, because the unique_ptr member needs the full type to
// delete it.
TADOIBQuery::~TADOIBQuery() = default;

QString TADOIBQuery::displayName() const {
    return objectName().isEmpty() ? QStringLiteral("TADOIBQuery") : objectName();
}

QSqlDatabase TADOIBQuery::connection() const {
    // Without a database every query fails the same way: the user is told once what to do (the
    // host's status bar keeps saying it), the query and connection names go to the log only.
    static std::atomic<bool> reported{false};
    if (!QSqlDatabase::contains(connectionName_)) {
        qWarning().noquote() << QStringLiteral("Consulta %1: a conexão com o banco de dados \"%2\" não existe.")
                                    .arg(displayName(), connectionName_);
        // The flag is shared by all queries of the process. exchange returns its previous value,
        // so the first failure gets false and throws the full message, while later ones get true
        // and throw EAbort.
        if (reported.exchange(true))
            throw EAbort();
        throw EQueryError(QStringLiteral("Nenhum banco de dados configurado: Arquivo > Configurações."), displayName());
    }
    // Passing false stops Qt from trying to open a closed connection during the lookup; it is
    // reported below instead.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.isOpen()) {
        qWarning().noquote() << QStringLiteral("Consulta %1: a conexão %2 com o banco de dados %3 não está aberta.")
                                    .arg(displayName(), connectionName_, databaseDisplayName(db));
        if (reported.exchange(true))
            throw EAbort();
        throw EQueryError(QStringLiteral("O banco de dados %1 não está aberto: confira Arquivo > Configurações.")
                              .arg(databaseDisplayName(db)),
                          displayName());
    }
    // Reaching an open connection re-arms the message, so a later loss is reported in full again.
    reported = false;
    return db;
}

// An override is returned without touching the connection, so it works with no database; otherwise
// this throws as connection() does.
TSqlDialect TADOIBQuery::Dialect() const {
    if (dialectOverride_)
        return *dialectOverride_;
    return sqlDialectOf(connection());
}

QString TADOIBQuery::DialectText() const {
    const QStringList *text = &SQL;
    switch (Dialect()) {
    case sdOracle: text = &SQL_ORACLE; break;
    case sdMSSQL: text = &SQL_MSSQL; break;
    case sdInterBase: text = &SQL_IB; break;
    case sdDefault: break;
    }
    // A dialect list that is empty or holds only blank lines falls back to SQL.
    if (isBlank(*text))
        text = &SQL;
    return text->join(u'\n');
}

// ---- parameters ---------------------------------------------------------------------------

TParam *TADOIBQuery::AddParam(const QString &name) {
    if (FindParam(name))
        throw EQueryError(
            QStringLiteral("Consulta %1: parâmetro %2 declarado duas vezes.").arg(displayName(), name),
            displayName());
    // The vector stores pointers, so the TParam address handed out stays valid when later
    // additions make the vector reallocate.
    params_.push_back(std::make_unique<TParam>(name));
    return params_.back().get();
}

TParam *TADOIBQuery::FindParam(const QString &name) const {
    for (const auto &p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam *TADOIBQuery::ParamByName(const QString &name) const {
    if (TParam *p = FindParam(name))
        return p;
    throw EQueryError(QStringLiteral("Consulta %1: parâmetro %2 não encontrado.").arg(displayName(), name),
                      displayName());
}

void TADOIBQuery::checkParameters(const QStringList &placeholders) const {
    for (const QString &name : placeholders)
        if (!FindParam(name))
            throw EQueryError(QStringLiteral("Consulta %1: o parâmetro %2 do texto SQL não foi declarado.")
                                  .arg(displayName(), name),
                              displayName());
    // A declared parameter that no text uses is a misspelling: it would never reach the server.
    QStringList used;
    for (const QStringList *text : {&SQL, &SQL_ORACLE, &SQL_MSSQL, &SQL_IB})
        used << sqlPlaceholders(text->join(u'\n'));
    for (const auto &p : params_) {
        const bool found = std::any_of(used.cbegin(), used.cend(), [&](const QString &u) {
            return u.compare(p->Name(), Qt::CaseInsensitive) == 0;
        });
        if (!found)
            throw EQueryError(QStringLiteral("Consulta %1: o parâmetro %2 não aparece em nenhum texto SQL.")
                                  .arg(displayName(), p->Name()),
                              displayName());
    }
}

// ---- fields -------------------------------------------------------------------------------

TADOIBStringField *TADOIBQuery::AddStringField(const QString &fieldName, int size) {
    if (fieldsFromResult_) {
        // Declaring a field replaces the fields a previous open created from its result.
        ClearFields();
        fieldsFromResult_ = false;
    }
    return static_cast<TADOIBStringField *>(adoptField(std::make_unique<TADOIBStringField>(this, fieldName, size)));
}

// ---- open ---------------------------------------------------------------------------------

void TADOIBQuery::InternalOpen(std::vector<Record> &records) {
    QSqlDatabase db = connection();
    const QString text = DialectText();
    if (text.trimmed().isEmpty())
        throw EQueryError(QStringLiteral("Consulta %1 sem texto SQL.").arg(displayName()), displayName());
    const QSqlDriver::DbmsType dbms = db.driver() ? db.driver()->dbmsType() : QSqlDriver::UnknownDbms;
    const bool postgres = dbms == QSqlDriver::PostgreSQL;
    const QStringList placeholders = sqlPlaceholders(text, postgres);
    checkParameters(placeholders);

    // Releases a statement left over from an earlier open before a new one starts on the
    // connection.
    pending_.reset();
    auto pending = std::make_unique<Pending>(db);
    // Both names are captured by value because this function is also called from later fetches,
    // after InternalOpen and its locals are gone.
    pending->fail = [dbName = databaseDisplayName(db), name = displayName()](const QSqlError &error) {
        const QString driverMessage = error.text().trimmed();
        return EQueryError(QStringLiteral("Erro do banco de dados %1 na consulta %2: %3").arg(dbName, name, driverMessage),
                           name, driverMessage);
    };
    const auto &fail = pending->fail;

    QSqlQuery &query = pending->query;
    // Must be set before the statement runs. Rows are read once, in order, through next(), so the
    // driver need not cache them for moving back.
    query.setForwardOnly(true);
    if (!query.prepare(text))
        throw fail(query.lastError());
    // FindParam cannot return null here, because checkParameters has already refused placeholders
    // without a parameter. If the text holds both ":id" and ":ID", each is bound separately with
    // the value of the same parameter.
    for (const QString &name : placeholders)
        query.bindValue(QLatin1Char(':') + name, FindParam(name)->boundValue());
    if (!query.exec())
        throw fail(query.lastError());

    const QSqlRecord columns = query.record();
    // Fields made from an earlier result are rebuilt, since the text may now return other columns;
    // declared fields are kept and must be found in the result below.
    if (fieldsFromResult_ || FieldCount() == 0) {
        ClearFields();
        for (int c = 0; c < columns.count(); ++c) {
            const QSqlField column = columns.field(c);
            // Qt reports a negative length when it is unknown; that becomes size 0.
            AddField(column.name(), fieldTypeFor(column.metaType()), std::max<int>(column.length(), 0));
        }
        fieldsFromResult_ = true;
    }

    // Declared fields are matched to result columns case-insensitively: PostgreSQL folds
    // unquoted names to lower case, Firebird to upper case.
    const int width = FieldCount();
    std::vector<int> &columnOf = pending->columnOf;
    std::vector<TFieldType> &typeOf = pending->typeOf;
    columnOf.resize(size_t(width));
    typeOf.resize(size_t(width));
    // QIBASE pads CHAR values of a UTF8 database to their byte length (CHAR(6) comes back with 24
    // characters); trailing blanks of CHAR never count in Firebird, so they are dropped.
    std::vector<char> &trimOf = pending->trimOf;
    trimOf.assign(size_t(width), 0);
    for (int f = 0; f < width; ++f) {
        const TField *field = Fields()[f];
        int column = -1;
        // The search ends at the first column whose name matches.
        for (int c = 0; c < columns.count() && column < 0; ++c)
            if (columns.fieldName(c).compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                column = c;
        if (column < 0)
            throw EQueryError(QStringLiteral("Consulta %1: o campo %2 não está no resultado.")
                                  .arg(displayName(), field->FieldName()),
                              displayName());
        // Result columns that no field names are simply never read.
        columnOf[f] = column;
        typeOf[f] = field->DataType();
        trimOf[f] = dbms == QSqlDriver::Interbase && typeOf[f] == TFieldType::ftString &&
                    columns.field(column).typeID() == kFirebirdChar;
    }

    // size() is -1 when the driver cannot tell the row count, and then nothing is reserved. With
    // 500 rows and a limit of 100, room for 100 is reserved.
    if (query.size() > 0)
        records.reserve(size_t(fetchLimit_ > 0 ? std::min(query.size(), fetchLimit_) : query.size()));
    // Handed over only after the last mapping check: an exception before this point destroys the
    // local object with its statement and leaves pending_ null.
    pending_ = std::move(pending);
    fetchRows(records, fetchLimit_);
}

void TADOIBQuery::fetchRows(std::vector<Record> &records, int limit) {
    if (!pending_)
        return;
    Pending &p = *pending_;
    const int width = int(p.columnOf.size());
    int read = 0;
    bool more = true;
    // The limit is tested before next(), so no row is consumed and then lost. With limit 2 and
    // three rows, two are read, the third test fails on read < limit, more stays true and pending_
    // is kept. With exactly two rows the outcome is the same, and the end is found by the next
    // call.
    while ((limit <= 0 || read < limit) && (more = p.query.next())) {
        Record record(width);
        for (int f = 0; f < width; ++f)
            if (!p.query.isNull(p.columnOf[f])) {
                record[f] = valueFor(p.typeOf[f], p.query.value(p.columnOf[f]));
                if (p.trimOf[f])
                    record[f] = withoutTrailingBlanks(record[f].toString());
            }
        records.push_back(std::move(record));
        ++read;
    }
    if (more)
        return;
    // Some errors only show while fetching (Firebird reports string truncation on the first row).
    const std::unique_ptr<Pending> done = std::move(pending_);
    // next() returns false both at the end of the rows and on an error, so lastError() tells them
    // apart. pending_ is already null here, and done frees the statement on return as well as on a
    // throw.
    if (done->query.lastError().isValid())
        throw done->fail(done->query.lastError());
}

bool TADOIBQuery::FetchMore(int rows) {
    if (!pending_ || !Active())
        return false;
    std::vector<Record> records;
    // If this throws, the rows read by this call are discarded with the local vector and the data
    // set keeps those it had.
    fetchRows(records, rows);
    appendRecords(std::move(records));
    return pending_ != nullptr;
}

// Closing part-way drops the unread rows and ends the statement on the connection.
void TADOIBQuery::InternalClose() {
    pending_.reset();
}
