// MDIForm1: the start-up frame. An empty multiple-document frame that opens the command window UTILITY when it
// loads. The command window is a window of its own: either can be closed without the other.
#pragma once

#include <QMainWindow>
#include <memory>

namespace vorlixqt {

class CommandWindow;

class StartFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit StartFrame(QWidget* parent = nullptr);
    ~StartFrame() override;

    // Shows the frame and opens the command window, not modal.
    void start();
    CommandWindow* commandWindow() const { return m_utility.get(); }

private:
    std::unique_ptr<CommandWindow> m_utility;
};

}  // namespace vorlixqt
