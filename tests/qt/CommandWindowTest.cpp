// The start-up frame and the command window: layout, captions, start-up state, focus, the guard of the buttons
// outside the frame, and the producer list shown in place of the panel.
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTreeWidget>

#include "ops/Commands.h"
#include "qt/CommandWindow.h"
#include "qt/ModalScript.h"
#include "qt/QtTestRegistry.h"
#include "qt/StartFrame.h"
#include "qt/Twips.h"
#include "shell/CommandPanel.h"

using namespace vorlixqt;

// Each test builds and starts a new frame in init; window() always reaches the command window
// through that frame.
class CommandWindowTest : public QObject {
    Q_OBJECT

private:
    StartFrame* m_frame = nullptr;
    CommandWindow* window() const { return m_frame->commandWindow(); }

private slots:
    void init() {
        m_frame = new StartFrame;
        m_frame->start();
        // Waits until the command window, not the frame, is active, since the tests check focus
        // inside it.
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }
    void cleanup() {
        delete m_frame;
        m_frame = nullptr;
    }

    void twipsFollowTheScreen() {
        // Twips are 1440 per inch: 9705 twips at 96 dpi is 9705 * 96 / 1440 = 647 pixels, and 2415
        // at 144 dpi is 241.5, expected as 242, so a half rounds up rather than being truncated.
        QCOMPARE(twipsToPixels(9705, 96), 647);
        QCOMPARE(twipsToPixels(2415, 96), 161);
        QCOMPARE(twipsToPixels(2415, 144), 242);
        // Each value is scaled on its own: at 192 dpi, 120 and 360 become 16 and 48, and 8175 and
        // 4455 become 1090 and 594.
        QCOMPARE(twipsRect(120, 360, 8175, 4455, 192), QRect(16, 48, 1090, 594));
    }

    void framesAreSeparateWindows() {
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("MDIForm1"));
        QVERIFY(qobject_cast<QMdiArea*>(m_frame->centralWidget()));
        const qreal dpi = screenDpi(m_frame);
        // The MDI area's size is the design's 6525 x 3090 twips at the frame's screen dpi.
        QCOMPARE(m_frame->centralWidget()->size(), QSize(twipsToPixels(6525, dpi), twipsToPixels(3090, dpi)));
        QVERIFY(window()->isWindow());
        // No parent and not modal, so the command window is a separate top-level window beside the
        // frame.
        QCOMPARE(window()->parentWidget(), nullptr);
        QVERIFY(!window()->isModal());

