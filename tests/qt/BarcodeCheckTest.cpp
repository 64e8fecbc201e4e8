// The archive selection and the barcode check through the real command window, on a generated installation, with
// the dialogs answered the way an operator would.
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <map>

#include "archive/Archive.h"
#include "archive/Tables.h"
#include "qt/CommandWindow.h"
#include "qt/ModalScript.h"
#include "qt/QtTestRegistry.h"
#include "shell/TextRoutines.h"
#include "tools/SampleInstallation.h"

using namespace vorlixqt;
namespace t = archive::tables;

namespace {

// Text of the first box that "Cerca archivio" raises, before the file dialog; tests compare the
// recorded box texts against it.
const QString kCopyReminder =
    QStringLiteral("PRIMA DI PROCEDERE CON LE ELABORAZIONI E' OPPORTUNO EFFETTUARE UNA COPIA DEGLIA ARCHIVI.");

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// Counts the rows of a table: 0 for an empty one, without moving; otherwise the count is read
// after moving to the last row. Counts taken before and after a run give the number of rows the
// check deleted.
long rowCount(archive::Database& db, const std::string& table) {
    auto rs = db.openRecordset(" SELECT * FROM " + table);
    if (rs->eof()) return 0;
    rs->moveLast();
    return rs->recordCount();
}

// What the check should report, worked out from the archive before it runs: articles in the engine's order, each
// with a code and a numeric main barcode takes one alternative row with that barcode, while one is left.
QStringList expectedReports(archive::Database& db) {
    // Alternative rows per barcode text. Each matching article spends one, so with two rows for
    // barcode 123 and three articles carrying 123, only the first two articles are reported.
    std::map<std::string, long> alternatives;
    for (auto b = db.openRecordset(" SELECT * FROM VLX_bca"); !b->eof(); b->moveNext())
        ++alternatives[shell::textOf(b->field(t::bca::kBc))];
    QStringList reports;
    for (auto a = db.openRecordset(" SELECT * FROM VLX_art"); !a->eof(); a->moveNext()) {
        const std::string code = shell::textOf(a->field(t::art::kCodice));
        const std::string bc = shell::textOf(a->field(t::art::kBc));
        // Articles without a code, without a main barcode or with a non-numeric one are never
        // reported.
        if (code.empty() || bc.empty() || !shell::isNumeric(bc)) continue;
        auto it = alternatives.find(bc);
        if (it == alternatives.end() || it->second == 0) continue;
        // One row is spent per report, matching the one alternative row the check deletes per
        // report, as barcodeCheck verifies through the row count.
        --it->second;
        const archive::Value description = a->field(t::art::kDescriz);
        // Code, then two spaces and the description only when the description is not null; an
        // empty description still adds the two spaces.
        reports << QString::fromStdString("Barcode doppio :" + code +
                                          (description.isNull() ? "" : "  " + shell::textOf(description)));
    }
    return reports;
}

}  // namespace

