// What the catalogue and supplier-code operations share: the catalogue database at its fixed path, the side
// archive an operation chooses, the supplier-specific order row that receives a supplier's code for an article,
// and texts measured in characters.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "archive/Archive.h"

namespace shell {
struct Session;
}

namespace ops::catalogue {

// The catalogue database, always at this Windows path (resolved through the drive root). The path carries one
// trailing blank, which Windows ignores.
inline constexpr char kCataloguePath[] = "C:\\DIZUVEVAZ\\CATALOGO.MDB ";

// Opens the catalogue database, not exclusive and not read-only. The holder closes it when it goes out of scope,
// however the operation ends.
class CatalogueDatabase {
public:
    CatalogueDatabase();
    ~CatalogueDatabase();
    CatalogueDatabase(const CatalogueDatabase&) = delete;
    CatalogueDatabase& operator=(const CatalogueDatabase&) = delete;

    archive::Database& operator*() const { return *m_db; }
    archive::Database* operator->() const { return m_db.get(); }
    // Closes it now, reporting a failure to write it out.
    void close();

private:
    std::shared_ptr<archive::Database> m_db;
};

// Opens `path` as the session's side archive (ARKDATIimpo) with the shop password, letting go of the side archive
// and walk of an earlier operation first so the same file can be chosen again.
void openSideArchive(shell::Session& session, const std::string& path);
// Closes and releases the side archive.
void closeSideArchive(shell::Session& session);

// Makes sure the order row of the article and supplier exists in VLX_ORD and sets its CODBASE: a missing row is
// added with no quantities in the default warehouse; an existing one changes only its CODBASE.
void writeSupplierCode(archive::Database& shop, const std::string& article, const std::string& supplier,
                       const archive::Value& code);

// Length in characters and the first `count` characters of a UTF-8 text.
size_t characters(std::string_view text);
std::string leftCharacters(std::string_view text, size_t count);
// The text without blanks at either end.
std::string trimBlanks(std::string_view text);

}  // namespace ops::catalogue
