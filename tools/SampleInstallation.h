// Generates a complete sample installation of the shop application with our own engine: system database, the
// current and previous year's shop archives, the catalogue, the side archives and an archive of the export layout,
// filled with Italian bookshop data that is deterministic from the seed, with every situation the operations look
// for planted in a known number. Tests call it to make a small installation in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jet/Jet.h"

namespace sample {

struct SampleOptions {
    uint64_t seed = 1;
    long articles = 2000;  // 0: every table empty except the rows that make the installation usable
    jet::JetVersion version = jet::JetVersion::Jet4;
    // Required fields the current shop archive and system database lack ("TABLE.FIELD", "TABLE.*", "*").
    std::vector<std::string> omitFields;
    // Text written to sys_dati_inst.cartelladati; empty: the installation folder as a Windows path, C:\DIZUVEVAZ.
    std::string dataFolderText;
};

struct SampleManifest {
    std::filesystem::path root;                  // the output folder
    std::filesystem::path installation;          // root/DIZUVEVAZ
    std::filesystem::path systemDatabase;        // DIZUVEVAZ/Sys/VORLIX_sys.mdb (ZAFE)
    std::filesystem::path shopArchive;           // DIZUVEVAZ/DATI/01_2015/VORLIX.MDB (ZUPE)
    std::filesystem::path previousYearArchive;   // DIZUVEVAZ/DATI/01_2014/VORLIX.MDB
    std::filesystem::path previousYearStock;     // DIZUVEVAZ/DATI/01_2014/VORLIXexparc.MDB
    std::filesystem::path catalogue;             // DIZUVEVAZ/CATALOGO.MDB (BRON.TELA)
    std::filesystem::path adoptions;             // DIZUVEVAZ/adozioni.mdb
    std::filesystem::path publisherList;         // DIZUVEVAZ/rcs.mdb
    std::filesystem::path multiCodes;            // DIZUVEVAZ/multi.mdb
    std::filesystem::path exportArchive;         // VORLIXEXPARC/2015/ARK.MDB
    std::filesystem::path exportSystemDatabase;  // VORLIXEXPARC/Sys/VORLIXEXP_sys.mdb
    std::string dataFolderText;                  // what sys_dati_inst.cartelladati holds
    uint64_t seed = 0;
    long articles = 0;
    std::vector<std::string> omittedFields;       // "TABLE.FIELD" of each required field left out
    std::map<std::string, long> situations;       // planted situation -> how many
    std::map<std::string, std::string> examples;  // planted situation -> the code of one instance
    std::map<std::string, long> rowCounts;        // "<file relative to root>:<table>" -> rows written

    std::string toJson() const;
    long situation(const std::string& name) const;       // 0 when not planted
    std::string example(const std::string& name) const;  // empty when not planted
};

// Writes the installation under `outDir` (created when missing; files of an earlier run are replaced).
jet::Result<SampleManifest> makeInstallation(const std::filesystem::path& outDir, const SampleOptions& options);

}  // namespace sample