// One generated installation serves the whole class. Each test gets a fresh command window and,
// where it changes data, its own copy of that installation.
class BarcodeCheckTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    sample::SampleManifest m_installation;
    // New in init and deleted in cleanup, so every test starts with no archive open.
    CommandWindow* m_window = nullptr;

    QGroupBox* comandi() const { return m_window->findChild<QGroupBox*>(QStringLiteral("comandi")); }

    // "Cerca archivio" with the copy reminder acknowledged and the file chosen in the dialog.
    void selectArchive(qttests::ModalScript& script, const QString& path) {
        // Two steps in the order the window raises them: Ok on the copy reminder, then the file
        // dialog given path. Callers then wait for script.done() and for the operation to end.
        script.box(QMessageBox::Ok).file(path);
        QTest::mouseClick(m_window->button(QStringLiteral("CMDcerca")), Qt::LeftButton);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        sample::SampleOptions options;
        options.seed = 11;
        options.articles = 150;
        auto made = sample::makeInstallation(m_dir.filePath(QStringLiteral("install")).toStdString(), options);
        QVERIFY2(made.isOk(), made.status().toString().c_str());
        m_installation = made.value();
        // The tests need at least one case under this key; barcodeCheck also fails if no report is
        // expected.
        QVERIFY(m_installation.situation("barcodes.mainInAlternatives") > 0);
    }

    void init() {
        m_window = new CommandWindow;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() {
        delete m_window;
        m_window = nullptr;
    }

    void archiveSelection() {
        qttests::ModalScript script;
        // Filled by the inspect callback while the file dialog is open, and compared after it
        // closes.
        QString title, filter, suffix;
        // First use, dialog cancelled: nothing opens.
        script.box(QMessageBox::Ok).file(QString(), [&](QFileDialog* d) {
            title = d->windowTitle();
            filter = d->selectedNameFilter();
            suffix = d->defaultSuffix();
        });
        QTest::mouseClick(m_window->button(QStringLiteral("CMDcerca")), Qt::LeftButton);
        QTRY_VERIFY(script.done());
        QTRY_VERIFY(!m_window->operationRunning());
        // Only the reminder is recorded, since the cancelled file dialog is not a message box.
        QCOMPARE(script.texts(), QStringList{kCopyReminder});
        QCOMPARE(script.boxes().front().icon, QMessageBox::NoIcon);
        QCOMPARE(title, QStringLiteral("Selezionare il database Vorlix"));
        QCOMPARE(filter, QStringLiteral("File dati (*.mdb)"));
        QCOMPARE(suffix, QStringLiteral("mdb"));
        QVERIFY(!m_window->session().archiveOpen());
        QVERIFY(!comandi()->isEnabled());
        QCOMPARE(m_window->focusWidget(), m_window->button(QStringLiteral("CMDcerca")));

        selectArchive(script, qpath(m_installation.shopArchive));
        QTRY_VERIFY(script.done());
        QTRY_VERIFY(!m_window->operationRunning());
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(QLatin1Char('\n'))));
        QVERIFY(m_window->session().archiveOpen());
        QVERIFY(m_window->session().ARKSISTEMA != nullptr);
        // Only the title's start and end are checked, since the folder part depends on the
        // temporary directory.
        QVERIFY(m_window->windowTitle().startsWith(QStringLiteral("Utility Vorlix: Archivio ")));
        QVERIFY(m_window->windowTitle().endsWith(QStringLiteral("VORLIX.MDB"), Qt::CaseInsensitive));
        QVERIFY(comandi()->isEnabled());
        QVERIFY(m_window->button(QStringLiteral("CMDverbc"))->isEnabled());
        QVERIFY(!m_window->button(QStringLiteral("Command4"))->isEnabled());
    }

    void barcodeCheck() {
        // Work on a copy of the installation: the check deletes rows.
        QTemporaryDir copy;
        // Recursive copy, so files the shop archive needs, such as the system database, come
        // along; the copy is removed at the end of the test.
        std::filesystem::copy(m_installation.root, copy.path().toStdString(), std::filesystem::copy_options::recursive);
        const auto archivePath =
            copy.path().toStdString() / std::filesystem::relative(m_installation.shopArchive, m_installation.root);
        qttests::ModalScript script;
        selectArchive(script, qpath(archivePath));
        QTRY_VERIFY(script.done());
        QTRY_VERIFY(!m_window->operationRunning());
        QVERIFY(m_window->session().archiveOpen());
        // The window's own data database, so counts taken here after the run see the check's
        // deletions.
        archive::Database& db = *m_window->session().ARKDATI;
        // Worked out before the run, since the run deletes rows this list depends on.
        const QStringList expected = expectedReports(db);
        QVERIFY(!expected.isEmpty());
        const long before = rowCount(db, t::bca::kTable);

        // The first report is answered by looking at the window while the check stands at it.
        bool lockedWhileRunning = false;
        QString statusAtFirstReport;
        // Created while script is still alive, check is now the newest script and answers every
        // dialog from here on.
        qttests::ModalScript check;
        // Runs on the first box of the check: the window state is read while that box is open,
        // then Ok is clicked.
        check.step([&](QWidget* box) {
            lockedWhileRunning = m_window->operationRunning() && !comandi()->isEnabled() &&
                                 !m_window->button(QStringLiteral("CMDcerca"))->isEnabled() &&
                                 !m_window->button(QStringLiteral("veralunni"))->isEnabled();
            statusAtFirstReport = m_window->findChild<QLineEdit*>(QStringLiteral("ARTICOLO"))->text();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        // Later boxes have no step of their own and go through the script's acknowledgement path;
        // any it does not answer are listed in unexpected().
        check.acknowledgeInformation();
        QTest::mouseClick(m_window->button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        // The check runs while the event loop turns, so its end is polled for, for up to 60000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->operationRunning(), 60000);

        QVERIFY2(check.unexpected().isEmpty(), qPrintable(check.unexpected().join(QLatin1Char('\n'))));
        // One box per expected report, in the same order, then the closing message.
        QCOMPARE(check.texts(), expected + QStringList{QStringLiteral("ELABORAZIONE CONCLUSA.")});
        for (const qttests::SeenBox& box : check.boxes()) {
            QCOMPARE(box.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
            QCOMPARE(box.icon, QMessageBox::NoIcon);
            QCOMPARE(box.title, QStringLiteral("Vorlix Utility"));
        }
        QVERIFY(lockedWhileRunning);
        // At the first report, the status box holds the article's code and description, the same
        // text as the tail of that report.
        QCOMPARE(QStringLiteral("Barcode doppio :") + statusAtFirstReport, expected.front());
        // One alternative row is gone per report: with 4 reports and 200 rows before, 196 remain.
        QCOMPARE(rowCount(db, t::bca::kTable), before - expected.size());

        // Back to normal: the panel usable, the status box showing the last article.
        QVERIFY(comandi()->isEnabled());
        QVERIFY(m_window->button(QStringLiteral("CMDcerca"))->isEnabled());
        auto last = db.openRecordset(" SELECT * FROM VLX_art");
        last->moveLast();
        const archive::Value description = last->field(t::art::kDescriz);
        // Built like a report tail, from the last article of the table.
        const std::string lastText = shell::textOf(last->field(t::art::kCodice)) +
                                     (description.isNull() ? "" : "  " + shell::textOf(description));
        QCOMPARE(m_window->findChild<QLineEdit*>(QStringLiteral("ARTICOLO"))->text(), QString::fromStdString(lastText));

        // The button can be pressed again: a second run reports only what the first one left.
        const QStringList second = expectedReports(db);
        QVERIFY(second.size() < expected.size());
        qttests::ModalScript again;
        again.acknowledgeInformation();
        QTest::mouseClick(m_window->button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->operationRunning(), 60000);
        QCOMPARE(again.texts(), second + QStringList{QStringLiteral("ELABORAZIONE CONCLUSA.")});
    }

    // Stop, pressed while the second repeat is reported: the check ends there, what it deleted stays deleted, and a
    // box says so. The bar under the status box follows the articles while it runs.
    void stopKeepsWhatWasDone() {
        QTemporaryDir copy;
        std::filesystem::copy(m_installation.root, copy.path().toStdString(), std::filesystem::copy_options::recursive);
        qttests::ModalScript script;
        selectArchive(script, qpath(copy.path().toStdString() /
                                    std::filesystem::relative(m_installation.shopArchive, m_installation.root)));
        QTRY_VERIFY(script.done());
        QTRY_VERIFY(!m_window->operationRunning());
        archive::Database& db = *m_window->session().ARKDATI;
        // Three more repeats, of the first articles the check can match.
        {
            auto articles = db.openRecordset(" SELECT * FROM VLX_art");
            auto alternatives = db.openRecordset(" SELECT * FROM VLX_bca");
            // Adds one alternative row, coded X plus the article code and carrying its barcode,
            // for each of the first three matching articles; articles that fail the match are
            // passed over without counting.
            for (int added = 0; added < 3 && !articles->eof(); articles->moveNext()) {
                const std::string code = shell::textOf(articles->field(t::art::kCodice));
                const std::string bc = shell::textOf(articles->field(t::art::kBc));
                if (code.empty() || bc.empty() || !shell::isNumeric(bc)) continue;
                alternatives->addNew();
                alternatives->setField(t::bca::kCodice, "X" + code);
                alternatives->setField(t::bca::kBc, bc);
                alternatives->update();
                ++added;
            }
        }
        const QStringList expected = expectedReports(db);
        // At least three reports are needed for stopping at the second one; the expected list is
        // printed if there are fewer.
        QVERIFY2(expected.size() >= 3, qPrintable(expected.join(QLatin1Char('\n'))));
        const long before = rowCount(db, t::bca::kTable);
        auto* stop = m_window->findChild<QPushButton*>(QStringLiteral("cmdStop"));
        auto* bar = m_window->findChild<QProgressBar*>(QStringLiteral("progresso"));
        QVERIFY(stop && bar);
        QVERIFY(!stop->isEnabled());
        QVERIFY(!bar->isVisible());

        bool stopUsable = false, barShown = false;
        int barMaximum = 0;
        qttests::ModalScript check;
        // First report: plain Ok, so the check moves on.
        check.box(QMessageBox::Ok);
        // Second report: Stop is clicked while this box is open, before its Ok.
        check.step([&](QWidget* box) {
            stopUsable = stop->isEnabled();
            barShown = bar->isVisible();
            barMaximum = bar->maximum();
            stop->click();
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        });
        check.box(QMessageBox::Ok);
        QTest::mouseClick(m_window->button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->operationRunning(), 60000);

        QVERIFY2(check.unexpected().isEmpty(), qPrintable(check.unexpected().join(QLatin1Char('\n'))));
        // The first two reports, then the interruption message in place of the closing one.
        QCOMPARE(check.texts(),
                 expected.mid(0, 2) +
                     QStringList{QStringLiteral("Elaborazione interrotta: quanto già fatto è stato salvato.")});
        QCOMPARE(check.boxes().back().icon, QMessageBox::Warning);
        QVERIFY(stopUsable);
        QVERIFY(barShown);
        // The check does not change the article table, so its count after the run equals the range
        // set when the run began.
        QCOMPARE(barMaximum, static_cast<int>(rowCount(db, t::art::kTable)));
        // Only the first report's row is gone; the second report's row stays, since Stop came
        // while that report was on screen.
        QCOMPARE(rowCount(db, t::bca::kTable), before - 1);
        // Back to normal, and the next press runs to its end.
        QVERIFY(!stop->isEnabled());
        QVERIFY(!bar->isVisible());
        QVERIFY(comandi()->isEnabled());
        qttests::ModalScript again;
        again.acknowledgeInformation();
        QTest::mouseClick(m_window->button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->operationRunning(), 60000);
        // The next run reports from the second expected report on, confirming that the stopped
        // report's row was kept.
        QCOMPARE(again.texts(), expected.mid(1) + QStringList{QStringLiteral("ELABORAZIONE CONCLUSA.")});
    }

    // A selection that fails shows the engine's number and text and leaves the window with no archive, usable:
    // whether an archive was open before or not, "Cerca archivio" then opens a good one and the check runs on it.
    void engineErrorReturnsToNormal() {
        QTemporaryDir copy;
        std::filesystem::copy(m_installation.root, copy.path().toStdString(), std::filesystem::copy_options::recursive);
        const std::filesystem::path root = copy.path().toStdString();
        // Without the system database, this copy's shop archive fails to open; the second copy
        // stays complete and serves as the good archive.
        std::filesystem::remove(root / std::filesystem::relative(m_installation.systemDatabase, m_installation.root));
        const QString broken = qpath(root / std::filesystem::relative(m_installation.shopArchive, m_installation.root));
        QTemporaryDir whole;
        std::filesystem::copy(m_installation.root, whole.path().toStdString(),
                              std::filesystem::copy_options::recursive);
        const QString good = qpath(whole.path().toStdString() /
                                   std::filesystem::relative(m_installation.shopArchive, m_installation.root));

        // The failing selection is tried once with no archive open and once right after the good
        // one was opened.
        for (bool archiveOpenBefore : {false, true}) {
            if (archiveOpenBefore) {
                // Scoped to the if block, so it is destroyed before script below becomes the
                // newest script.
                qttests::ModalScript first;
                selectArchive(first, good);
                QTRY_VERIFY(first.done());
                QVERIFY(m_window->session().archiveOpen());
            }
            qttests::ModalScript script;
            // Reminder, then the file dialog given the broken archive, then Ok on the error box.
            script.box(QMessageBox::Ok).file(broken).box(QMessageBox::Ok);
            QTest::mouseClick(m_window->button(QStringLiteral("CMDcerca")), Qt::LeftButton);
            QTRY_VERIFY(script.done());
            QVERIFY(!m_window->operationRunning());
            // Reminder and error box; the file dialog is not counted, because only message boxes
            // are recorded.
            QCOMPARE(script.boxes().size(), 2);
            const qttests::SeenBox& error = script.boxes().back();
            // Only the start of the error number and the missing file's name are checked; the rest
            // of the text is left free.
            QVERIFY2(error.text.startsWith(QStringLiteral("Errore di run-time '30")), qPrintable(error.text));
            QVERIFY2(error.text.contains(QStringLiteral("VORLIX_sys.mdb"), Qt::CaseInsensitive),
                     qPrintable(error.text));
            QCOMPARE(error.icon, QMessageBox::Critical);
            QVERIFY(!m_window->session().archiveOpen());
            QCOMPARE(m_window->windowTitle(), QStringLiteral("Utility vorlix (14/07/2015)"));
            QVERIFY(!comandi()->isEnabled());
            QVERIFY(m_window->button(QStringLiteral("CMDcerca"))->isEnabled());
            QVERIFY(m_window->button(QStringLiteral("veralunni"))->isEnabled());
        }

        qttests::ModalScript again;
        selectArchive(again, good);
        QTRY_VERIFY(again.done());
        QVERIFY(comandi()->isEnabled());
        qttests::ModalScript check;
        check.acknowledgeInformation();
        QTest::mouseClick(m_window->button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QVERIFY(!m_window->operationRunning());
        QVERIFY(check.unexpected().isEmpty());
        // Reports are not compared here; the test only checks that the run reached its closing
        // message.
        QVERIFY(!check.texts().isEmpty());
        QCOMPARE(check.texts().back(), QStringLiteral("ELABORAZIONE CONCLUSA."));
    }
};

VORLIX_QT_TEST(BarcodeCheckTest)
#include "BarcodeCheckTest.moc"
