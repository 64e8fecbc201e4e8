#include "archive/Archive.h"

namespace archive {

DbError::DbError(int number, std::string description)
    : std::runtime_error(std::to_string(number) + " " + description), m_number(number),
      m_description(std::move(description)) {}

}  // namespace archive
