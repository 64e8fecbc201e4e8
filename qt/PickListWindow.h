// FRMLISTA: the modal window in which the operator picks one entry of a list an operation has prepared. It
// returns the tag of the entry clicked last, or the empty text when the operator closed it from its title bar.
#pragma once

#include <QDialog>
#include <QString>

#include "shell/Operator.h"

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlixqt {

class PickListWindow : public QDialog {
    Q_OBJECT
public:
    explicit PickListWindow(QWidget* parent = nullptr);

    // Fills the list and the two text boxes and sets the caption (the caller's part before showing it).
    void fill(const shell::PickRequest& request);
    // CODproSEL: the tag of the entry clicked last; empty after loading and after a close from the title bar.
    const QString& chosenTag() const { return m_chosenTag; }

    static constexpr int kTagRole = Qt::UserRole;

public slots:
    void reject() override;

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void entryClicked(QTreeWidgetItem* item);

    QLineEdit* m_descampo;
    QLineEdit* m_txtdasss;
    QTreeWidget* m_lista;
    QString m_chosenTag;
    bool m_closingByDoubleClick = false;
};

// Puts the columns and rows of a request into a list view (report view; the tag of each row under kTagRole).
void fillListView(QTreeWidget* list, const shell::PickRequest& request, qreal dpi);

}  // namespace vorlixqt
