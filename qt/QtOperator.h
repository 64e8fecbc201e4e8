// The operator interface over Qt: modal message boxes, input box and file dialog over the command window, the
// pick-list window FRMLISTA, and the command window's status box ARTICOLO.
#pragma once

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/Operator.h"

class QWidget;

namespace vorlixqt {

class QtOperator : public shell::Operator {
public:
    // Shows a list in the command window in place of its panel and waits for a click; returns the tag.
    using PanelList = std::function<std::string(const shell::PickRequest&)>;

    QtOperator(QWidget* window, QLineEdit* statusBox);

    void setPanelList(PanelList panelList) { m_panelList = std::move(panelList); }
    void setStatusBox(QLineEdit* statusBox) { m_statusBox = statusBox; }
    // Called after pending events were processed, so the window can show the session's state as it changes.
    void setOnEvents(std::function<void()> hook) { m_onEvents = std::move(hook); }
    // Shows how far the operation is (a total of 0: it does not know).
    void setOnProgress(std::function<void(long, long)> hook) { m_onProgress = std::move(hook); }
    // The Stop button: the running operation stops at its next doEvents or progress.
    void requestStop(bool stop = true) { m_stop = stop; }

    shell::Answer messageBox(const shell::Message& message) override;
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
    std::string fileDialog(const shell::FileRequest& request) override;
    std::string pickList(const shell::PickRequest& request) override;
    void setStatus(const std::string& text) override;
    std::string status() const override;
    void progress(long done, long total) override;
    void doEvents() override;
    bool stopRequested() const override { return m_stop; }

    // The title of message boxes and input boxes that give none.
    static QString applicationTitle();

private:
    QPointer<QWidget> m_window;
    QPointer<QLineEdit> m_statusBox;
    PanelList m_panelList;
    std::function<void()> m_onEvents;
    std::function<void(long, long)> m_onProgress;
    bool m_stop = false;
    QString m_lastDirectory;
    QElapsedTimer m_sinceEvents;
};

}  // namespace vorlixqt
