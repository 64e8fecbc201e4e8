// A push button whose caption wraps onto several lines, as the long captions of the command panel need.
// text() stays the caption as given.
#pragma once

#include <QPushButton>

namespace vorlixqt {

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    explicit CommandButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vorlixqt
