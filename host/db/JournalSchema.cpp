#include "host/db/JournalSchema.h"

namespace {

// Firebird: the suppliers of a DSFORNECEDORES text, in their order. The BLOB is read in chunks
// into a VARCHAR (a SUBSTRING per supplier would seek the BLOB from its start each time).
const char *kFirebirdListProcedure =
    "CREATE OR ALTER PROCEDURE P_FORNECEDORESLOTE (LISTA BLOB SUB_TYPE TEXT CHARACTER SET UTF8) "
    "RETURNS (CDFORNECED VARCHAR(21) CHARACTER SET UTF8) AS "
    "DECLARE TOTAL INTEGER; DECLARE LIDO INTEGER = 0; DECLARE BUF VARCHAR(4000) CHARACTER SET UTF8 = ''; "
    "DECLARE P INTEGER = 1; DECLARE N INTEGER; "
    "BEGIN "
    "  TOTAL = CHAR_LENGTH(LISTA); "
    "  WHILE (LIDO < TOTAL OR P <= CHAR_LENGTH(BUF)) DO "
    "  BEGIN "
    "    IF (CHAR_LENGTH(BUF) - P + 1 < 23 AND LIDO < TOTAL) THEN "
    "    BEGIN "
    "      BUF = SUBSTRING(BUF FROM P) || SUBSTRING(LISTA FROM LIDO + 1 FOR 3000); "
    "      LIDO = LIDO + 3000; "
    "      P = 1; "
    "    END "
    "    N = CAST(SUBSTRING(BUF FROM P FOR 2) AS INTEGER); "
    "    CDFORNECED = SUBSTRING(BUF FROM P + 2 FOR N); "
    "    P = P + 2 + N; "
    "    SUSPEND; "
    "  END "
    "END";

} // namespace

QStringList journalDdl(DatabaseEngine e)
{
    const QString bigText = e == DatabaseEngine::Firebird ? QStringLiteral("BLOB SUB_TYPE TEXT") : QStringLiteral("TEXT");
    QStringList ddl;
    // DTLOTE: UTC as "yyyy-MM-ddTHH:mm:ss.zzzZ", the same text on every engine and ordered as time.
    // NRLOTEDESFEITO is unique: a batch is undone at most once, also by two servers at the same time.
    ddl << QStringLiteral("CREATE TABLE LOTEFORNCMPEXTRA (NRLOTE BIGINT NOT NULL, DTLOTE VARCHAR(24) NOT NULL, "
                          "NMUSUARIO VARCHAR(60) NOT NULL, IDUSUVERIFICADO VARCHAR(1) NOT NULL, "
                          "NMMETODO VARCHAR(30) NOT NULL, DSARGUMENTOS %1, QTINCLUIDOS BIGINT NOT NULL, "
                          "QTEXCLUIDOS BIGINT NOT NULL, QTIGNORADOS BIGINT NOT NULL, NRLOTEDESFEITO BIGINT, "
                          "CONSTRAINT PK_LOTEFORNCMPEXTRA PRIMARY KEY (NRLOTE), "
                          "CONSTRAINT UQ_LOTEFORNCMPEXTRA_DESFEITO UNIQUE (NRLOTEDESFEITO))")
               .arg(bigText)
        << QStringLiteral("CREATE INDEX IX_LOTEFORNCMPEXTRA_DTLOTE ON LOTEFORNCMPEXTRA (DTLOTE)");
    // The key starts with the batch and the municipality: a batch's rows in key order, and the
    // history's municipality filter, are a range of it. QTPARES comes before the list, so reading
    // the counts does not read the lists (SQLite keeps a long list in overflow pages).
    QString list;
    switch (e) {
    case DatabaseEngine::SQLite:
        list = QStringLiteral("TEXT");
        break;
    case DatabaseEngine::PostgreSQL:
        list = QStringLiteral("VARCHAR(21)[]");
        break;
    case DatabaseEngine::Firebird:
        list = QStringLiteral("BLOB SUB_TYPE TEXT CHARACTER SET UTF8");
        break;
    }
    ddl << QStringLiteral("CREATE TABLE LOTEFORNCMPEXTRAMUN (NRLOTE BIGINT NOT NULL, CDPAIS VARCHAR(4) NOT NULL, "
                          "SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL, "
                          "IDOPERACAO VARCHAR(1) NOT NULL, QTPARES INTEGER NOT NULL, DSFORNECEDORES %1 NOT NULL, "
                          "CONSTRAINT PK_LOTEFORNCMPEXTRAMUN PRIMARY KEY (NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, "
                          "IDOPERACAO))")
               .arg(list);
    if (e != DatabaseEngine::SQLite)
        ddl << QStringLiteral("CREATE SEQUENCE SQ_LOTEFORNCMPEXTRA");
    if (e == DatabaseEngine::Firebird)
        ddl << QString::fromLatin1(kFirebirdListProcedure);
    return ddl;
}
