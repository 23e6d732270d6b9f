// The help window: F1 and the help buttons of the standard screens open the page of the screen's
// help file and context from the help folder beside the binaries; a missing page is said so.
#include <QtTest>
#include <QTextBrowser>

#include "host/core/HelpPages.h"
#include "host/screens/TfrmPadraoDialogo.h"
#include "host/screens/TfrmPadraoGrid.h"
#include "host/ui/THelpWindow.h"
#include "host/ui/TButtonFlat.h"

// Drives the shared help window two ways: directly through ShowTopic with a help file and context,
// and through F1 or the help button of a dialog or grid screen that carries the same two values.
// The checks then read CurrentPage, the text browser and the visibility of the window. The window
// obtained from Instance() outlives a single test, as does the ERP_HELP_DIR variable, so init puts
// both back before the next test starts.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row. Clearing the variable brings
    // back the shipped help folder, and hiding the window means that a later isVisible() can only
    // be true because the test itself opened it.
    void init()
    {
        qunsetenv("ERP_HELP_DIR");
        if (THelpWindow::Instance())
            THelpWindow::Instance()->hide();
    }

    // Every screen of the module carries a help file and context; each must have its page, with a
    // title, in the help folder the build mirrors from the project's help/.
    void shippedPages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("title");
        QTest::newRow("principal") << "Cmphelp.hlp" << 10400700 << "Fornecedores para Compras Extras";
        QTest::newRow("filtro") << "Esthelp.hlp" << 11223100 << "Filtro Fornecedores para Compras Extras";
        QTest::newRow("automático") << "Cmphelp.hlp" << 10400703 << "Inclusão e Exclusão Automáticas";
        QTest::newRow("exportação") << "Cmphelp.hlp" << 10400701 << "Exportação de Fornecedores para Compras Extras";
        QTest::newRow("relatório") << "Cmphelp.hlp" << 10400705 << "Relatório de Fornecedores para Compras Extras";
    }
    void shippedPages()
    {
        QFETCH(QString, file);
        QFETCH(int, context);
        QFETCH(QString, title);
        THelpWindow *window = THelpWindow::ShowTopic(file, context);
        // An empty CurrentPage means that no page was found; the failure text then gives the path
        // that was looked up.
        QVERIFY2(!window->CurrentPage().isEmpty(), qPrintable(HelpPagePath(file, context)));
        // Two places are accepted: a folder reached from the binaries' own directory through "..",
        // or the installed share folder.
        QVERIFY(window->CurrentPage().startsWith(QCoreApplication::applicationDirPath() + QStringLiteral("/..")) ||
                window->CurrentPage().contains(QStringLiteral("/share/erp-compras-extras/help/")));
        QCOMPARE(window->brwAjuda->documentTitle(), title);
        QVERIFY(window->windowTitle().contains(title));
        // Pictures and the style sheet are found relative to the page.
        QVERIFY(!window->brwAjuda->document()->toPlainText().isEmpty());
    }

    void f1AndHelpButtonOfADialog()
    {
        TfrmPadraoDialogo dialog(QStringLiteral("grbDados"));
        dialog.HelpFile = QStringLiteral("Esthelp.hlp");
        dialog.HelpContext = 11223100;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QTest::keyClick(&dialog, Qt::Key_F1);
        QVERIFY(THelpWindow::Instance() && THelpWindow::Instance()->isVisible());
        // The help file loses its extension and becomes a folder, and the context becomes the page
        // name: "Esthelp.hlp" with 11223100 gives /Esthelp/11223100.html.
        QVERIFY(THelpWindow::Instance()->CurrentPage().endsWith(QStringLiteral("/Esthelp/11223100.html")));
        // The window is not modal: the screen stays usable behind it.
        QVERIFY(!THelpWindow::Instance()->isModal());
    }

    void f1OfAGridScreen()
    {
        TfrmPadraoGrid screen;
        screen.HelpFile = QStringLiteral("Cmphelp.hlp");
        screen.HelpContext = 10400700;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        screen.activateWindow();
        QTest::keyClick(&screen, Qt::Key_F1);
        QVERIFY(THelpWindow::Instance() && THelpWindow::Instance()->isVisible());
        QVERIFY(THelpWindow::Instance()->CurrentPage().endsWith(QStringLiteral("/Cmphelp/10400700.html")));
        // Hidden first, or the window left open by F1 would satisfy the check after the button
        // click.
        THelpWindow::Instance()->hide();
        screen.sbtAjuda->Click();
        QVERIFY(THelpWindow::Instance()->isVisible());
    }

    void missingPageIsSaid_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("said");
        QTest::newRow("tópico sem página") << "Cmphelp.hlp" << 999 << "(Cmphelp.hlp, tópico 999) não foi encontrada";
        QTest::newRow("arquivo sem páginas") << "Outro.hlp" << 10400700 << "(Outro.hlp, tópico 10400700)";
        QTest::newRow("caminho no nome") << "../../etc/passwd" << 1 << "não foi encontrada";
        // No file and context 0 is a case of its own, with a different text from that of a page
        // not found.
        QTest::newRow("tela sem ajuda") << "" << 0 << "Esta tela não tem ajuda.";
    }
    void missingPageIsSaid()
    {
        QFETCH(QString, file);
        QFETCH(int, context);
        QFETCH(QString, said);
        THelpWindow *window = THelpWindow::ShowTopic(file, context);
        QVERIFY(window->isVisible());
        QVERIFY(window->CurrentPage().isEmpty());
        QVERIFY2(window->brwAjuda->toPlainText().contains(said), qPrintable(window->brwAjuda->toPlainText()));
    }

    void helpFolderFromTheEnvironment()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Cmphelp")));
        QFile page(dir.path() + QStringLiteral("/Cmphelp/10400700.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>Outra ajuda</title></head><body>outra</body></html>");
        // Closing writes the buffered text to disk before the window reads the page.
        page.close();
        qputenv("ERP_HELP_DIR", dir.path().toLocal8Bit());
        THelpWindow *window = THelpWindow::ShowTopic(QStringLiteral("Cmphelp.hlp"), 10400700);
        // The same topic has the title "Fornecedores para Compras Extras" in the shipped folder,
        // so this title proves that the page came from the folder named in the variable.
        QCOMPARE(window->brwAjuda->documentTitle(), QStringLiteral("Outra ajuda"));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
