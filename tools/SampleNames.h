// Word lists of the sample data: publishers, makers, distributors, people, towns, schools and subjects of an
// Italian bookshop and stationer's.
#pragma once

#include <array>
#include <string_view>

namespace sample::names {

// The fields run code, name, town, cap, so every initialiser below lists the town before the
// postal code. makeReference copies cap and town into Producer in its own order.
struct Maker {
    std::string_view code;
    std::string_view name;
    std::string_view town;
    std::string_view cap;
};

// Order and count shape the data. A publisher's index sets its barcode block (97888 followed by
// index + 10 in two digits), its two suppliers, and the periodicals it makes. Reordering the list
// changes what a given seed produces.
inline constexpr std::array<Maker, 30> kPublishers{{
    {"ZAN", "ZANICHELLI EDITORE", "BOLOGNA", "40126"},
    {"MON", "MONDADORI EDUCATION", "MILANO", "20090"},
    {"PEA", "PEARSON ITALIA", "MILANO", "20121"},
    {"LOE", "LOESCHER EDITORE", "TORINO", "10138"},
    {"GIU", "GIUNTI SCUOLA", "FIRENZE", "50139"},
    {"HOE", "HOEPLI", "MILANO", "20121"},
    {"LAT", "LATERZA", "BARI", "70122"},
    {"EIN", "EINAUDI SCUOLA", "MILANO", "20090"},
    {"DEA", "DE AGOSTINI SCUOLA", "NOVARA", "28100"},
    {"PET", "PETRINI", "TORINO", "10138"},
    {"CAP", "IL CAPITELLO", "TORINO", "10156"},
    {"SAN", "SANSONI PER LA SCUOLA", "FIRENZE", "50139"},
    {"LEM", "LE MONNIER SCUOLA", "FIRENZE", "50129"},
    {"GAR", "GARZANTI SCUOLA", "MILANO", "20122"},
    {"RIZ", "RIZZOLI EDUCATION", "MILANO", "20132"},
    {"LAS", "LA SCUOLA EDITRICE", "BRESCIA", "25121"},
    {"PRI", "PRINCIPATO", "MILANO", "20154"},
    {"PAR", "PARAVIA", "TORINO", "10138"},
    {"LTT", "LATTES EDITORI", "TORINO", "10125"},
    {"ATL", "ATLAS", "BERGAMO", "24126"},
    {"SEI", "SEI SOCIETA EDITRICE INTERNAZIONALE", "TORINO", "10141"},
    {"MAR", "MARKES", "MILANO", "20124"},
    {"CLI", "CLITT", "ROMA", "00198"},
    {"ARD", "ARDEA EDITRICE", "ROMA", "00199"},
    {"MIN", "MINERVA SCUOLA", "MILANO", "20154"},
    {"JUV", "JUVENILIA SCUOLA", "MILANO", "20121"},
    {"SIM", "SIMONE PER LA SCUOLA", "NAPOLI", "80129"},
    {"EDI", "EDISES", "NAPOLI", "80136"},
    {"POS", "POSEIDONIA SCUOLA", "BOLOGNA", "40126"},
    {"ELI", "ELI LA SPIGA", "RECANATI", "62019"},
}};

// These follow the publishers in m_producers. The last entry gets no supplier at all, and maker
// index p makes barcodes starting with 80 followed by p + 11000.
inline constexpr std::array<Maker, 8> kStationeryMakers{{
    {"FIL", "FILA FABBRICA ITALIANA LAPIS", "PERO", "20016"},
    {"PIG", "CARTIERE PIGNA", "ALZANO LOMBARDO", "24022"},
    {"STA", "STAEDTLER ITALIA", "MILANO", "20122"},
    {"BIC", "BIC ITALIA", "MILANO", "20161"},
    {"STB", "STABILO ITALIA", "MILANO", "20123"},
    {"FAB", "FABER CASTELL", "MILANO", "20124"},
    {"PEL", "PELIKAN ITALIA", "SETTALA", "20090"},
    {"BLA", "BLASETTI", "ROMA", "00155"},
}};

// Become the suppliers in this order. Publishers and stationery makers draw only on the first ten,
// and every periodical on the second, F0002.
inline constexpr std::array<Maker, 12> kDistributors{{
    {"F0001", "MESSAGGERIE LIBRI SPA", "MILANO", "20142"},
    {"F0002", "FASTBOOK SPA", "MILANO", "20157"},
    {"F0003", "CENTRO LIBRI BRESCIA", "BRESCIA", "25124"},
    {"F0004", "DISTRIBUZIONE SCOLASTICA EMILIANA", "MODENA", "41126"},
    {"F0005", "PROMOLIBRI TOSCANA", "FIRENZE", "50127"},
    {"F0006", "CARTOLERIA INGROSSO NORD", "BERGAMO", "24125"},
    {"F0007", "DIFFUSIONE SCUOLA VENETA", "PADOVA", "35127"},
    {"F0008", "LIBRERIE RIUNITE SUD", "BARI", "70123"},
    {"F0009", "INGROSSO CANCELLERIA ROMANA", "ROMA", "00156"},
    {"F0010", "ALI AGENZIA LIBRARIA", "BOLOGNA", "40138"},
    {"F0011", "PDE PROMOZIONE DISTRIBUZIONE", "FIRENZE", "50145"},
    {"F0012", "DIRECT BOOK", "TORINO", "10156"},
}};

// Used for private customers and for book authors.
inline constexpr std::array<std::string_view, 40> kSurnames{
    "ROSSI",      "RUSSO",  "FERRARI",  "ESPOSITO", "BIANCHI",  "ROMANO",    "COLOMBO",  "RICCI",
    "MARINO",     "GRECO",  "BRUNO",    "GALLO",    "CONTI",    "DE LUCA",   "MANCINI",  "COSTA",
    "GIORDANO",   "RIZZO",  "LOMBARDI", "MORETTI",  "BARBIERI", "FONTANA",   "SANTORO",  "MARIANI",
    "RINALDI",    "CARUSO", "FERRARA",  "GALLI",    "MARTINI",  "LEONE",     "LONGO",    "GENTILE",
    "MARTINELLI", "VITALE", "LOMBARDO", "SERRA",    "COPPOLA",  "DE SANTIS", "D'ANGELO", "MARCHETTI"};

// Authors use only the initial of a first name, so ROSSI with MARCO makes ROSSI M.
inline constexpr std::array<std::string_view, 30> kFirstNames{
    "MARCO",  "GIULIA",  "LUCA",    "FRANCESCA", "ANDREA",   "CHIARA", "MATTEO",   "SARA",   "ALESSANDRO", "ELENA",
    "DAVIDE", "MARTINA", "LORENZO", "VALENTINA", "SIMONE",   "ANNA",   "FEDERICO", "LAURA",  "GIOVANNI",   "SILVIA",
    "PAOLO",  "ROBERTA", "STEFANO", "ELISA",     "RICCARDO", "MARIA",  "TOMMASO",  "ILARIA", "NICOLA",     "CRISTINA"};

// The name, province and postal code fill customer addresses. school is the two letters that open
// a school code.
struct Town {
    std::string_view name;
    std::string_view prov;
    std::string_view cap;
    std::string_view school;  // province part of a school code
};

// Customers pick a town at random, while school i takes town (i / 3) % 16, so the towns repeat
// after 48 schools.
inline constexpr std::array<Town, 16> kTowns{{
    {"MILANO", "MI", "20121", "MI"},
    {"BERGAMO", "BG", "24121", "BG"},
    {"BRESCIA", "BS", "25121", "BS"},
    {"MONZA", "MB", "20900", "MB"},
    {"COMO", "CO", "22100", "CO"},
    {"LECCO", "LC", "23900", "LC"},
    {"VARESE", "VA", "21100", "VA"},
    {"PAVIA", "PV", "27100", "PV"},
    {"CREMONA", "CR", "26100", "CR"},
    {"LODI", "LO", "26900", "LO"},
    {"SONDRIO", "SO", "23100", "SO"},
    {"MANTOVA", "MN", "46100", "MN"},
    {"SARONNO", "VA", "21047", "VA"},
    {"TREVIGLIO", "BG", "24047", "BG"},
    {"DESIO", "MB", "20832", "MB"},
    {"CANTU'", "CO", "22063", "CO"},
}};

// Every address is one of these streets followed by a house number.
inline constexpr std::array<std::string_view, 18> kStreets{"VIA ROMA",       "VIA GARIBALDI", "CORSO VITTORIO EMANUELE",
                                                           "VIA MAZZINI",    "VIA DANTE",     "PIAZZA DEL DUOMO",
                                                           "VIA MANZONI",    "VIA CAVOUR",    "VIALE DELLA REPUBBLICA",
                                                           "VIA VERDI",      "VIA MARCONI",   "VIA XX SETTEMBRE",
                                                           "VIA DEI MILLE",  "VIA MATTEOTTI", "VIA GRAMSCI",
                                                           "VIA DON STURZO", "VIA PASCOLI",   "VIA LEOPARDI"};

struct Subject {
    std::string_view name;   // as the archive's coded list holds it
    std::string_view title;  // a word for textbook titles
};

// Each entry's position sets the subject code written to articles: entry k becomes pad(k + 1, 3),
// so ITALIANO is 001 and LETTERATURA is 024. The title word opens each book description.
inline constexpr std::array<Subject, 24> kSubjects{{
    {"ITALIANO", "ANTOLOGIA"},      {"MATEMATICA", "MATEMATICA"},
    {"INGLESE", "ENGLISH"},         {"STORIA", "STORIA"},
    {"GEOGRAFIA", "GEOGRAFIA"},     {"SCIENZE", "SCIENZE"},
    {"FISICA", "FISICA"},           {"CHIMICA", "CHIMICA"},
    {"LATINO", "LATINO"},           {"GRECO", "GRECO ANTICO"},
    {"FILOSOFIA", "FILOSOFIA"},     {"ARTE", "ARTE E IMMAGINE"},
    {"MUSICA", "MUSICA"},           {"TECNOLOGIA", "TECNOLOGIA"},
    {"RELIGIONE", "RELIGIONE"},     {"FRANCESE", "FRANCAIS"},
    {"SPAGNOLO", "ESPANOL"},        {"TEDESCO", "DEUTSCH"},
    {"INFORMATICA", "INFORMATICA"}, {"DIRITTO", "DIRITTO ED ECONOMIA"},
    {"GRAMMATICA", "GRAMMATICA"},   {"EPICA", "EPICA"},
    {"SCIENZE MOTORIE", "SPORT"},   {"LETTERATURA", "LETTERATURA"},
}};

// The middle word of a book description, as in ANTOLOGIA NUOVO 2.
inline constexpr std::array<std::string_view, 20> kSeries{
    "NUOVO", "CHIARO E SEMPLICE", "IN PRATICA",  "PLUS",   "ORIZZONTI",   "PASSO DOPO PASSO", "LINEA BLU",
    "VERDE", "COMPETENZE",        "LABORATORIO", "DOMANI", "CONNESSIONI", "DIALOGHI",         "PERCORSI",
    "OPEN",  "ESSENZIALE",        "TRAGUARDI",   "FOCUS",  "IDEE",        "SCOPRIRE"};

// Joined with the maker's first word, as in MATITA HB FILA.
inline constexpr std::array<std::string_view, 16> kStationery{
    "QUADERNO A4 RIGHE 1R", "QUADERNO A4 QUADRETTI 5MM", "QUADERNO A5 RIGHE 3R", "MATITA HB",
    "PENNA SFERA BLU",      "PENNA SFERA NERA",          "GOMMA PER MATITA",     "TEMPERAMATITE DOPPIO",
    "PASTELLI 24 COLORI",   "PENNARELLI 12 COLORI",      "EVIDENZIATORE GIALLO", "COLLA STICK 20G",
    "RIGHELLO 30CM",        "COMPASSO SCUOLA",           "ZAINO SCUOLA",         "ASTUCCIO 3 ZIP"};

inline constexpr std::array<std::string_view, 8> kColours{"ROS", "BLU", "NER", "VER", "GIA", "ARA", "VIO", "BIA"};

// Written unchanged as the periodical's description.
inline constexpr std::array<std::string_view, 10> kMagazines{
    "FOCUS JUNIOR",        "GEOLINO", "TOPOLINO", "IL GIORNALINO", "NATIONAL GEOGRAPHIC KIDS", "LE SCIENZE",
    "INTERNAZIONALE KIDS", "STORICA", "AIRONE",   "QUATTRORUOTE"};

// prefix starts the school name, and course is copied to School::course as it stands.
struct SchoolKind {
    std::string_view prefix;  // name prefix
    std::string_view code;    // kind part of a school code
    std::string_view course;
    bool upperSecondary;
};

// School i takes kind i % 6. Its code is the two letters that follow the province in the school
// code, and upperSecondary becomes School::upper.
inline constexpr std::array<SchoolKind, 6> kSchoolKinds{{
    {"LICEO SCIENTIFICO", "PS", "SCUOLA SECONDARIA DI II GRADO", true},
    {"LICEO CLASSICO", "PC", "SCUOLA SECONDARIA DI II GRADO", true},
    {"ISTITUTO TECNICO COMMERCIALE", "TD", "SCUOLA SECONDARIA DI II GRADO", true},
    {"SCUOLA MEDIA STATALE", "MM", "SCUOLA SECONDARIA DI I GRADO", false},
    {"ISTITUTO COMPRENSIVO", "IC", "SCUOLA SECONDARIA DI I GRADO", false},
    {"ISTITUTO PROFESSIONALE", "RI", "SCUOLA SECONDARIA DI II GRADO", true},
}};

// These name the schools in turn and also the company customers, which read SCUOLA followed by a
// namesake.
inline constexpr std::array<std::string_view, 16> kNamesakes{
    "ALESSANDRO VOLTA", "GALILEO GALILEI",  "GIUSEPPE PARINI",  "ALESSANDRO MANZONI",
    "DANTE ALIGHIERI",  "UGO FOSCOLO",      "CESARE BECCARIA",  "LEONARDO DA VINCI",
    "ENRICO FERMI",     "GIACOMO LEOPARDI", "MARIA MONTESSORI", "CARLO CATTANEO",
    "GIOSUE CARDUCCI",  "LUIGI PIRANDELLO", "ITALO CALVINO",    "GIOVANNI PASCOLI"};

// Ten accounts coded by position, four to a group: 01.010 to 01.040, then 02.010 and so on up to
// 03.020.
inline constexpr std::array<std::string_view, 10> kAccounts{
    "CASSA",           "BANCA POPOLARE DI MILANO", "CREDITO BERGAMASCO", "FORNITORI DIVERSI",
    "CLIENTI DIVERSI", "MERCI C/ACQUISTI",         "MERCI C/VENDITE",    "IVA SU ACQUISTI",
    "IVA SU VENDITE",  "SPESE TRASPORTO"};

inline constexpr std::array<std::string_view, 8> kWindows{"FRMARTICOLI", "FRMCLIENTI",  "FRMFORNITORI", "FRMVENDITE",
                                                          "FRMORDINI",   "FRMADOZIONI", "FRMCASSA",     "FRMSTAMPE"};

}  // namespace sample::names
