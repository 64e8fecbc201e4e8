/*
 * Keeps the command window's buttons in one compile-time array of ButtonSpec, with the framed ones
 * placed on a three-column, seven-row grid by cell(). commandButtons hands out the whole array as
 * a span. findButton walks the array in order and compares control names without regard to ASCII
 * case. Both return views into the static array, so the span, the names and the pointers they give
 * out stay valid for the whole program.
 */
#include "shell/CommandPanel.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {
namespace {

// Size shared by every framed button. With these starts the gap between the first two columns is
// 55 twips (2520 - 50 - 2415), the next one is 105, and each row gap is 105 (840 - 240 - 495).
constexpr int kW = 2415;
constexpr int kH = 495;
// Left edges of the three columns and top edges of the seven rows, relative to the frame; 3 × 7
// gives the 21 framed places.
constexpr int kCol[] = {50, 2520, 5040};
constexpr int kRow[] = {240, 840, 1440, 2040, 2640, 3240, 3840};

// Has no bounds check: row must be 0..6 and col 0..2, and because kButtons is constexpr an index
// outside those ranges fails to compile. Example: cell(2, 1) gives {2520, 1440, 2415, 495}.
constexpr Rect cell(int row, int col) { return {kCol[col], kRow[row], kW, kH}; }

// `veralunni` and `Command5` stand outside the frame and are usable before an archive is open; their operations
// need the open archive, so their clicks ask the guard as well.
constexpr std::array kButtons{
    ButtonSpec{"CMDcerca", "Cerca archivio", false, "CercaArchivio", "", false, true, {120, 0, kW, 375}, 1},
    ButtonSpec{"Command4", "", true, "ControllaFatture", "", true, false, cell(0, 0), -1},
    ButtonSpec{"Command2", "Aggiorna codicecasa da barcode", true, "AggiornaCodiceCasaBarcode", "bc", true, true,
               cell(0, 1), -1},
    ButtonSpec{"aggcodice", "Aggiorna codice specifico fornitore", false, "AggiornaCodiceSpecifico", "", true, true,
               cell(0, 2), -1},
    ButtonSpec{"CMDverbc", "Controlla barcode principale con altri barcode", true, "ControllaBarcode", "", true, true,
               cell(1, 0), -1},
    ButtonSpec{"Command3", "Aggiorna barcode da codicecasa", true, "AggiornaCodiceCasaBarcode", "CODCASA", true, true,
               cell(1, 1), -1},
    ButtonSpec{"Eliminaap", "Elimina operazioni riferimento anno precedente", true, "EliminaOperazioniAnnoPrecedente",
               "", true, true, cell(1, 2), -1},
    ButtonSpec{"contr_fornitore", "Controlla codice fornitore in anagrafica articoli", true, "ControllaFornitore", "",
               true, true, cell(2, 0), -1},
    ButtonSpec{"AZZPOSFORM", "Azzera posizionamento form", false, "AzzeraPosizioniForm", "", true, true, cell(2, 1),
               -1},
    ButtonSpec{"cmdACCorpa", "Accorpa due archivi vorlix", false, "AccorpaArchivi", "", true, true, cell(2, 2), -1},
    ButtonSpec{"Command1", "Aggiorna prezzi da Vorlix 1.x", true, "AggiornaPrezzi", "", true, true, cell(3, 0), -1},
    ButtonSpec{"ricPRENOT", "Ricalcola prenotazioni", true, "RicalcolaPrenotazioni", "", true, true, cell(3, 1), -1},
    ButtonSpec{"cmdRicodifica", "Ricodifica articoli doppi", false, "RicodificaDoppi", "", true, true, cell(3, 2), -1},
    ButtonSpec{"cmdimportaado", "Importa adozioni", false, "ImportaAdozioni", "", true, true, cell(4, 0), -1},
    ButtonSpec{"contrallaanag", "Controlla anagrafica clienti, fornitori,conti,articoli.", true, "ControllaAnagrafiche",
               "", true, true, cell(4, 1), -1},
    ButtonSpec{"aggforni", "Aggiorna codice fornit. su ordini da codice fornit. su articoli ", true,
               "AggiornaFornitoreOrdini", "", true, true, cell(4, 2), -1},
    ButtonSpec{"catalogorcs", "Aggiorna catalogo da archivio", false, "AggiornaCatalogo", "", true, true, cell(5, 0),
               -1},
    ButtonSpec{"codicedacatalogo", "Aggiorna codice articolo del fornitore da catalogo", true,
               "CodiceFornitoreDaCatalogo", "", true, true, cell(5, 1), -1},
    ButtonSpec{"convARK", "Verifica e aggiorna campi database", false, "VerificaCampi", "", true, true, cell(5, 2), -1},
    ButtonSpec{"canprod", "Elimina produttore con tutti gli articoli ed i movimenti inseriti", false,
               "ElencoProduttori", "", true, true, cell(6, 0), -1},
    ButtonSpec{"eliminaart", "Elimina articoli ed i movimenti inseriti", false, "EliminaArticolo", "", true, true,
               cell(6, 1), -1},
    ButtonSpec{"aggcodcasa", "Aggiorna codicecasa da altro archivio vorlix", false, "CodiceCasaDaArchivio", "", true,
               true, cell(6, 2), -1},
    ButtonSpec{"veralunni",
               "Controlla numero alunni",
               true,
               "ControllaNumeroAlunni",
               "",
               false,
               true,
               {120, 4920, kW, kH},
               25},
    ButtonSpec{"Command5",
               "Ripresa Scorta minima da anno precedente",
               true,
               "RipresaScortaMinima",
               "",
               false,
               true,
               {2640, 4920, kW, kH},
               26},
};

// Lengths must match first, so "CMDcerca " never matches "CMDcerca". Each byte goes through
// unsigned char because std::tolower is undefined for negative values other than EOF. Example:
// "azzposform" matches "AZZPOSFORM".
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::span<const ButtonSpec> commandButtons() { return kButtons; }

// Linear scan in table order. The control names differ even when case is ignored, so at most one
// button can match.
const ButtonSpec* findButton(std::string_view control) {
    for (const ButtonSpec& b : kButtons)
        if (sameName(b.control, control)) return &b;
    return nullptr;
}

}  // namespace shell
