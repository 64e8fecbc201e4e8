// The command window's buttons: control name, caption, guard, routine and argument, with their places in twips.
// Both front ends build their panel from this one table; ops/Commands.h binds each routine.
#pragma once

#include <span>
#include <string_view>

namespace shell {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;  // twips
};

struct ButtonSpec {
    std::string_view control;
    std::string_view caption;
    bool guarded;               // the click asks ArchivioSelezionato first
    std::string_view routine;   // the routine the click runs
    std::string_view argument;  // passed to the routine ("bc" / "CODCASA"), mostly empty
    bool inFrame;               // inside the frame `comandi` (usable only once an archive is open)
    bool available;             // false: the operator can never press it
    Rect place;                 // inside the frame: relative to the frame
    int tabIndex;               // -1 when none is fixed
};

// Every button, "Cerca archivio" first, then the framed buttons row by row, then the two outside the frame.
std::span<const ButtonSpec> commandButtons();
// Control names are matched without regard to case; nullptr when there is no such button.
const ButtonSpec* findButton(std::string_view control);

// Window layout, twips.
inline constexpr int kClientWidth = 9705;
inline constexpr int kClientHeight = 7185;
inline constexpr Rect kFrameComandi{120, 360, 8175, 4455};
inline constexpr std::string_view kFrameCaption = "Comandi";
inline constexpr Rect kStatusBox{0, 6720, 8175, 375};  // `ARTICOLO`: background RGB 192,192,255, red text
inline constexpr Rect kLista{3240, 0, 1020, 375};      // hidden list view, shown in place of the frame
inline constexpr int kTwipsPerPixelAt96Dpi = 15;

}  // namespace shell
