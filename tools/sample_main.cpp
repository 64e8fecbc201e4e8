// vorlix-sample: writes a sample installation of the shop application for tests, demos and benchmarks.
#include <CLI/CLI.hpp>

#include <chrono>
#include <fstream>
#include <iostream>

#include "tools/SampleInstallation.h"

int main(int argc, char** argv) {
    CLI::App app{"Writes a sample installation (DIZUVEVAZ/..., VORLIXEXPARC/...) with realistic bookshop data."};
    std::string out, manifestPath;
    sample::SampleOptions options;
    // Jet 4 is used unless --jet gives 3; the IsMember check rejects every other value.
    int jetVersion = 4;
    bool quiet = false;
    app.add_option("--out", out, "Folder to write the installation into")->required();
    app.add_option("--seed", options.seed, "Seed of the generated data")->capture_default_str();
    app.add_option("--articles", options.articles, "Number of articles; 0 for the nearly empty installation")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    app.add_option("--manifest", manifestPath, "Writes the planted situations and row counts as JSON to this file");
    app.add_option("--omit-fields", options.omitFields,
                   "Required fields the current archive lacks: TABLE.FIELD, TABLE.* or * (repeatable)");
    app.add_option("--jet", jetVersion, "Jet version of the files, 3 or 4")->check(CLI::IsMember({3, 4}));
    app.add_option("--data-folder", options.dataFolderText,
                   "Text of sys_dati_inst.cartelladati (default C:\\DIZUVEVAZ)");
    app.add_flag("--quiet", quiet, "Print nothing but errors");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help text or the parse error. A help request exits with 0 and any
        // other parse failure exits with 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    options.version = jetVersion == 3 ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4;

    // Only the generation is timed. Writing the manifest comes after the measurement.
    const auto start = std::chrono::steady_clock::now();
    auto made = sample::makeInstallation(out, options);
    if (!made) {
        std::cerr << "vorlix-sample: " << made.status().toString() << "\n";
        // Bad arguments found during generation exit with 2, like parse errors; any other failure
        // exits with 1.
        return made.status().code() == jet::StatusCode::InvalidArgument ? 2 : 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const sample::SampleManifest& manifest = made.value();
    if (!manifestPath.empty()) {
        // Binary mode writes the JSON without newline translation.
        std::ofstream file(manifestPath, std::ios::binary);
        file << manifest.toJson();
        // The stream state is checked after the write, so failing to open the file and failing to
        // write it both end here with exit code 1.
        if (!file) {
            std::cerr << "vorlix-sample: cannot write " << manifestPath << "\n";
            return 1;
        }
    }
    if (!quiet) {
        std::cout << "Installation written to " << manifest.root.string() << " in " << seconds << " s\n";
        std::cout << "  shop archive     " << manifest.shopArchive.string() << "\n";
        std::cout << "  system database  " << manifest.systemDatabase.string() << "\n";
        std::cout << "Planted situations:\n";
        // Only situations with a nonzero value are listed.
        for (const auto& [name, value] : manifest.situations)
            if (value) std::cout << "  " << name << " " << value << "\n";
    }
    return 0;
}
