// Progress and Ctrl-C for headless runs: the text of the live progress line, and the interrupt that asks the running
// operation to stop.
#pragma once

#include <string>

namespace cli {

// "[#####               ] 1234/5000 410/s 0:09 left": the bar, the count, the rate and the time left at that
// rate, for `seconds` spent on `done - doneAtStart` rows. Rate and time are left out until there is one.
std::string progressLine(long done, long total, long doneAtStart, double seconds);

// While one lives, Ctrl-C (SIGINT) asks the running operation to stop instead of ending the program; a second
// Ctrl-C ends it as usual. The handler it replaced comes back when it goes.
class InterruptStops {
public:
    InterruptStops();
    ~InterruptStops();
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;

    // Whether Ctrl-C has been pressed since it was made.
    static bool requested();
};

}  // namespace cli
