/*
 * Two file helpers: readExactly calls File::read repeatedly until the whole range is filled,
 * reporting an early end of file as corruption, and folderOf cuts a path at its last separator.
 */
#include "jet/file/Env.h"

namespace jet::file {

Status readExactly(File& file, uint64_t offset, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        auto n = file.read(offset + done, out + done, length - done);
        JET_TRY(n);
        // A zero-byte read means the file has ended, and without this check the loop would never
        // finish.
        if (*n == 0)
            return Status::corruption("'" + file.path() + "': unexpected end of file at offset " +
                                      std::to_string(offset + done));
        done += *n;
    }
    return Status::ok();
}

std::string folderOf(const std::string& path) {
#ifdef _WIN32
    // Either separator; the root of a drive keeps its backslash ("C:\\", not "C:", the drive's current folder).
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // "C:\\x" gives "C:\\" and "\\x" gives "\\".
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
#else
    auto slash = path.find_last_of('/');
    // "/a" gives "/", and "a/b" gives "a".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
#endif
}

}  // namespace jet::file
