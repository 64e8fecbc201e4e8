// The producer deletion through the real command window: the producer list stands in the panel's place, a click on
// a producer asks twice and deletes it with its articles, and the panel comes back.
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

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

// Counts the articles whose producer code equals producer by scanning the whole table; each match
// adds the comparison's true, that is 1.
long articlesOf(archive::Database& db, const std::string& producer) {
    long n = 0;
    for (auto rs = db.openRecordset(" SELECT * FROM VLX_art"); !rs->eof(); rs->moveNext())
        n += shell::textOf(rs->field(t::art::kCodicePro)) == producer;
    return n;
}

}  // namespace

class ProducerDeletionTest : public QObject {
    Q_OBJECT

private slots:
    // Deletes ZAN from a generated installation through the real window and checks the questions,
    // the list shown meanwhile, the articles gone and the panel restored.
    void deletesTheClickedProducer() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        sample::SampleOptions options;
        options.articles = 60;
        // The installation lives in the temporary folder and is removed with it.
        auto made = sample::makeInstallation(dir.filePath(QStringLiteral("install")).toStdString(), options);
        QVERIFY2(made.isOk(), made.status().toString().c_str());

        CommandWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* comandi = window.findChild<QGroupBox*>(QStringLiteral("comandi"));
        auto* lista = window.findChild<QTreeWidget*>(QStringLiteral("LISTA"));
        {
            // Opening the archive: an OK for the notice box, then the shop archive path for the
            // file dialog. The block ends this script, so it cannot stay behind the next one.
            qttests::ModalScript select;
            select.box(QMessageBox::Ok).file(QString::fromStdString(made->shopArchive.string()));
            QTest::mouseClick(window.button(QStringLiteral("CMDcerca")), Qt::LeftButton);
            // Both waits are needed: the dialogs answered and the operation finished.
            QTRY_VERIFY(select.done());
            QTRY_VERIFY(!window.operationRunning());
        }
        archive::Database& db = *window.session().ARKDATI;
        // Without ZAN articles the count of zero at the end would prove nothing.
        QVERIFY(articlesOf(db, "ZAN") > 0);

        // ZAN publishes the first periodical of every generated installation. Its item is clicked once the list
        // waits for a click; the two questions are answered yes.
        QString firstItem;
        bool panelHidden = false;
        // The list is shown while the deletion is still running, so only a timer polling every 20
        // ms can act on it.
        QTimer clicker;
        clicker.setInterval(20);
        connect(&clicker, &QTimer::timeout, this, [&] {
            // The list waits for a click only while shown and enabled.
            if (!lista->isVisible() || !lista->isEnabled()) return;
            firstItem = lista->topLevelItem(0)->text(0);
            // Meanwhile the command panel must be hidden and CMDcerca disabled.
            panelHidden = !comandi->isVisible() && !window.button(QStringLiteral("CMDcerca"))->isEnabled();
            const auto found = lista->findItems(QStringLiteral("ZAN"), Qt::MatchExactly, 0);
            if (found.isEmpty()) return;
            // An item outside the visible area would not receive the click.
            if (!lista->viewport()->rect().contains(lista->visualItemRect(found.front()))) {
                lista->scrollToItem(found.front());  // clicked on the next tick, once it shows
                return;
            }
            // Stopped first, so ZAN is clicked once.
            clicker.stop();
            QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(found.front()).center());
        });
        clicker.start();
        qttests::ModalScript script;
        // Two Yes answers for the two questions; the closing message box, with OK only, is
        // acknowledged.
        script.box(QMessageBox::Yes).box(QMessageBox::Yes).acknowledgeInformation();
        QTest::mouseClick(window.button(QStringLiteral("canprod")), Qt::LeftButton);
        // Deleting the articles can take long; 60 seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(!window.operationRunning(), 60000);

        // Any dialog the script did not expect is printed in the failure message.
        QVERIFY2(script.unexpected().isEmpty(), qPrintable(script.unexpected().join(QLatin1Char('\n'))));
        QCOMPARE(script.texts().size(), 3);
        QVERIFY(script.texts()[0].startsWith(QStringLiteral("Confermare con la cancellazione del produttore ")));
        QCOMPARE(script.texts()[1], QStringLiteral("SICURI DI PROCEDERE CON LA CANCELLAZIONE ?  "));
        QCOMPARE(script.texts()[2], QStringLiteral("Elaborazione conclusa"));
        // The first entry, Fine, is checked as recorded while the list was shown.
        QCOMPARE(firstItem, QStringLiteral("Fine"));
        QVERIFY(panelHidden);
        // All the producer's articles are gone, and the list gives back its place to the panel.
        QCOMPARE(articlesOf(db, "ZAN"), 0L);
        QVERIFY(!lista->isVisible());
        QVERIFY(comandi->isVisible());
        QVERIFY(window.button(QStringLiteral("CMDcerca"))->isEnabled());
    }
};

VORLIX_QT_TEST(ProducerDeletionTest)
#include "ProducerDeletionTest.moc"
