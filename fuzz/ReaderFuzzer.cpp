// libFuzzer target: any byte string opened as a Jet file must give a Status, never a crash, hang or read out of
// bounds. Opens the input, lists every table, reads every definition and scans every row (bounded).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "jet/Jet.h"

namespace {

constexpr int kMaxRowsPerTable = 20000;

void exercise(const std::string& path, const std::string& password) {
    jet::OpenOptions o;
    o.readOnly = true;
    o.password = password;
    o.cachePages = 64;
    auto db = jet::Database::open(path, o);
    if (!db) return;
    auto names = (*db)->tableNames(true);
    if (!names) return;
    for (const auto& n : *names) {
        auto t = (*db)->table(n);
        if (!t) continue;
        auto cur = (*t)->scan();
        if (!cur) continue;
        jet::RowId last{};
        for (int i = 0; i < kMaxRowsPerTable; ++i) {
            auto more = (*cur)->next();
            if (!more || !*more) break;
            last = (*cur)->rowId();
        }
        (void)(*t)->read(last);
        (void)(*t)->read(jet::RowId{last.page, uint16_t(last.slot + 1)});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = ::memfd_create("jet-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    exercise(path, "");
    ::close(fd);
    return 0;
}
