// Schema upgrade: adds every field of the required-field list that the shop archive or the system database lacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace archive {

class Database;

// Adds one field when its table lacks it. `target` "DITTA" picks the shop archive, "SYS" the system database
// (without regard to case). A missing table, or a missing database, is the engine's error and is thrown; once the
// table is found every other failure is dropped: a field that exists already (3191) or cannot be made is left as it
// is. Integer and currency fields get the default value 0; text and memo fields accept the empty text.
void AggiungiCampo(Database* ditta, Database* sistema, const std::string& table, const std::string& field,
                   const std::string& typeName, int16_t size, const std::string& target);

// Runs AggiungiCampo over the whole list, in order, then tells the operator "Elaborazione conclusa." through
// `concluded`. An error thrown by an entry ends the upgrade there; fields added before it stay added.
void VerificaCampi(Database* ditta, Database* sistema, const std::function<void(const std::string&)>& concluded);

}  // namespace archive
