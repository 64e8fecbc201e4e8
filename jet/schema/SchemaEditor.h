// Creating tables and adding columns: the table-definition pages, usage maps and empty index roots, and the
// table's catalog row with its column properties. Layout: docs/format.md, "Table definitions", "Properties".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jet/Jet.h"
#include "jet/schema/Catalog.h"
#include "jet/schema/SchemaLayout.h"

namespace jet::schema {

// What creating and altering tables needs from an open, writable database's page layer.
class SchemaPages {
public:
    virtual ~SchemaPages() = default;
    virtual const DatabaseInfo& info() const = 0;
    virtual Result<Bytes> readPage(uint32_t page) = 0;
    virtual Status writePage(uint32_t page, const Bytes& data) = 0;
    // A new page, marked used in the database's global usage map.
    virtual Result<uint32_t> allocatePage() = 0;
    // The code page Jet 3 names are read and written in (0 = 1252).
    virtual uint16_t textCodePage() const { return info().codePage; }
};

// A table definition as stored, with the pages it spans (first page first).
struct StoredDefinition {
    TableLayout layout;
    std::vector<uint32_t> pages;
};

Result<StoredDefinition> readTableDefinition(SchemaPages& io, uint32_t firstPage);

// Checks a table's specification: names, sizes, index columns. InvalidArgument with the engine's number.
Status validateTableSpec(const TableSpec& spec);

// Writes the definition of a new, empty table: its definition page(s), a page holding its usage maps and an empty
// root page per index. Returns the definition, whose first page is the table's id in the catalog.
Result<StoredDefinition> writeNewTable(SchemaPages& io, const TableSpec& spec);

// Adds a column to the table whose definition starts at `firstPage`: a new column number past every column the
// rows may hold, so existing rows read it as Null. Constraint 3191 when the name exists. Returns the new column.
Result<ColumnDef> writeNewColumn(SchemaPages& io, uint32_t firstPage, const ColumnSpec& column);

// Reads the definition of the table at `firstPage`, lets `adjust` change it (flags, index kinds; not the pages
// it points to) and writes it back, on more pages when it grew.
Status rewriteTableDefinition(SchemaPages& io, uint32_t firstPage, const std::function<void(TableLayout&)>& adjust);

// Catalog side, through the public table interface of MSysObjects.
// The catalog row of a new table, with its columns' properties; returns the entry as the catalog lists it.
Result<CatalogEntry> addCatalogEntry(Database& db, const std::string& name, uint32_t definitionPage,
                                     const std::vector<ColumnDef>& columns);
// Records the properties of a new column in its table's catalog row.
Status addColumnToCatalog(Database& db, uint32_t definitionPage, const ColumnDef& column);

}  // namespace jet::schema