        // Closing one leaves the other open.
        window()->close();
        QVERIFY(m_frame->isVisible());
    }

    void layoutAndCaptions() {
        CommandWindow* w = window();
        const qreal dpi = screenDpi(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Utility vorlix (14/07/2015)"));
        // The design's 7185 twips and a row below the status box for the progress bar and Stop.
        QCOMPARE(w->size(), QSize(twipsToPixels(9705, dpi), twipsToPixels(7545, dpi)));
        // Equal minimum and maximum sizes fix the window's size, and the title bar offers neither
        // maximize nor minimize.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));

        auto* comandi = w->findChild<QGroupBox*>(QStringLiteral("comandi"));
        QVERIFY(comandi);
        QCOMPARE(comandi->title(), QStringLiteral("Comandi"));
        QCOMPARE(comandi->geometry(), twipsRect(120, 360, 8175, 4455, dpi));

        // The grid: three columns, seven rows, each button 2415 x 495 twips, relative to the frame.
        const char* grid[7][3] = {
            {"Command4", "Command2", "aggcodice"},           {"CMDverbc", "Command3", "Eliminaap"},
            {"contr_fornitore", "AZZPOSFORM", "cmdACCorpa"}, {"Command1", "ricPRENOT", "cmdRicodifica"},
            {"cmdimportaado", "contrallaanag", "aggforni"},  {"catalogorcs", "codicedacatalogo", "convARK"},
            {"canprod", "eliminaart", "aggcodcasa"}};
        // Left edges of the three columns and top edges of the seven rows, in twips; the rows are
        // 600 twips apart.
        const int lefts[] = {50, 2520, 5040};
        const int tops[] = {240, 840, 1440, 2040, 2640, 3240, 3840};
        // Exactly 21 buttons in the panel: the 7 x 3 grid and nothing else.
        QCOMPARE(comandi->findChildren<QPushButton*>().size(), 21);
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 3; ++c) {
                QPushButton* b = w->button(QString::fromLatin1(grid[r][c]));
                QVERIFY2(b, grid[r][c]);
                // Grid buttons are children of the panel, so their geometry is relative to it.
                QCOMPARE(b->parentWidget(), comandi);
                QCOMPARE(b->geometry(), twipsRect(lefts[c], tops[r], 2415, 495, dpi));
            }

        struct Outside {
            const char* control;
            const char* caption;
            QRect place;
        } outside[] = {
            {"CMDcerca", "Cerca archivio", twipsRect(120, 0, 2415, 375, dpi)},
            {"veralunni", "Controlla numero alunni", twipsRect(120, 4920, 2415, 495, dpi)},
            {"Command5", "Ripresa Scorta minima da anno precedente", twipsRect(2640, 4920, 2415, 495, dpi)},
        };
        for (const Outside& o : outside) {
            QPushButton* b = w->button(QString::fromLatin1(o.control));
            QVERIFY2(b, o.control);
            // These three are children of the window itself, not of the panel, so disabling the
            // panel leaves them enabled.
            QCOMPARE(b->parentWidget(), w);
            QCOMPARE(b->text(), QString::fromLatin1(o.caption));
            QCOMPARE(b->geometry(), o.place);
        }
        // Captions come from the one button table, spaces kept.
        QCOMPARE(w->button(QStringLiteral("aggforni"))->text(),
                 QStringLiteral("Aggiorna codice fornit. su ordini da codice fornit. su articoli "));
        QCOMPARE(w->button(QStringLiteral("Command4"))->text(), QString());

        auto* articolo = w->findChild<QLineEdit*>(QStringLiteral("ARTICOLO"));
        QVERIFY(articolo);
        QCOMPARE(articolo->geometry(), twipsRect(0, 6720, 8175, 375, dpi));
        QCOMPARE(articolo->palette().color(QPalette::Base), QColor(192, 192, 255));
        QCOMPARE(articolo->palette().color(QPalette::Text), QColor(255, 0, 0));
        QVERIFY(articolo->text().isEmpty());

        auto* lista = w->findChild<QTreeWidget*>(QStringLiteral("LISTA"));
        QVERIFY(lista);
        // The list starts hidden; it only stands in for the panel during a pick.
        QVERIFY(lista->isHidden());
    }

    void startsWithoutArchive() {
        CommandWindow* w = window();
        QVERIFY(w->session().STRINGA_ARK.empty());
        QVERIFY(!w->session().CODICEMANUALEPRO && !w->session().CODICEMANUALESC);
        QVERIFY(!w->findChild<QGroupBox*>(QStringLiteral("comandi"))->isEnabled());
        for (QPushButton* b : w->findChild<QGroupBox*>(QStringLiteral("comandi"))->findChildren<QPushButton*>())
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        for (const char* control : {"CMDcerca", "veralunni", "Command5"})
            QVERIFY2(w->button(QString::fromLatin1(control))->isEnabled(), control);
        QCOMPARE(QApplication::focusWidget(), w->button(QStringLiteral("CMDcerca")));

        // Focus comes back to "Cerca archivio" whenever the window becomes active again.
        w->button(QStringLiteral("veralunni"))->setFocus();
        m_frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_frame));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(QApplication::focusWidget(), w->button(QStringLiteral("CMDcerca")));
    }

    void command4StaysUnavailable() {
        CommandWindow* w = window();
        // Forces the state an open archive would give without opening one; refresh() then applies
        // it to the buttons.
        w->session().comandiEnabled = true;
        w->session().STRINGA_ARK = "C:\\DIZUVEVAZ\\DATI\\ARCHIVIO.MDB";
        w->refresh();
        QVERIFY(w->button(QStringLiteral("CMDverbc"))->isEnabled());
        QVERIFY(!w->button(QStringLiteral("Command4"))->isEnabled());
        QVERIFY(w->button(QStringLiteral("Command4"))->isHidden());
        qttests::ModalScript script;
        // press() is used instead of a click, since a disabled, hidden button cannot be clicked;
        // no box may appear.
        w->press(QStringLiteral("Command4"));
        QVERIFY(script.boxes().isEmpty());
    }

    // An operation that closes the command window (the prices carry-over) leaves the start-up frame open.
    void operationThatClosesTheWindow() {
        // With utilityOpen cleared, the press ends with the command window hidden while the frame
        // stays visible.
        window()->session().utilityOpen = false;
        window()->press(QStringLiteral("CMDcerca"));
        QVERIFY(!window()->isVisible());
        QVERIFY(m_frame->isVisible());
    }

    // The buttons outside the frame can be pressed before an archive is open; they ask the guard first. A framed
    // guarded button meets an empty path once a side archive's dialog was cancelled.
    void guardedButtonsWithoutPath_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("panelEnabled");
        QTest::newRow("veralunni") << QStringLiteral("veralunni") << false;
        QTest::newRow("Command5") << QStringLiteral("Command5") << false;
        // CMDverbc sits inside the panel, so the panel is enabled for this row to make the button
        // clickable.
        QTest::newRow("CMDverbc") << QStringLiteral("CMDverbc") << true;
    }
    void guardedButtonsWithoutPath() {
        QFETCH(QString, control);
        QFETCH(bool, panelEnabled);
        CommandWindow* w = window();
        w->session().comandiEnabled = panelEnabled;
        w->refresh();
        // Focus is put on the pressed button to show that the guard moves it back to CMDcerca.
        w->button(control)->setFocus();
        qttests::ModalScript script;
        script.box(QMessageBox::Ok);
        QTest::mouseClick(w->button(control), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QVERIFY(!w->operationRunning());
        QCOMPARE(script.texts(), QStringList{QStringLiteral("Selezionare database.")});
        const qttests::SeenBox& box = script.boxes().front();
        QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.title, QStringLiteral("Vorlix Utility"));
        QVERIFY(script.unexpected().isEmpty());
        QVERIFY(w->session().STRINGA_ARK.empty());
        QVERIFY(!w->session().archiveOpen());
        // The guard leaves the caption at the design caption, with no archive named.
        QCOMPARE(w->session().caption, std::string(shell::kDesignCaption));
        QCOMPARE(w->focusWidget(), w->button(QStringLiteral("CMDcerca")));
        // The guard refuses the operation but leaves the button enabled.
        QVERIFY(w->button(control)->isEnabled());
    }

    void panelListStandsInPlaceOfThePanel() {
        CommandWindow* w = window();
        auto* comandi = w->findChild<QGroupBox*>(QStringLiteral("comandi"));
        auto* lista = w->findChild<QTreeWidget*>(QStringLiteral("LISTA"));
        shell::PickRequest request;
        request.inCommandWindow = true;
        // Column widths are in twips and are converted to pixels for the list, as the check on
        // column 1 shows.
        request.columns = {{"Codice", 1500}, {"Ragione sociale", 4300}, {"Città", 2000}};
        // The first row, Fine, has a single cell; the second has all three.
        request.rows = {{"Fine", {"Fine"}}, {"P1", {"P1", "ZANICHELLI", "40100 BOLOGNA"}}};

        QString seenWhileShown;
        // pickList blocks until a row is picked, so the checks and the click are queued to run
        // inside its wait.
        QTimer::singleShot(0, [&] {
            QVERIFY(lista->isVisible());
            QVERIFY(!comandi->isVisible());
            QCOMPARE(lista->geometry(), comandi->geometry());
            QVERIFY(!w->button(QStringLiteral("CMDcerca"))->isEnabled());
            QCOMPARE(lista->headerItem()->text(2), QStringLiteral("Città"));
            QCOMPARE(lista->columnWidth(1), twipsToPixels(4300, screenDpi(w)));
            QCOMPARE(lista->topLevelItem(0)->text(0), QStringLiteral("Fine"));
            QTreeWidgetItem* p1 = lista->topLevelItem(1);
            seenWhileShown = p1->text(1) + QLatin1Char('|') + p1->text(2);
            // Clicking the centre of the P1 row makes pickList return that row's key.
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(p1).center());
        });
        QCOMPARE(w->operatorInterface().pickList(request), std::string("P1"));
        QCOMPARE(seenWhileShown, QStringLiteral("ZANICHELLI|40100 BOLOGNA"));
        // The list stays while the operation goes on with it, locked until it waits for the next click.
        QVERIFY(lista->isVisible());
        // After the pick the list is still shown but disabled.
        QVERIFY(!lista->isEnabled());

        // Closing the window ends a list that waits for a click, without a choice.
        QTimer::singleShot(0, [&] { w->close(); });
        QCOMPARE(w->operatorInterface().pickList(request), std::string());
    }
};

VORLIX_QT_TEST(CommandWindowTest)
#include "CommandWindowTest.moc"
