// The window's "copy before every operation": the copy is taken before the operation changes anything, and a copy
// that cannot be made keeps the operation from running.
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qt/CommandWindow.h"
#include "qt/ModalScript.h"
#include "qt/QtTestRegistry.h"
#include "tools/SampleInstallation.h"

using namespace vorlixqt;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes, so the archives and their copies can be compared byte for
// byte.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

class BackupBeforeRunningTest : public QObject {
    Q_OBJECT

private slots:
    void copiesBeforeTheOperationChangesAnything() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        sample::SampleOptions options;
        options.articles = 80;
        // The installation and the copies folder both live under the temporary folder, so they go
        // away with it when the test ends.
        auto made = sample::makeInstallation(dir.filePath(QStringLiteral("install")).toStdString(), options);
        QVERIFY2(made.isOk(), made.status().toString().c_str());
        const sample::SampleManifest m = made.value();
        // The check below needs at least one planted barcode repeat to delete, so that the
        // archive's bytes change and the copy can be told apart from the result.
        QVERIFY(m.situation("barcodes.mainInAlternatives") > 0);

        CommandWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction* action = window.findChild<QAction*>(QStringLiteral("backupBeforeRunning"));
        QVERIFY(action && action->isCheckable() && !action->isChecked());

        const fs::path copies = dir.filePath(QStringLiteral("copie")).toStdString();
        // Setting a backup folder is what turns the checkable action on.
        window.setBackupFolder(QString::fromStdString(copies.string()));
        QVERIFY(action->isChecked());

        qttests::ModalScript select;
        // The script answers the message box with Ok and picks the shop archive in the file
        // dialog.
        select.box(QMessageBox::Ok).file(QString::fromStdString(m.shopArchive.string()));
        QTest::mouseClick(window.button(QStringLiteral("CMDcerca")), Qt::LeftButton);
        QTRY_VERIFY(select.done());
        QTRY_VERIFY(!window.operationRunning());
        QVERIFY(window.session().archiveOpen());
        QVERIFY2(!fs::exists(copies), "selecting the archive is not an operation");

        // These bytes are read before the check is pressed, so the copy must match the files as
        // they were before the operation, not as it left them.
        const std::string archiveBefore = bytesOf(m.shopArchive);
        const std::string systemBefore = bytesOf(m.systemDatabase);
        qttests::ModalScript check;
        check.acknowledgeInformation();
        QTest::mouseClick(window.button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.operationRunning(), 60000);
        QVERIFY(bytesOf(m.shopArchive) != archiveBefore);

        std::vector<fs::path> taken;
        for (const auto& e : fs::directory_iterator(copies)) taken.push_back(e.path());
        // One run yields exactly one entry in the copies folder, which holds both the shop archive
        // and the system database under their own file names.
        QCOMPARE(taken.size(), size_t(1));
        QVERIFY(bytesOf(taken[0] / m.shopArchive.filename()) == archiveBefore);
        QVERIFY(bytesOf(taken[0] / m.systemDatabase.filename()) == systemBefore);

        // A folder that cannot be made: the operator is told, and the operation does not run.
        const fs::path blocked = dir.filePath(QStringLiteral("file")).toStdString();
        // A plain file stands where a folder is needed, so the sub folder under it cannot be
        // created.
        std::ofstream(blocked) << "x";
        window.setBackupFolder(QString::fromStdString((blocked / "sub").string()));
        // The archive as the first check left it; it must stay unchanged, because the refused
        // operation must not run.
        const std::string afterFirst = bytesOf(m.shopArchive);
        qttests::ModalScript refused;
        refused.acknowledgeInformation();
        QTest::mouseClick(window.button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.operationRunning(), 60000);
        QTRY_VERIFY(!refused.boxes().isEmpty());
        // The refusal is the only box, so the check never got as far as reporting anything.
        QCOMPARE(refused.boxes().size(), qsizetype(1));
        QVERIFY(refused.texts().front().startsWith(QStringLiteral("Copia degli archivi non riuscita: ")));
        QVERIFY(bytesOf(m.shopArchive) == afterFirst);

        // Clearing the folder switches copying off again, and the action's check follows it.
        window.setBackupFolder(QString());
        QVERIFY(!action->isChecked());
    }
};

VORLIX_QT_TEST(BackupBeforeRunningTest)
#include "BackupBeforeRunningTest.moc"
