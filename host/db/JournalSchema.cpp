#include "host/db/JournalSchema.h"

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
    // SQLite keeps the pairs in their key's own tree (no separate rowid table): one insert per pair.
    ddl << QStringLiteral("CREATE TABLE LOTEFORNCMPEXTRAPAR (NRLOTE BIGINT NOT NULL, CDPAIS VARCHAR(4) NOT NULL, "
                          "SGESTADO VARCHAR(2) NOT NULL, CDMUNICIPIO VARCHAR(4) NOT NULL, "
                          "CDFORNECED VARCHAR(21) NOT NULL, IDOPERACAO VARCHAR(1) NOT NULL, "
                          "CONSTRAINT PK_LOTEFORNCMPEXTRAPAR PRIMARY KEY (NRLOTE, CDPAIS, SGESTADO, CDMUNICIPIO, "
                          "CDFORNECED))%1")
               .arg(e == DatabaseEngine::SQLite ? QStringLiteral(" WITHOUT ROWID") : QString());
    if (e != DatabaseEngine::SQLite)
        ddl << QStringLiteral("CREATE SEQUENCE SQ_LOTEFORNCMPEXTRA");
    return ddl;
}
