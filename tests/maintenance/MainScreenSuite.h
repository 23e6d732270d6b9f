#pragma once
// The main screen CMP08100 end to end on one database engine: the module's entry against a real
// erp-appserver, the client's host connection and the server on the same database, the screen
// driven through keys, clicks and focus, messages and lookups answered by the scripted interaction
// seam, remote calls counted in the server's request log. The cases here run on every engine;
// a derived suite adds its own.
#include <QApplication>
#include <QObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "MainScreenFixture.h"
#include "tests/db/TestEngine.h"

class QMainWindow;
class QMdiArea;
class ScopedScriptedInteraction;
class TDataSet;
class TDBGrid;
class TfrmFornCmpExtra;

class MainScreenSuite : public QObject {
    Q_OBJECT
public:
    MainScreenSuite(TestEngine engine, QString workDir);
    ~MainScreenSuite() override;

protected:
    static QString field(TDataSet *ds, const char *name);
    static QStringList sorted(QStringList list);

    TfrmFornCmpExtra *screen() const;
    // Answers the filter dialog as a user would (confirm, or close) the next time it is shown modally.
    void armFilterAnswer(bool confirm = true);
    // IniProc; a new screen's first activation opens the filter, confirmed or cancelled as asked.
    TfrmFornCmpExtra *openScreen(bool confirm = true);
    void closeScreen();
    void focusGrid(TDBGrid *grid);
    // Moves the municipality list to the named municipality with the arrow keys, as a user would.
    void goToMunicipality(const QString &name);
    // Razão social of every row of the supplier list, in list order.
    QStringList supplierNames() const;
    // Starts an insert with the toolbar and types number into the number column's editor.
    void startInsertAndType(const QString &number);
    bool numberColumnFocused() const;

    TestEngine engine;
    QString workDir;
    TestDatabase db;
    TestAppServer server;
    std::unique_ptr<QMainWindow> mainWindow;
    QMdiArea *mdi = nullptr;
    std::unique_ptr<ScopedScriptedInteraction> script;
    int filterShown = 0;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cacheAsksTheServerOncePerMunicipality();
    void cacheKeysDifferingInCaseOrTrailingBlanksAreOthers();
    void refusalsShowTheirTextAndKeepFocus_data();
    void refusalsShowTheirTextAndKeepFocus();
    void insertValidatedTwiceSavedAndSeenAgain();
    void deleteAsksAndSavesAtOnce();
    void refusedSaveLeavesTheListAsBefore_data();
    void refusedSaveLeavesTheListAsBefore();
    void municipalityListIsReadOnly();
};

// main() of a suite: the engine first (a skipped suite needs no display), then the application.
template <class Suite>
int RunMainScreenSuite(int argc, char **argv, const char *engineName)
{
    QTemporaryDir dir;
    const TestEngine engine = TestEngine::fromName(QString::fromLatin1(engineName), dir.filePath("erp.sqlite"));
    if (const int code = checkEngineAvailable(engine); code >= 0)
        return code;
    QApplication app(argc, argv);
    Suite suite(engine, dir.path());
    return QTest::qExec(&suite, argc, argv);
}
