// The command window's state: the public variables every operation reads and writes, and the few window
// properties (caption, which controls are usable, focus, the file dialog's remembered name) the operations change.
// Both front ends show this state; operations change it only through the routines that own each variable.
#pragma once

#include <memory>
#include <string>

#include "archive/Archive.h"
#include "shell/Operator.h"

namespace shell {

inline constexpr const char* kDesignCaption = "Utility vorlix (14/07/2015)";

struct Session {
    // Variables of the command window, in the window's own order.
    std::shared_ptr<archive::Database> ARKDATI;      // the open shop archive
    std::unique_ptr<archive::RecordSet> RsTEMP1;     // walk of several operations
    std::unique_ptr<archive::RecordSet> RsTEMP2;     // per-row look-up of several operations
    std::string STRINGA_ARK;                         // path of the chosen archive (or of a side archive)
    std::shared_ptr<archive::Database> ARKSISTEMA;   // the open system database
    std::unique_ptr<archive::RecordSet> RS_SISTEMA;  // all rows of sys_dati_inst
    std::shared_ptr<archive::Database> ARKDATIimpo;  // side archive of the operation under way
    Answer risposta = Answer::Ok;                    // answer of the last question
    std::string CODproSEL;                           // code chosen in the pick list
    bool CODICEMANUALEPRO = false;
    bool CODICEMANUALESC = false;
    std::string strText;
    archive::Value VALORE;
    std::string catalogo;
    std::string TESTO;
    std::string CODICEART;
    std::string VMAGA;
    std::string tipo_articolo;
    std::string VARIANte;
    std::string chiamatoda;
    std::string SCUOLA;
    std::string CLAsse;
    std::string codice;
    std::string AZIONE;
    std::unique_ptr<archive::RecordSet> RSTEMPado;

    // Window properties.
    std::string caption = kDesignCaption;
    bool comandiEnabled = false;  // the frame with the 21 operation buttons
    bool comandiVisible = true;   // false while the producer list stands in its place
    bool cmdCercaEnabled = true;
    bool busy = false;  // an operation is running: the panel is locked
    std::string focus = "CMDcerca";
    std::string dialogFileName;  // the file dialog keeps its last file name across a cancel
    bool utilityOpen = true;     // false once an operation has closed the command window
    bool programEnded = false;   // an operation has ended the program

    bool archiveOpen() const { return ARKDATI != nullptr; }
};

}  // namespace shell
