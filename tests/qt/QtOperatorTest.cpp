// The operator interface over Qt: message boxes exactly as asked, the input box, the file dialog and its filters,
// the status box.
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>

#include "qt/FileFilter.h"
#include "qt/ModalScript.h"
#include "qt/QtOperator.h"
#include "qt/QtTestRegistry.h"

using namespace vorlixqt;
using SB = QMessageBox::StandardButton;

// The shell's enums are declared as meta types so the data tables can hold them as columns.
Q_DECLARE_METATYPE(shell::Buttons)
Q_DECLARE_METATYPE(shell::Icon)
Q_DECLARE_METATYPE(shell::Answer)

namespace {

// The names the dialog lists in its current folder.
QStringList listedNames(QFileDialog* dialog) {
    // Looks for the dialog's child view named listView; when none is found, the list is empty.
    auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (!view) return names;
    // The view's root index is the current folder; its rows are the listed entries, sorted so the
    // comparison ignores their order.
    const QModelIndex root = view->rootIndex();
    for (int i = 0; i < view->model()->rowCount(root); ++i) names << view->model()->index(i, 0, root).data().toString();
    names.sort();
    return names;
}

}  // namespace

class QtOperatorTest : public QObject {
    Q_OBJECT

private slots:
    // Each row: the operator's request, the box expected, the button clicked and the answer. The
    // default is an index into the buttons in order: YesNo with 1 gives No, YesNoCancel with 2
    // gives Cancel.
    void messageBoxes_data() {
        QTest::addColumn<shell::Buttons>("buttons");
        QTest::addColumn<shell::Icon>("icon");
        QTest::addColumn<int>("defaultButton");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<SB>>("expectButtons");
        QTest::addColumn<QMessageBox::Icon>("expectIcon");
        QTest::addColumn<SB>("expectDefault");
        QTest::addColumn<SB>("click");
        QTest::addColumn<shell::Answer>("answer");

        const QList<SB> yesNo{SB::Yes, SB::No};
        // Icon None shows no icon; an empty title falls back to the application name.
        QTest::newRow("information") << shell::Buttons::Ok << shell::Icon::None << 0 << "" << QList<SB>{SB::Ok}
                                     << QMessageBox::NoIcon << SB::Ok << SB::Ok << shell::Answer::Ok;
        QTest::newRow("confirmation, No default")
            << shell::Buttons::YesNo << shell::Icon::Information << 1 << "" << yesNo << QMessageBox::Information
            << SB::No << SB::Yes << shell::Answer::Yes;
        QTest::newRow("confirmation answered No")
            << shell::Buttons::YesNo << shell::Icon::Question << 0 << "Titolo" << yesNo << QMessageBox::Question
            << SB::Yes << SB::No << shell::Answer::No;
        // Exclamation is shown as a Warning icon.
        QTest::newRow("three buttons") << shell::Buttons::YesNoCancel << shell::Icon::Exclamation << 2 << ""
                                       << QList<SB>{SB::Yes, SB::No, SB::Cancel} << QMessageBox::Warning << SB::Cancel
                                       << SB::Cancel << shell::Answer::Cancel;
        QTest::newRow("ok cancel, critical")
            << shell::Buttons::OkCancel << shell::Icon::Critical << 0 << "" << QList<SB>{SB::Ok, SB::Cancel}
            << QMessageBox::Critical << SB::Ok << SB::Cancel << shell::Answer::Cancel;
    }
    void messageBoxes() {
        QFETCH(shell::Buttons, buttons);
        QFETCH(shell::Icon, icon);
        QFETCH(int, defaultButton);
        QFETCH(QString, title);
        QFETCH(QList<SB>, expectButtons);
        QFETCH(QMessageBox::Icon, expectIcon);
        QFETCH(SB, expectDefault);
        QFETCH(SB, click);
        QFETCH(shell::Answer, answer);

        QWidget owner;
        QtOperator op(&owner, nullptr);
        qttests::ModalScript script;
        script.box(click);
        // Markup and trailing spaces in the text must reach the box unchanged.
        const std::string text = "Confermare con la cancellazione del produttore <b>X</b> (1)  con tutti ?  ";
        QCOMPARE(op.messageBox({text, buttons, icon, defaultButton, title.toStdString()}), answer);
        QCOMPARE(script.boxes().size(), 1);
        const qttests::SeenBox& seen = script.boxes().front();
        QCOMPARE(seen.text, QString::fromStdString(text));
        // The box shows the text as written, so <b> appears as characters.
        QCOMPARE(seen.plainText, true);
        // "Vorlix Utility" is the application name the test main sets.
        QCOMPARE(seen.title, title.isEmpty() ? QStringLiteral("Vorlix Utility") : title);
        QList<SB> shown = seen.buttons;
        // Both lists are sorted because the order in which a box lays out its buttons is not what
        // is checked, only which buttons it has.
        std::sort(shown.begin(), shown.end());
        std::sort(expectButtons.begin(), expectButtons.end());
        QCOMPARE(shown, expectButtons);
        QCOMPARE(seen.icon, expectIcon);
        QCOMPARE(seen.defaultButton, expectDefault);
    }

