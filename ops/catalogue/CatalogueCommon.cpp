/*
 * CatalogueDatabase, closeSideArchive and openSideArchive share one pattern: the database is moved
 * out of its holder before it is closed. A failed close therefore never leaves a database behind
 * that would be closed a second time.
 */
#include "ops/catalogue/CatalogueCommon.h"

#include "archive/Tables.h"
#include "shell/ArchiveSelection.h"
#include "shell/Session.h"
#include "shell/TextRoutines.h"

namespace ops::catalogue {

namespace t = archive::tables;

CatalogueDatabase::CatalogueDatabase()
    : m_db(archive::Engine::instance().openDatabase("", false, false,
                                                    shell::connectString(kCataloguePath, t::kCataloguePassword))) {}

// A destructor must not throw, so a failure is dropped here; an explicit close() earlier is where
// a failure is reported.
CatalogueDatabase::~CatalogueDatabase() {
    try {
        close();
    } catch (const archive::DbError&) {
        // Already leaving on another error, which is the one the operator sees.
    }
}

void CatalogueDatabase::close() {
    // After an explicit close() the holder is empty, so the destructor's call returns at once.
    if (!m_db) return;
    auto db = std::move(m_db);
    db->close();
}

void closeSideArchive(shell::Session& s) {
    // The walk over the side archive is released before the database it reads.
    s.RsTEMP1.reset();
    if (!s.ARKDATIimpo) return;
    auto db = std::move(s.ARKDATIimpo);
    db->close();
}

void openSideArchive(shell::Session& s, const std::string& path) {
    try {
        closeSideArchive(s);
    } catch (const archive::DbError&) {
        // The earlier side archive was only read; what matters now is the new one.
    }
    s.ARKDATIimpo =
        archive::Engine::instance().openDatabase("", false, false, shell::connectString(path, t::kShopPassword));
}

void writeSupplierCode(archive::Database& shop, const std::string& article, const std::string& supplier,
                       const archive::Value& code) {
    namespace ord = t::ord;
    auto o = shop.openRecordset(std::string(" SELECT * FROM ") + " " + ord::kTable + " " + " where codice = " +
                                shell::DoppioApice(article) + " and FORNIT = " + shell::DoppioApice(supplier));
    if (o->bof() && o->eof()) {
        o->addNew();
        o->setField(ord::kCodice, archive::Value(article));
        o->setField(ord::kFornit, archive::Value(supplier));
        o->setField(ord::kQuantita, archive::Value(0));
        o->setField(ord::kQuant, archive::Value(0));
        o->setField(ord::kMaga, archive::Value(t::kDefaultWarehouse));
        o->setField(ord::kCodBase, code);
    } else {
        o->edit();
        o->setField(ord::kCodBase, code);
    }
    o->update();
    o->close();
}

size_t characters(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string leftCharacters(std::string_view text, size_t count) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Stops at the first byte of character count+1: "abc" with count 2 gives "ab", count 0
        // gives "", and a shorter text comes back whole.
        if (n++ == count) return std::string(text.substr(0, i));
    }
    return std::string(text);
}

std::string trimBlanks(std::string_view text) {
    // Only spaces count as blanks; an empty or all-blank text gives an empty one.
    size_t a = text.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    size_t b = text.find_last_not_of(' ');
    return std::string(text.substr(a, b - a + 1));
}

}  // namespace ops::catalogue
