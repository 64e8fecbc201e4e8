/*
 * Formats the live progress line and turns the first Ctrl-C into a stop request. A file-scope
 * sig_atomic_t is shared by the handler, the InterruptStops constructor and destructor, and
 * requested(). The constructor clears it and installs the handler; the destructor restores the
 * earlier handler and clears it again.
 */
#include "cli/Progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
using Handler = void (*)(int);
Handler g_previous = SIG_DFL;

void onInterrupt(int) {
    // A second Ctrl-C restores the default handler and raises SIGINT again, so the program ends.
    if (g_interrupted) {
        // The second Ctrl-C: the default action, which ends the program.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    g_interrupted = 1;
}

std::string duration(long seconds) {
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

}  // namespace

std::string progressLine(long done, long total, long doneAtStart, double seconds) {
    // A total of zero or less yields an empty line and avoids dividing by it.
    if (total <= 0) return {};
    constexpr int kBar = 20;
    const long shown = std::clamp(done, 0L, total);
    // For example, done 1234 of 5000 fills 1234*20/5000 = 4 cells. A count past the total fills
    // the whole bar but is still printed as it is.
    const long filled = shown * kBar / total;
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kBar - filled), ' ') + "] " + std::to_string(done) + "/" +
                       std::to_string(total) + " ";
    const long walked = done - doneAtStart;
    // Rate and time left are shown only once rows were walked in this run. For example, 410 rows
    // in 1 s with 3766 left gives "410/s 0:09 left".
    if (walked > 0 && seconds > 0) {
        const double rate = walked / seconds;
        line += std::to_string(static_cast<long>(rate + 0.5)) + "/s ";
        line += duration(static_cast<long>((total - shown) / rate + 0.5)) + " left ";
    }
    return line;
}

InterruptStops::InterruptStops() {
    g_interrupted = 0;
    // std::signal rather than sigaction: the same code serves the Windows console's Ctrl-C.
    Handler previous = std::signal(SIGINT, onInterrupt);
    // If installing the handler fails, SIG_DFL is what the destructor restores.
    g_previous = previous == SIG_ERR ? SIG_DFL : previous;
}

InterruptStops::~InterruptStops() {
    std::signal(SIGINT, g_previous);
    g_interrupted = 0;
}

bool InterruptStops::requested() { return g_interrupted != 0; }

}  // namespace cli
