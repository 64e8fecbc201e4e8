/*
 * Drives one sample run. makeInstallation parses the omitted-field list and creates the output
 * folder, then a Generator fills in the manifest's paths, builds the model and writes each file in
 * turn. open and close bracket every file, and close records that file's row counts in the
 * manifest.
 */
#include "tools/SampleInstallation.h"

#include <system_error>

#include "archive/RequiredFields.h"
#include "tools/SampleGenerator.h"

namespace sample {

namespace detail {

// Prefixes the writer's error message with the file path while keeping its code and engine error.
// w is assigned only on success.
jet::Status Generator::open(std::unique_ptr<SampleWriter>& w, const fs::path& path, const std::string& password,
                            const std::vector<jet::TableSpec>& tables) {
    auto created = SampleWriter::create(path, m_opt.version, password, tables);
    if (!created)
        return jet::Status(created.status().code(), path.string() + ": " + created.status().message(),
                           created.status().engineError());
    w = std::move(created.value());
    return jet::Status::ok();
}

jet::Status Generator::close(std::unique_ptr<SampleWriter>& w, const fs::path& path) {
    // The writer is finished before its row counts are read. Each count is stored under "<path
    // relative to root>:<table>".
    JET_TRY(w->finish());
    for (const auto& [table, rows] : w->rowCounts()) m_man.rowCounts[rel(path) + ":" + table] = rows;
    w.reset();
    return jet::Status::ok();
}

jet::Result<SampleManifest> Generator::run() {
    m_man.root = m_out;
    m_man.installation = m_out / "DIZUVEVAZ";
    m_man.systemDatabase = m_man.installation / "Sys" / t::kSystemDatabaseFile;
    m_man.shopArchive =
        m_man.installation / "DATI" / (std::string(kCompany) + "_" + std::to_string(kYear)) / t::kShopArchiveFile;
    const fs::path previous = m_man.installation / "DATI" / (std::string(kCompany) + "_" + std::to_string(kYear - 1));
    m_man.previousYearArchive = previous / t::kShopArchiveFile;
    m_man.previousYearStock = previous / t::kPreviousYearStockFile;
    m_man.catalogue = m_man.installation / t::kCatalogueFile;
    m_man.adoptions = m_man.installation / t::kAdoptionFile;
    m_man.publisherList = m_man.installation / t::kPublisherFile;
    m_man.multiCodes = m_man.installation / t::kMultiFile;
    m_man.exportArchive = m_out / "VORLIXEXPARC" / std::to_string(kYear) / "ARK.MDB";
    m_man.exportSystemDatabase = m_out / "VORLIXEXPARC" / "Sys" / t::kExpSystemDatabaseFile;
    m_man.dataFolderText = m_opt.dataFolderText.empty() ? std::string("C:\\DIZUVEVAZ") : m_opt.dataFolderText;
    m_man.seed = m_opt.seed;
    m_man.articles = m_n;
    // Each omitted required field is listed once, as upper-case "TABLE.FIELD", in the order
    // requiredFields gives.
    for (const auto& field : archive::requiredFields())
        if (m_omitted.omits(field.table, field.field)) {
            const std::string key = upperCase(field.table) + "." + upperCase(field.field);
            if (std::find(m_man.omittedFields.begin(), m_man.omittedFields.end(), key) == m_man.omittedFields.end())
                m_man.omittedFields.push_back(key);
        }

    // The order matters. Articles draw producers and suppliers from the reference data, and
    // planting takes from the finished articles, so all three steps run before any file is
    // written.
    makeReference();
    makeArticles();
    plantArticles();
    JET_TRY(writeSystemDatabase(m_man.systemDatabase, m_man.dataFolderText, true));
    JET_TRY(writeShopArchive());
    JET_TRY(writePreviousYear());
    JET_TRY(writeCatalogue());
    JET_TRY(writePublisherList());
    JET_TRY(writeMultiCodes());
    JET_TRY(writeAdoptionFile());
    JET_TRY(writeExportLayout());
    return m_man;
}

}  // namespace detail

namespace fs = std::filesystem;

jet::Result<SampleManifest> makeInstallation(const std::filesystem::path& outDir, const SampleOptions& options) {
    // A malformed omit list fails before anything is created on disk.
    auto omitted = OmittedFields::parse(options.omitFields);
    if (!omitted) return omitted.status();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec) return jet::Status::ioError("cannot create " + outDir.string() + ": " + ec.message());
    // The absolute form of outDir becomes the manifest root and the base that rel() works from.
    detail::Generator generator(fs::absolute(outDir), options, std::move(omitted.value()));
    return generator.run();
}

}  // namespace sample
