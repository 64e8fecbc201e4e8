// Everything an operation says to or asks of the operator. The Qt windows, the command line and the tests each
// implement it; operations depend on nothing else for talking to the operator.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace shell {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon { None, Information, Question, Exclamation, Critical };
enum class Answer { Ok, Cancel, Yes, No };

struct Message {
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    int defaultButton = 0;  // 0-based index among the buttons
    std::string title;      // empty: the application's title
};

struct FileRequest {
    std::string title;
    std::string filter;            // "Description|pattern|Description|pattern|" as the operations give it
    std::string defaultExtension;  // ".mdb"
    std::string fileName;          // proposed name
    int flags = 0;                 // the extra numeric option
};

struct PickColumn {
    std::string header;
    int width = 0;  // twips; 0 = default
};

struct PickRow {
    std::string tag;                 // returned when the row is chosen
    std::vector<std::string> cells;  // one per column
};

struct PickRequest {
    std::string caption;
    std::string instruction;
    std::string value;  // the value a match is sought for
    std::vector<PickColumn> columns;
    std::vector<PickRow> rows;
    bool inCommandWindow = false;  // shown by the command window in place of its panel (LISTA), not as FRMLISTA
};

// Thrown by an operator that has no answer for a question (a script or command line that ran out of answers).
// It ends the operation where it stands; front ends report it as a usage error.
class Unanswered : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown at the operation's next doEvents or progress once the operator has asked it to stop. It unwinds the
// operation like an engine error that ends it: what was done stays done.
class Stopped : public std::runtime_error {
public:
    Stopped() : std::runtime_error("stopped by the operator") {}
};

class Operator {
public:
    virtual ~Operator() = default;

    virtual Answer messageBox(const Message& message) = 0;
    // Returns the typed text; the empty text when cancelled.
    virtual std::string inputBox(const std::string& prompt, const std::string& title,
                                 const std::string& defaultText) = 0;
    // Returns the chosen path; the empty text when cancelled.
    virtual std::string fileDialog(const FileRequest& request) = 0;
    // Returns the tag of the chosen row; the empty text when nothing was chosen.
    virtual std::string pickList(const PickRequest& request) = 0;

    // The status box.
    virtual void setStatus(const std::string& text) = 0;
    virtual std::string status() const = 0;
    // Where the operation knows how far it is; front ends may show a bar.
    virtual void progress(long done, long total) { (void)done, (void)total; }
    // Let the window process pending events.
    virtual void doEvents() = 0;
    // Whether the operator has asked the running operation to stop (Stop button, Ctrl-C). Checked after each
    // doEvents and progress by the layer that presses buttons.
    virtual bool stopRequested() const { return false; }
};

}  // namespace shell
