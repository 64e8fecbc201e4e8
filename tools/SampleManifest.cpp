/*
 * Provides lookups and JSON output for the manifest a run returns. toJson writes one indented
 * object: seed, article count and data folder text, then the twelve file paths in a fixed order,
 * the omitted fields as an array, and the situations, examples and row counts as objects. Every
 * string goes through jsonString.
 */
#include <cstdio>
#include <iterator>
#include <sstream>

#include "tools/SampleInstallation.h"

namespace sample {

namespace fs = std::filesystem;

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string SampleManifest::example(const std::string& name) const {
    auto it = examples.find(name);
    return it == examples.end() ? std::string() : it->second;
}

long SampleManifest::situation(const std::string& name) const {
    auto it = situations.find(name);
    return it == situations.end() ? 0 : it->second;
}

std::string SampleManifest::toJson() const {
    std::ostringstream out;
    // Paths are written with forward slashes on every platform.
    auto path = [&](const fs::path& p) { return jsonString(p.generic_string()); };
    out << "{\n  \"seed\": " << seed << ",\n  \"articles\": " << articles << ",\n";
    out << "  \"dataFolderText\": " << jsonString(dataFolderText) << ",\n";
    out << "  \"files\": {\n";
    const std::pair<const char*, const fs::path*> files[] = {{"root", &root},
                                                             {"installation", &installation},
                                                             {"systemDatabase", &systemDatabase},
                                                             {"shopArchive", &shopArchive},
                                                             {"previousYearArchive", &previousYearArchive},
                                                             {"previousYearStock", &previousYearStock},
                                                             {"catalogue", &catalogue},
                                                             {"adoptions", &adoptions},
                                                             {"publisherList", &publisherList},
                                                             {"multiCodes", &multiCodes},
                                                             {"exportArchive", &exportArchive},
                                                             {"exportSystemDatabase", &exportSystemDatabase}};
    // A comma follows every entry except the last, which keeps the output valid JSON.
    for (size_t i = 0; i < std::size(files); ++i)
        out << "    " << jsonString(files[i].first) << ": " << path(*files[i].second)
            << (i + 1 < std::size(files) ? ",\n" : "\n");
    out << "  },\n  \"omittedFields\": [";
    for (size_t i = 0; i < omittedFields.size(); ++i) out << (i ? ", " : "") << jsonString(omittedFields[i]);
    out << "],\n  \"situations\": {\n";
    // One counter serves all three maps and is reset before each. std::map iterates in key order,
    // so the same manifest always prints the same text.
    size_t i = 0;
    for (const auto& [name, value] : situations)
        out << "    " << jsonString(name) << ": " << value << (++i < situations.size() ? ",\n" : "\n");
    out << "  },\n  \"examples\": {\n";
    i = 0;
    for (const auto& [name, value] : examples)
        out << "    " << jsonString(name) << ": " << jsonString(value) << (++i < examples.size() ? ",\n" : "\n");
    out << "  },\n  \"rowCounts\": {\n";
    i = 0;
    for (const auto& [name, value] : rowCounts)
        out << "    " << jsonString(name) << ": " << value << (++i < rowCounts.size() ? ",\n" : "\n");
    out << "  }\n}\n";
    return out.str();
}

}  // namespace sample
