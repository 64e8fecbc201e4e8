// Not a test: takes the documentation's picture of the command window after a barcode check on a generated
// installation. Run it by name under a display (scripts/screenshot.sh runs it under Xvfb); it writes the file named
// by VORLIX_SCREENSHOT, or docs/command-window.png in the source tree.
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "qt/CommandWindow.h"
#include "qt/ModalScript.h"
#include "qt/QtTestRegistry.h"
#include "tools/SampleInstallation.h"

using namespace vorlixqt;

class ScreenshotTour : public QObject {
    Q_OBJECT

private slots:
    void commandWindowAfterBarcodeCheck() {
        QTemporaryDir dir;
        sample::SampleOptions options;
        options.seed = 3;
        options.articles = 300;
        auto made = sample::makeInstallation(dir.filePath(QStringLiteral("install")).toStdString(), options);
        QVERIFY2(made.isOk(), made.status().toString().c_str());

        CommandWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        qttests::ModalScript script;
        script.box(QMessageBox::Ok).file(QString::fromStdString(made->shopArchive.string()));
        script.acknowledgeInformation();
        QTest::mouseClick(window.button(QStringLiteral("CMDcerca")), Qt::LeftButton);
        QTRY_VERIFY(window.session().archiveOpen() && !window.operationRunning());
        QTest::mouseClick(window.button(QStringLiteral("CMDverbc")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window.operationRunning(), 60000);
        QVERIFY(script.unexpected().isEmpty());
        QTest::qWait(200);

        QString out = qEnvironmentVariable("VORLIX_SCREENSHOT");
        if (out.isEmpty()) out = QStringLiteral(VORLIX_SOURCE_DIR "/docs/command-window.png");
        QDir().mkpath(QFileInfo(out).absolutePath());
        QVERIFY(window.grab().save(out));
        qInfo("wrote %s", qPrintable(out));
    }
};

VORLIX_QT_TEST(ScreenshotTour)
#include "ScreenshotTour.moc"
