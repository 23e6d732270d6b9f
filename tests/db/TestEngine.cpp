#include "tests/db/TestEngine.h"

#include <cstdio>

TestEngine TestEngine::fromName(const QString &name, const QString &sqliteFile)
{
    TestEngine e;
    e.name = name;
    if (name == QLatin1String("sqlite")) {
        e.url = QStringLiteral("sqlite:") + sqliteFile;
        return e;
    }
    const QString prefix = name == QLatin1String("postgresql") ? QStringLiteral("ERP_TEST_PG") : QStringLiteral("ERP_TEST_FB");
    e.url = qEnvironmentVariable((prefix + QStringLiteral("_URL")).toLatin1().constData());
    e.passwordVariable = prefix + QStringLiteral("_PASSWORD");
    if (e.url.isEmpty())
        e.skipReason = QStringLiteral("%1_URL não definida (scripts/engines/start-all.sh não subiu %2)").arg(prefix, name);
    return e;
}

DatabaseOpenOptions TestEngine::openOptions() const
{
    DatabaseOpenOptions o;
    o.createSqliteFile = true;
    if (!passwordVariable.isEmpty())
        o.password.environmentVariable = passwordVariable;
    return o;
}

int checkEngineAvailable(const TestEngine &engine)
{
    if (!engine.url.isEmpty())
        return -1;
    if (qEnvironmentVariable("CI") == QLatin1String("true")) {
        std::fprintf(stderr, "FALHA: %s; sob CI=true o servidor é obrigatório.\n", qPrintable(engine.skipReason));
        return 1;
    }
    std::printf("SKIP: %s\n", qPrintable(engine.skipReason));
    return 77;
}
