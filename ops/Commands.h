// Binds each button of the command panel to its operation and presses buttons the way the command window does:
// the panel lock, the guard, the routine, and the boundary where an engine error that ends an operation is shown.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/CommandPanel.h"

namespace shell {
class Operator;
struct Session;
}  // namespace shell

namespace ops {

using Routine = std::function<void(shell::Session&, shell::Operator&, const std::string& argument)>;

struct Command {
    const shell::ButtonSpec* button;
    Routine routine;  // empty while the operation is not built yet
    bool built() const { return static_cast<bool>(routine); }
};

// Every button of the panel in the order of shell::commandButtons().
const std::vector<Command>& commands();
// Without regard to case; nullptr for an unknown control.
const Command* findCommand(std::string_view control);

// Who presses: the operator in the window, or the command line, which also reaches the buttons the window keeps
// from the operator (Command4).
enum class Reach { Operator, Headless };

// Whether the button can be pressed in the window's present state. Nothing can once an operation has closed the
// command window or ended the program.
bool isEnabled(const shell::Session& session, const shell::ButtonSpec& button, Reach reach = Reach::Operator);

enum class Outcome {
    Completed,    // the routine ran to its end (or the guard refused, after its message)
    Refused,      // the guard answered no
    Failed,       // an engine error ended the operation; it was shown to the operator
    Stopped,      // the operator stopped it; what it had done is kept and committed, and the front end says so
    NotBuilt,     // the button has no operation yet
    Unavailable,  // the button cannot be pressed now (panel disabled or locked, unknown control)
};

struct PressResult {
    Outcome outcome = Outcome::Completed;
    int errorNumber = 0;
    std::string errorText;
};

// Presses a button. The panel is locked while the operation runs. An archive::DbError that ends the operation is
// shown in a message box with its number and text; the window then returns to its normal state with the archive
// still open and everything written before the error kept. A stop the operator asks for (shell::Operator::
// stopRequested) ends the operation at its next doEvents or progress the same way, without a box: the outcome is
// Stopped. shell::Unanswered passes through (after unlocking).
PressResult press(shell::Session& session, shell::Operator& op, std::string_view control,
                  Reach reach = Reach::Operator);

// The message shown for an engine error that ends an operation.
std::string errorMessage(int number, const std::string& text);

}  // namespace ops