    // Escape takes the box's own way out: No for a Yes/No question, never Yes.
    void escapeNeverConfirms() {
        // Default index 1 makes No the default; Escape must give No.
        QWidget owner;
        QtOperator op(&owner, nullptr);
        qttests::ModalScript script;
        script.step([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(op.messageBox({"SICURI DI PROCEDERE CON LA CANCELLAZIONE ?  ", shell::Buttons::YesNo,
                                shell::Icon::Information, 1}),
                 shell::Answer::No);
    }

    void inputBox() {
        QWidget owner;
        QtOperator op(&owner, nullptr);
        QString prompt, title, proposed;
        qttests::ModalScript script;
        // The first step records what the box shows and accepts "t01"; the second cancels the next
        // input box.
        script.step([&](QWidget* w) {
            auto* box = qobject_cast<QInputDialog*>(w);
            prompt = box->labelText();
            title = box->windowTitle();
            proposed = box->textValue();
            box->setTextValue(QStringLiteral("t01"));
            box->accept();
        });
        script.step([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QCOMPARE(op.inputBox("Digitare il codice dell'utente:", "Azzera posizionamento videate", "TUTTI"), "t01");
        QCOMPARE(prompt, QStringLiteral("Digitare il codice dell'utente:"));
        QCOMPARE(title, QStringLiteral("Azzera posizionamento videate"));
        QCOMPARE(proposed, QStringLiteral("TUTTI"));
        // A cancelled input box returns empty, not the proposed TUTTI.
        QCOMPARE(op.inputBox("Codice:", "", "TUTTI"), std::string());
    }

    void statusBox() {
        QLineEdit box;
        // No owner; the line edit is the status box.
        QtOperator op(nullptr, &box);
        op.setStatus("A001  DIVINA COMMEDIA");
        QCOMPARE(box.text(), QStringLiteral("A001  DIVINA COMMEDIA"));
        // The status is read back from the box, including what the operator typed.
        box.setText(QStringLiteral("typed"));
        QCOMPARE(op.status(), std::string("typed"));
    }

    // Operation filters come as description|pattern| pairs; each becomes a name filter
    // "description (patterns)".
    void filterTranslation_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("entries");
        // A description that already ends with its pattern in parentheses is kept as it is.
        QTest::newRow("archive") << "File dati (*.mdb)|*.mdb|" << QStringList{"File dati (*.mdb)"};
        QTest::newRow("one named file") << "File dati (rcs.mdb)|rcs.mdb|" << QStringList{"File dati (rcs.mdb)"};
        QTest::newRow("description only") << "File copia dati (*.mdb)" << QStringList{"File copia dati (*.mdb)"};
        // A lone description without a pattern gets (*).
        QTest::newRow("description without pattern") << "File copia dati" << QStringList{"File copia dati (*)"};
        // Text after the last complete pair is dropped.
        QTest::newRow("dangling description after a pair")
            << "File dati (vorlix.mdb)|vorlix.mdb|vorlixexp.mdb" << QStringList{"File dati (vorlix.mdb)"};
        // With no opening parenthesis the pattern is appended: "File dati multi.mdb) (multi.mdb)".
        QTest::newRow("missing opening parenthesis")
            << "File dati multi.mdb)|multi.mdb|" << QStringList{"File dati multi.mdb) (multi.mdb)"};
        // Semicolons between patterns become spaces: "*.mdb;*.MDE" gives "*.mdb *.MDE".
        QTest::newRow("two pairs, several patterns")
            << "Archivi|*.mdb;*.MDE|Tutti|*.*|" << QStringList{"Archivi (*.mdb *.MDE)", "Tutti (*.*)"};
        // Parentheses inside a pattern are removed: "a(b).mdb" gives "ab.mdb".
        QTest::newRow("unreadable pattern characters") << "Strano|a(b).mdb|" << QStringList{"Strano (ab.mdb)"};
        QTest::newRow("empty") << "" << QStringList{};
        // Empty descriptions and patterns give no entry at all.
        QTest::newRow("bars only") << "||" << QStringList{};
    }
    void filterTranslation() {
        QFETCH(QString, filter);
        QFETCH(QStringList, entries);
        QCOMPARE(nameFiltersFromOperation(filter.toStdString()), entries);
    }

    // The dialogs of the operations, odd filters included: the title, the offered files, and the chosen path.
    void fileDialogs_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("archive selection") << "File dati (*.mdb)|*.mdb|"
                                           << "" << QStringList{"ARCHIVIO.MDB", "multi.mdb", "vorlix.mdb"};
        QTest::newRow("copy archive, description only") << "File copia dati (*.mdb)"
                                                        << "" << QStringList{"ARCHIVIO.MDB", "multi.mdb", "vorlix.mdb"};
        QTest::newRow("dangling description") << "File dati (vorlix.mdb)|vorlix.mdb|vorlixexp.mdb"
                                              << "" << QStringList{"vorlix.mdb"};
        QTest::newRow("missing parenthesis") << "File dati multi.mdb)|multi.mdb|"
                                             << "mdb" << QStringList{"multi.mdb"};
    }
    void fileDialogs() {
        QFETCH(QString, filter);
        QFETCH(QString, proposed);
        QFETCH(QStringList, offered);

        QTemporaryDir dir;
        // note.txt matches none of the filters and must never be offered.
        for (const char* name : {"ARCHIVIO.MDB", "multi.mdb", "vorlix.mdb", "note.txt"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QWidget owner;
        QtOperator op(&owner, nullptr);
        // The chosen file is the first offered, with its full path.
        const QString chosen = dir.filePath(offered.front());
        QString title;
        QStringList listed;
        QString selectedFilter;
        qttests::ModalScript script;
        // First dialog: pointed at the folder, then cancelled with an empty path.
        script.file(QString(), [&](QFileDialog* d) { d->setDirectory(dir.path()); });
        script.step([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            title = d->windowTitle();
            selectedFilter = d->selectedNameFilter();
            d->setDirectory(dir.path());
            // The folder is read in the background, so the listing and the selection settle after a while; on a
            // busy machine accepting earlier makes the dialog refuse the file with a message box of its own.
            (void)QTest::qWaitFor([&] { return listedNames(d) == offered; }, 20000);
            listed = listedNames(d);
            // A late directory load resets the selection: select again until it holds. Once the file-name box has
            // the focus, selectFile leaves its text alone, so the name is also typed there.
            const QStringList wanted{chosen};
            auto* nameEdit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Accept is invoked only once the selection holds, directly and by name, so it runs at
            // once.
            if (QTest::qWaitFor(
                    [&] {
                        if (d->selectedFiles() != wanted) {
                            d->selectFile(chosen);
                            if (nameEdit && d->selectedFiles() != wanted) nameEdit->setText(offered.front());
                        }
                        return d->selectedFiles() == wanted;
                    },
                    20000))
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            else
                d->reject();  // the comparison below then fails instead of the test hanging
        });
        // The same request is made twice: the first dialog is cancelled, the second answered with
        // the chosen file.
        shell::FileRequest request{"Selezionare il database", filter.toStdString(), "mdb", proposed.toStdString(), 1};
        QCOMPARE(op.fileDialog(request), std::string());  // cancelled
        QCOMPARE(op.fileDialog(request), chosen.toStdString());
        QVERIFY(script.done());
        QCOMPARE(title, QStringLiteral("Selezionare il database"));
        QCOMPARE(listed, offered);
        // The dialog starts on the first translated filter.
        QCOMPARE(selectedFilter, nameFiltersFromOperation(filter.toStdString()).value(0));
    }
};

// Registers the class so the shared test executable runs it.
VORLIX_QT_TEST(QtOperatorTest)
#include "QtOperatorTest.moc"
