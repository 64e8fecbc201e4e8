#include "archive/VerificaCampi.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "archive/Archive.h"
#include "archive/EngineErrors.h"
#include "archive/RequiredFields.h"

namespace archive {

namespace {

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// The database an entry names; the engine's error when it is not open or the target is unknown.
Database& targetDatabase(Database* ditta, Database* sistema, std::string_view target) {
    Database* db = sameText(target, kTargetShopArchive)      ? ditta
                   : sameText(target, kTargetSystemDatabase) ? sistema
                                                             : nullptr;
    if (!db) errors::raise(91, "Object variable or With block variable not set");
    return *db;
}

// The routine behind AggiungiCampo, on the list's own texts.
void addField(Database* ditta, Database* sistema, std::string_view table, std::string_view field,
              std::string_view typeName, int16_t size, std::string_view target) {
    // Finding the table definition is not covered by the error trap below: a missing table ends the upgrade.
    Database& db = targetDatabase(ditta, sistema, target);
    const std::string name(table);
    if (!db.hasTable(name)) errors::tableNotFound(name);

    const std::optional<FieldType> type = requiredFieldType(typeName);
    if (!type) return;  // a type name the list does not know adds nothing
    FieldSpec spec;
    spec.name = std::string(field);
    spec.type = *type;
    switch (*type) {
        case FieldType::Integer:
        case FieldType::Currency: spec.defaultValue = std::string(1, '0'); break;
        case FieldType::Text:
            spec.size = size;
            spec.allowZeroLength = true;
            break;
        case FieldType::Memo: spec.allowZeroLength = true; break;
        // Date/time and long binary refuse the zero-length property; the refusal is dropped and the field added.
        default: break;
    }
    try {
        db.appendField(name, spec);
    } catch (const DbError&) {
        // 3191, the field exists already, is the expected case; any other failure leaves the field missing.
    }
}

}  // namespace

void AggiungiCampo(Database* ditta, Database* sistema, const std::string& table, const std::string& field,
                   const std::string& typeName, int16_t size, const std::string& target) {
    addField(ditta, sistema, table, field, typeName, size, target);
}

void VerificaCampi(Database* ditta, Database* sistema, const std::function<void(const std::string&)>& concluded) {
    for (const RequiredField& f : requiredFields())
        addField(ditta, sistema, f.table, f.field, f.typeName, f.size, f.target);
    if (concluded) concluded("Elaborazione conclusa.");
}

}  // namespace archive
