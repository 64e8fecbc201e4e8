// Catalog of the on-disk tables and fields the operations use, spelled as the shop application writes them in its
// files. The engine matches names without regard to case, so an operation may concatenate these constants into its
// statements whatever spelling its own text uses elsewhere. One namespace per table: kTable is the table's name,
// the other constants its fields.
#pragma once

namespace archive::tables {

// ---- Shop archive (VORLIX.MDB, password kShopPassword) ----

namespace art {  // articles, one row per article
inline constexpr char kTable[] = "VLX_art";
inline constexpr char kCodice[] = "CODICE";          // article code
inline constexpr char kDescriz[] = "DESCRIZ";        // description or title
inline constexpr char kBc[] = "bc";                  // main barcode
inline constexpr char kCodiceCasa[] = "CODICECASA";  // publisher's code (an EAN when 13 characters long)
inline constexpr char kCodicePro[] = "CODICEPRO";    // producer (publisher) code
inline constexpr char kCodiceFo[] = "codicefo";      // usual supplier code
inline constexpr char kCodIva[] = "CODIVA";
inline constexpr char kCodMat[] = "CODMAT";  // subject code
inline constexpr char kAutore[] = "AUTORE";
inline constexpr char kVolume[] = "VOLUME";
inline constexpr char kPrezzo[] = "PREZZO";
inline constexpr char kTart[] = "tart";        // article type: E, A, L, V ... (stock per issue or variant)
inline constexpr char kUltedes[] = "ULTEDES";  // article kind, "LIB" for books
inline constexpr char kPrezzoAnnoPrec[] = "PREZZOannoprec";
}  // namespace art

namespace bca {  // alternative barcodes
inline constexpr char kTable[] = "VLX_bca";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kBc[] = "bc";
}  // namespace bca

namespace pro {  // producers (publishers)
inline constexpr char kTable[] = "VLX_pro";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kDescriz[] = "descriz";
inline constexpr char kCap[] = "CAP";
inline constexpr char kCitta[] = "CITTA";
inline constexpr char kFornitore[] = "fornitore";
inline constexpr char kFornitore2[] = "fornitore2";
inline constexpr char kCodiceLibr[] = "codicelibr";  // last running number of the producer's article codes
}  // namespace pro

namespace fo {  // suppliers
inline constexpr char kTable[] = "VLX_fo";
inline constexpr char kCodice[] = "codice";
inline constexpr char kRagsoc[] = "ragsoc";
inline constexpr char kIndirizzo[] = "INDIRIZZO";
inline constexpr char kCitta[] = "CITTA";
inline constexpr char kCap[] = "CAP";
inline constexpr char kProv[] = "PROV";
inline constexpr char kPartitaIva[] = "PIVA";
}  // namespace fo

namespace cl {  // customers
inline constexpr char kTable[] = "VLX_cl";
inline constexpr char kCodice[] = "codice";
inline constexpr char kRagsoc[] = "ragsoc";
inline constexpr char kIndirizzo[] = "INDIRIZZO";
inline constexpr char kCitta[] = "CITTA";
inline constexpr char kCap[] = "CAP";
inline constexpr char kProv[] = "PROV";
inline constexpr char kCodFisc[] = "CODFISC";
}  // namespace cl

namespace con {  // accounts
inline constexpr char kTable[] = "VLX_CON";
inline constexpr char kCodice[] = "codice";
inline constexpr char kDescrizion[] = "DESCRIZion";
inline constexpr char kCaricatoAutomaticamente[] = "CARICATO AUTOMATICAMENTE";  // account loaded automatically
}  // namespace con

namespace ord {  // orders to suppliers, one row per article and supplier
inline constexpr char kTable[] = "VLX_ORD";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kFornit[] = "FORNIT";
inline constexpr char kQuantita[] = "QUANTITA";
inline constexpr char kQuant[] = "QUANT";
inline constexpr char kMaga[] = "MAGA";
inline constexpr char kCodBase[] = "CODBASE";  // the supplier's own code for the article
inline constexpr char kData[] = "DATA";
}  // namespace ord

namespace ditt {  // company settings, one row
inline constexpr char kTable[] = "VLX_DITT";
inline constexpr char kRagsoc[] = "RAGSOC";
inline constexpr char kMagace[] = "MAGACE";            // central warehouse
inline constexpr char kCodAnnoPrec[] = "codannoprec";  // company code of the previous year
inline constexpr char kAnno[] = "anno";                // current year
inline constexpr char kScode[] = "scode";              // defiscalised discount; empty or "N" when disabled
inline constexpr char kCitta[] = "CITTA";
inline constexpr char kPartitaIva[] = "PIVA";
}  // namespace ditt

namespace e01 {  // stock rows per article, warehouse and variant or issue
inline constexpr char kTable[] = "VLX_01E";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kMaga[] = "MAGA";
inline constexpr char kNumPer[] = "NUMPER";
inline constexpr char kTipoVariante[] = "TIPOVARIANTE";  // "AB", "LO"
inline constexpr char kPrenotato[] = "prenotato";
inline constexpr char kListino[] = "listino";
inline constexpr char kUltimoPrezzo[] = "ULTIMOPREZZO";
inline constexpr char kDtUlAcq[] = "DTULACQ";
inline constexpr char kDtUlVen[] = "DTULVEN";
}  // namespace e01

namespace s01 {  // stock and accounting rows per article and warehouse
inline constexpr char kTable[] = "VLX_01S";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kMaga[] = "MAGA";
inline constexpr char kPrenotato[] = "prenotato";
inline constexpr char kScorta[] = "scorta";  // minimum stock
}  // namespace s01

namespace c01 {  // document lines
inline constexpr char kTable[] = "VLX_01C";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kMaga[] = "MAGA";
inline constexpr char kNumPer[] = "NUMPER";
inline constexpr char kTqua[] = "tqua";  // line kind, "VP" for a reservation
inline constexpr char kQua[] = "QUA";
inline constexpr char kOperazione[] = "opeRAZIONE";
inline constexpr char kTipo[] = "TIPO";
inline constexpr char kOpeFatDif[] = "OPEFATDIF";  // deferred-invoice reference
inline constexpr char kOpeAcqu[] = "ope_acqu";     // purchase reference
inline constexpr char kData[] = "DATA";
inline constexpr char kPrezzo[] = "PREZZO";
}  // namespace c01

namespace t01 {  // operations (document headers)
inline constexpr char kTable[] = "VLX_01T";
inline constexpr char kOperazione[] = "operazione";
inline constexpr char kTipo[] = "tipo";      // document type, "VF" issued invoices
inline constexpr char kFat[] = "FAT";        // invoice number
inline constexpr char kScode[] = "scode";    // defiscalised mark, "S" when set
inline constexpr char kOpeAp[] = "ope_ap";   // previous-year operation, 0 for none
inline constexpr char kCliFor[] = "CLIFOR";  // customer or supplier code
inline constexpr char kScuola[] = "SCUOLA";  // school of a school sale
inline constexpr char kClienteGenerico[] = "CL-GE";
inline constexpr char kData[] = "DATA";
inline constexpr char kTotale[] = "TOTALE";
}  // namespace t01

namespace m01 {  // stock movements of an operation
inline constexpr char kTable[] = "VLX_01M";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kOpeRmoma[] = "opeRMOMA";
inline constexpr char kTipoMoma[] = "TIPOMOMA";
inline constexpr char kMaga[] = "MAGA";
inline constexpr char kQua[] = "QUA";
inline constexpr char kData[] = "DATA";
}  // namespace m01

namespace i01 {  // further rows of an operation
inline constexpr char kTable[] = "VLX_01I";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kOperazione[] = "opeRAZIONE";
inline constexpr char kTipo[] = "TIPO";
}  // namespace i01

// Further tables that carry an article code (the article cascade deletion empties them).
namespace f01 {  // fiscal data
inline constexpr char kTable[] = "VLX_01f";
inline constexpr char kCodice[] = "CODICE";
}  // namespace f01
namespace pc {  // customer and supplier prices
inline constexpr char kTable[] = "VLX_pc";
inline constexpr char kCodArtic[] = "CODartic";
}  // namespace pc
namespace comp {  // compositions
inline constexpr char kTable[] = "VLX_comp";
inline constexpr char kCodice[] = "CODICE";
}  // namespace comp
namespace cor {  // correlations
inline constexpr char kTable[] = "VLX_cor";
inline constexpr char kCodiceA[] = "CODICEa";
inline constexpr char kCodiceB[] = "CODICEb";
}  // namespace cor
namespace prc {  // quotations
inline constexpr char kTable[] = "VLX_prc";
inline constexpr char kCodice[] = "CODICE";
}  // namespace prc
namespace ric {  // repairs
inline constexpr char kTable[] = "VLX_ric";
inline constexpr char kCodice[] = "CODICE";
}  // namespace ric
namespace vuo {  // empties
inline constexpr char kTable[] = "VLX_vuo";
inline constexpr char kCodice[] = "CODICE";
}  // namespace vuo
namespace scadenze {  // due dates
inline constexpr char kTable[] = "VLX_scadenze";
inline constexpr char kCodice[] = "CODICE";
}  // namespace scadenze

namespace rad {  // school adoptions: one row per adopted article, school and class
inline constexpr char kTable[] = "VLX_rad";
inline constexpr char kCodiceLib[] = "CODICELIB";
inline constexpr char kScuola[] = "scuola";
inline constexpr char kClasse[] = "classe";
inline constexpr char kS1[] = "s1";  // s1 to s19: section letters
inline constexpr int kSectionFields = 19;
inline constexpr char kInPossesso[] = "inpossesso";
inline constexpr char kConsigliat[] = "consigliat";
inline constexpr char kNuovaAdo[] = "nuovaado";
inline constexpr char kAdottatoDal[] = "ADOTTATODAL";
}  // namespace rad

namespace sc {  // schools
inline constexpr char kTable[] = "VLX_SC";
inline constexpr char kCodiceIsti[] = "CODICEISTI";
inline constexpr char kIstituto[] = "ISTITUTO";
inline constexpr char kCorso[] = "CORSO";
inline constexpr char kTipoScuola[] = "TIPOSCUOLA";  // "S" upper secondary, "M" otherwise
}  // namespace sc

namespace alt {  // coded lists by kind
inline constexpr char kTable[] = "VLX_ALT";
inline constexpr char kTip[] = "TIP";
inline constexpr char kCod[] = "COD";
inline constexpr char kDes[] = "DES";
inline constexpr char kTipMaterie[] = "MA";  // subjects
}  // namespace alt

namespace alu {  // student counts per school, class, section and article
inline constexpr char kTable[] = "VLX_ALU";
inline constexpr char kScuola[] = "SCUOLA";
inline constexpr char kClasse[] = "CLASSE";
inline constexpr char kSezione[] = "SEZIONE";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kAlunni[] = "ALUNNI";  // text
inline constexpr char kAdottatoDaAl[] = "ADOTTATODAAL";
inline constexpr char kTest[] = "TEST";
}  // namespace alu

// Tables of the shop archive that only the required-field list names.
namespace ins {
inline constexpr char kTable[] = "VLX_INS";
inline constexpr char kCodice[] = "CODICE";
}  // namespace ins
namespace pr {
inline constexpr char kTable[] = "VLX_PR";
inline constexpr char kOperazione[] = "operazione";
}  // namespace pr
namespace ri {
inline constexpr char kTable[] = "VLX_RI";
inline constexpr char kCodice[] = "CODICE";
}  // namespace ri
namespace rib {
inline constexpr char kTable[] = "VLX_RIB";
inline constexpr char kCodice[] = "CODICE";
}  // namespace rib

// ---- System database (Sys/VORLIX_sys.mdb or Sys/VORLIXEXP_sys.mdb, password kSystemPassword) ----

namespace sysDatiInst {  // installation data
inline constexpr char kTable[] = "sys_dati_inst";
inline constexpr char kCartellaDati[] = "cartelladati";  // the installation's data folder
inline constexpr char kRagsoc[] = "ragsoc";
inline constexpr char kVersione[] = "versione";
}  // namespace sysDatiInst

namespace sysAzi {  // companies per year
inline constexpr char kTable[] = "sys_azi";
inline constexpr char kCodice[] = "codice";
inline constexpr char kAnno[] = "anno";
inline constexpr char kRagsoc[] = "ragsoc";
}  // namespace sysAzi

namespace sysForm {  // saved window positions
inline constexpr char kTable[] = "sys_Form";
inline constexpr char kTerm[] = "TERM";  // user or terminal code
inline constexpr char kForm[] = "FORM";
inline constexpr char kLeft[] = "LEFTPOS";
inline constexpr char kTop[] = "TOPPOS";
inline constexpr char kWidth[] = "LARGHEZZA";
inline constexpr char kHeight[] = "ALTEZZA";
}  // namespace sysForm

namespace sysUte {  // users
inline constexpr char kTable[] = "SYS_UTE";
inline constexpr char kCodice[] = "CODICE";
inline constexpr char kNome[] = "NOME";
}  // namespace sysUte

namespace info {  // program information
inline constexpr char kTable[] = "INFO";
inline constexpr char kVersione[] = "VERSIONE";
}  // namespace info

// ---- Catalogue database (CATALOGO.MDB, password kCataloguePassword) ----

namespace cat {
inline constexpr char kTable[] = "VLX_CAT";
inline constexpr char kTitolo[] = "TITOLO";
inline constexpr char kPrezzo[] = "PREZZO";
inline constexpr char kCodiceCasa[] = "CODICECASA";
inline constexpr char kCodiceFornitore[] = "CODICE_FORNITORE";  // catalogue number, long integer
inline constexpr char kEditore[] = "EDITORE";
inline constexpr char kAutore[] = "AUTORE";
inline constexpr char kBc[] = "BC";
inline constexpr char kProg[] = "PROG";
}  // namespace cat

// ---- Side archives (password kShopPassword) ----

namespace archivio {  // a publisher's title list, rcs.mdb
inline constexpr char kTable[] = "ARCHIVIO";
inline constexpr char kCodInt[] = "COD_int";
inline constexpr char kTitOpe[] = "tit_ope";
inline constexpr char kAut001[] = "aut_001";
inline constexpr char kPreVen[] = "pre_ven";
inline constexpr char kDesEdi[] = "DES_EDI";
}  // namespace archivio

namespace multi {  // supplier-specific codes, multi.mdb
inline constexpr char kTable[] = "multi";
inline constexpr char kId[] = "id";
inline constexpr char kBarcode[] = "barcode";
}  // namespace multi

namespace adozioni {  // school adoption lists, adozioni.mdb
inline constexpr char kTable[] = "adozioni";
inline constexpr char kCodiceScuola[] = "CODICESCUOLA";
inline constexpr char kNomeScuola[] = "NOMESCUOLA";
inline constexpr char kTipoScuola[] = "TIPOSCUOLA";
inline constexpr char kCorso[] = "corso";
inline constexpr char kClasse[] = "CLASSE";
inline constexpr char kLaSez[] = "LAsez";
inline constexpr char kMateria[] = "materia";
inline constexpr char kCodiceMateria[] = "CODICEMATERIA";
inline constexpr char kEditore[] = "EDITORE";
inline constexpr char kCodiceEditore[] = "CODICEEDITORE";
inline constexpr char kCodiceLibro[] = "CODICELIBRO";
inline constexpr char kEan[] = "ean";
inline constexpr char kIlTitolo[] = "ILTITOLO";
inline constexpr char kLAutore[] = "LAUTORE";
inline constexpr char kVol[] = "VOL";
inline constexpr char kIlPrezzo[] = "ILPREZZO";
inline constexpr char kNa[] = "NA";
inline constexpr char kAcq[] = "ACQ";
inline constexpr char kCons[] = "CONS";
inline constexpr char kCodice[] = "CODICE";
}  // namespace adozioni

// ---- Passwords and file names ----

inline constexpr char kShopPassword[] = "ZUPE";
inline constexpr char kSystemPassword[] = "ZAFE";
inline constexpr char kCataloguePassword[] = "BRON.TELA";
inline constexpr char kDefaultWarehouse[] = "DP";

inline constexpr char kShopArchiveFile[] = "VORLIX.MDB";
inline constexpr char kPreviousYearStockFile[] = "VORLIXexparc.MDB";
inline constexpr char kSystemDatabaseFile[] = "VORLIX_sys.mdb";
inline constexpr char kExpSystemDatabaseFile[] = "VORLIXEXP_sys.mdb";
inline constexpr char kCatalogueFile[] = "CATALOGO.MDB";
inline constexpr char kAdoptionFile[] = "adozioni.mdb";
inline constexpr char kPublisherFile[] = "rcs.mdb";
inline constexpr char kMultiFile[] = "multi.mdb";

}  // namespace archive::tables
