// FRMLISTA: what the caller puts in, and the result its events leave.
#include <QLineEdit>
#include <QTreeWidget>

#include "qt/PickListWindow.h"
#include "qt/QtOperator.h"
#include "qt/QtTestRegistry.h"

using namespace vorlixqt;

namespace {

// Builds a request of rows entries (rows must not exceed 3, the size of names), each tagged E plus
// its position from 1. Example: rows = 3 gives E1 ZANICHELLI, E2 MONDADORI, E3 LATERZA; the tag is
// also the first column's text.
shell::PickRequest publishers(int rows) {
    shell::PickRequest r;
    r.caption = "Editori";
    r.instruction = "Selezionare l'editore corrispondente";
    r.value = "ZANICHELLI ED.";
    r.columns = {{"Codice", 1200}, {"Descrizione", 4000}};
    const char* names[] = {"ZANICHELLI", "MONDADORI", "LATERZA"};
    for (int i = 0; i < rows; ++i)
        r.rows.push_back({"E" + std::to_string(i + 1), {"E" + std::to_string(i + 1), names[i]}});
    return r;
}

// The list is found by its object name LISTA; the helpers below need it to exist.
QTreeWidget* listOf(QWidget* w) { return w->findChild<QTreeWidget*>(QStringLiteral("LISTA")); }

// Clicks the centre of the row's rectangle, in viewport coordinates, as the list's mouse events
// arrive there.
void clickRow(QTreeWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
}

// Below the last row: an empty area of the list.
QPoint emptyArea(QTreeWidget* list) { return QPoint(10, list->viewport()->height() - 5); }

}  // namespace

class PickListWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Before fill the window keeps its design title Form1; after it, caption, instruction and
    // value come from the request, the value in bold dark blue, and no tag is chosen yet.
    void showsWhatTheCallerFilledIn() {
        PickListWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Form1"));
        w.fill(publishers(3));
        QCOMPARE(w.windowTitle(), QStringLiteral("Editori"));
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("descampo"))->text(),
                 QStringLiteral("Selezionare l'editore corrispondente"));
        auto* value = w.findChild<QLineEdit*>(QStringLiteral("txtdasss"));
        QCOMPARE(value->text(), QStringLiteral("ZANICHELLI ED."));
        QCOMPARE(value->palette().color(QPalette::Text), QColor(0, 0, 192));
        QVERIFY(value->font().bold());
        QTreeWidget* list = listOf(&w);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Descrizione"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("MONDADORI"));
        QVERIFY(w.chosenTag().isEmpty());

        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus is checked only once the window is active, since the focus widget belongs to
        // the active window.
        QCOMPARE(QApplication::focusWidget(), list);
    }

    // Each row: clicks on rows (-1: an empty area), how the window closes, the result.
    void events_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("result");
        // Double clicking row 2 chooses its tag, E3 (position plus one).
        QTest::newRow("double click on an entry chooses it") << 3 << QList<int>{} << "dblclick 2"
                                                             << "E3";
        // Clicks on rows 0 and 1 leave E2; a double click on the empty area closes the window
        // without changing it.
        QTest::newRow("last click wins, double click on empty area") << 3 << QList<int>{0, 1} << "dblclick -1"
                                                                     << "E2";
        // Closing the window drops the clicked choice: the result is empty.
        QTest::newRow("close box after clicks") << 3 << QList<int>{0, 2} << "close"
                                                << "";
        QTest::newRow("empty list closed") << 0 << QList<int>{} << "close"
                                           << "";
        QTest::newRow("empty list double clicked") << 0 << QList<int>{} << "dblclick -1"
                                                   << "";
    }
    void events() {
        QFETCH(int, rows);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, close);
        QFETCH(QString, result);

        PickListWindow w;
        w.fill(publishers(rows));
        QTreeWidget* list = listOf(&w);
        QString afterClicks;
        // exec blocks in its own loop, so the driving code is queued to run inside that loop, once
        // the window is open.
        QTimer::singleShot(0, [&] {
            for (int row : clicks) clickRow(list, row);
            // Recorded before closing, to show that a single click already sets the result.
            afterClicks = w.chosenTag();
            if (close.startsWith(QStringLiteral("dblclick"))) {
                // "dblclick 2" gives 2; "dblclick -1" gives -1, the empty area.
                const int row = close.section(QLatin1Char(' '), 1).toInt();
                const QPoint at = row < 0 ? emptyArea(list) : list->visualItemRect(list->topLevelItem(row)).center();
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            } else {
                w.close();
            }
        });
        w.exec();
        // Example: clicks {0, 2} must have left E3 before the close.
        if (!clicks.isEmpty()) QCOMPARE(afterClicks, QStringLiteral("E%1").arg(clicks.back() + 1));
        QCOMPARE(w.chosenTag(), result);
        // Whatever the way out, exec returns only with the window hidden.
        QVERIFY(!w.isVisible());
    }

    // Keys have no effect of their own: before or after a click, moving through the list, Return and Escape leave
    // the window open and the result as it was.
    void keysChooseNothing_data() {
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QString>("result");
        // -1 means no row is clicked.
        QTest::newRow("nothing clicked") << -1 << "";
        QTest::newRow("after a click") << 1 << "E2";
    }
    void keysChooseNothing() {
        QFETCH(int, clicked);
        QFETCH(QString, result);
        PickListWindow w;
        w.fill(publishers(3));
        bool openAfterKeys = false;
        QString afterKeys = QStringLiteral("unset");
        QTimer::singleShot(0, [&] {
            QTreeWidget* list = listOf(&w);
            if (clicked >= 0) clickRow(list, clicked);
            // Each key is sent both to the list and to the window itself, so neither handles it by
            // choosing or closing.
            for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Escape}) {
                QTest::keyClick(list, key);
                QTest::keyClick(&w, key);
            }
            // Both values are taken before the double click that ends the test.
            openAfterKeys = w.isVisible();
            afterKeys = w.chosenTag();
            // The double click on the empty area closes the window so exec returns; it must not
            // change the result.
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, emptyArea(list));
        });
        w.exec();
        QVERIFY(openAfterKeys);
        QCOMPARE(afterKeys, result);
        QCOMPARE(w.chosenTag(), result);
    }

    // Through the operator interface: a fresh window each time, whose result is the tag.
    void operatorLoadsAFreshWindow() {
        // The owner parents the dialogs; there is no status box.
        QWidget owner;
        QtOperator op(&owner, nullptr);
        // pickList runs the window modally and blocks, so the answer is queued beforehand and
        // finds the window as the active modal widget.
        QTimer::singleShot(0, [] {
            auto* w = qobject_cast<PickListWindow*>(QApplication::activeModalWidget());
            QVERIFY(w);
            QTreeWidget* list = listOf(w);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualItemRect(list->topLevelItem(0)).center());
        });
        QCOMPARE(op.pickList(publishers(2)), std::string("E1"));
        // The previous call chose E1, yet this window has no tag: each call builds a new window.
        QTimer::singleShot(0, [] {
            auto* w = qobject_cast<PickListWindow*>(QApplication::activeModalWidget());
            QVERIFY(w);
            QVERIFY(w->chosenTag().isEmpty());
            w->close();
        });
        // Closed without a double click, pickList returns an empty string.
        QCOMPARE(op.pickList(publishers(2)), std::string());
    }
};

// Registers the class under its name; as it ends in Test, it runs when no class is named.
VORLIX_QT_TEST(PickListWindowTest)
#include "PickListWindowTest.moc"
