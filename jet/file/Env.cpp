#include "jet/file/Env.h"

namespace jet::file {

Status readExactly(File& file, uint64_t offset, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        auto n = file.read(offset + done, out + done, length - done);
        JET_TRY(n);
        if (*n == 0)
            return Status::corruption("'" + file.path() + "': unexpected end of file at offset " +
                                      std::to_string(offset + done));
        done += *n;
    }
    return Status::ok();
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace jet::file
