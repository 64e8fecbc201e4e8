// Files held in memory, for tests: every name is a file of its own (folders are implied by the names and always
// exist). Locks behave as the POSIX ones do between open files, so two databases opened through one MemoryEnv keep
// each other out as two programs would. Safe to use from several threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/file/Env.h"

namespace jet::file {

class MemoryEnv : public Env {
public:
    MemoryEnv();
    ~MemoryEnv() override;

    Result<std::unique_ptr<File>> open(const std::string& path, OpenMode mode) override;
    bool exists(const std::string& path) override;
    bool writeProtected(const std::string& path) override;
    bool folderWritable(const std::string& path) override;
    Status remove(const std::string& path) override;
    Status rename(const std::string& from, const std::string& to) override;
    Status link(const std::string& from, const std::string& to) override;
    Status syncFolder(const std::string& path) override;
    std::string hostName() override { return "memory"; }

    // The bytes of a file; nothing when it does not exist.
    std::optional<std::vector<uint8_t>> contents(const std::string& path);
    // Makes (or replaces) a file with these bytes.
    void setContents(const std::string& path, std::vector<uint8_t> bytes);
    // A write-protected file opens for reading only.
    void setWriteProtected(const std::string& path, bool on);
    // The names of the files that exist, sorted.
    std::vector<std::string> names();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace jet::file
