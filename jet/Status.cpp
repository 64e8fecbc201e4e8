/*
 * Renders a Status as text: "OK" on success, otherwise the code's name, the engine error number in
 * parentheses when nonzero, and the message.
 */
#include "jet/Status.h"

namespace jet {

namespace {
// A value matching no case falls through to "Unknown".
const char* codeName(StatusCode c) {
    switch (c) {
        case StatusCode::Ok: return "OK";
        case StatusCode::NotFound: return "Not found";
        case StatusCode::Corruption: return "Corruption";
        case StatusCode::IoError: return "I/O error";
        case StatusCode::InvalidArgument: return "Invalid argument";
        case StatusCode::NotSupported: return "Not supported";
        case StatusCode::Locked: return "Locked";
        case StatusCode::Cancelled: return "Cancelled";
        case StatusCode::Constraint: return "Constraint";
    }
    return "Unknown";
}
}  // namespace

// For example, a Locked status with engine error 3045 renders as "Locked (3045): " followed by its
// message.
std::string Status::toString() const {
    if (isOk()) return "OK";
    std::string s = codeName(m_code);
    if (m_engineError != 0) s += " (" + std::to_string(m_engineError) + ")";
    s += ": " + m_message;
    return s;
}

}  // namespace jet
