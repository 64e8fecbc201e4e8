// The copy of the open archive and its system database taken before an operation changes them, offered by both
// front ends.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace shell {

struct Session;

class BackupError : public std::runtime_error {
public:
    BackupError(const std::string& what, bool exists) : std::runtime_error(what), m_exists(exists) {}
    // A copy of that name was already in the folder (the operator has to choose another).
    bool exists() const { return m_exists; }

private:
    bool m_exists;
};

// Copies the open shop archive and system database into `folder` (created when missing) and returns the copies.
// A copy already there is never overwritten: nothing is copied then. Throws BackupError saying what failed.
std::vector<std::filesystem::path> backUp(const Session& session, const std::filesystem::path& folder);

}  // namespace shell
