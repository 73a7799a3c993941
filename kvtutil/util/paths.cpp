// Path helpers. '/' separates; there are no drive letters, so the drive piece
// of a path is always empty. Results that would not fit a KVT_MAX_PATH buffer
// are refused and leave the path as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvt_strings.h"
#include "kvtutil/util/byte_class.h"
#include "kvtutil/util/path_internal.h"

namespace fw {

// A relative path is prefixed with the current directory, then split at '/' and rebuilt. Empty and
// "." pieces are dropped, and ".." removes the previous piece but never climbs above the root.
// With /home/u as the working directory, "../x/./y/" becomes "/home/x/y/". path must be non-null.
bool expand_path(const char* path, std::string& out) {
    std::string full;
    if (path[0] == 0) return false;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return false;
        full = cwd;
        full += '/';
    }
    full += path;
    // A path ending in "/." names a directory just as one ending in '/' does, so both keep the
    // trailing separator.
    const bool trailing =
        full.back() == '/' || (full.size() >= 2 && full.compare(full.size() - 2, 2, "/.") == 0);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        const std::string part = full.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    out.clear();
    for (const auto& part : parts) {
        out += '/';
        out += part;
    }
    if (out.empty() || trailing) out += '/';
    if (out.size() > 2 && out.compare(out.size() - 2, 2, "//") == 0) out.pop_back();
    // The strict test leaves room for the terminator, so a successful result always fits a
    // KVT_MAX_PATH buffer.
    return out.size() < KVT_MAX_PATH;
}

bool normalise_directory(const char* path, std::string& out) {
    std::string trimmed(path);
    // The extra terminator gives Trim a writable C string inside the std::string. The length is
    // then re-read from wherever Trim left the terminator.
    trimmed.push_back(0);
    Trim(trimmed.data());
    trimmed.resize(std::strlen(trimmed.c_str()));
    if (!expand_path(trimmed.c_str(), out)) return false;
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return true;
}

bool is_enterable_directory(const std::string& path) {
    struct stat st;
    // stat follows links, and X_OK on a directory asks for search permission, which is what
    // entering it takes.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace fw

// Scans backwards, so the last '.' of the final component wins: "dir/x.tar.gz" gives ".gz", while
// "a.b/c" gives null because the '/' is met first.
FW_API char* HasExtension(const char* name) FW_NOEXCEPT {
    if (!name) return nullptr;
    for (size_t i = std::strlen(name); i-- > 0;) {
        if (name[i] == '.') return const_cast<char*>(name + i);
        if (name[i] == '/') return nullptr;
    }
    return nullptr;
}

FW_API void AddBackslash(char* path) FW_NOEXCEPT {
    if (!path) return;
    Trim(path);
    const size_t len = std::strlen(path);
    // Appending takes len + 2 bytes with the terminator, hence the len + 1 test.
    if (len == 0 || path[len - 1] == '/' || len + 1 >= KVT_MAX_PATH) return;
    path[len] = '/';
    path[len + 1] = 0;
}

FW_API void ExpandFileName(char* path) FW_NOEXCEPT try {
    if (!path) return;
    std::string full;
    if (fw::expand_path(path, full)) std::memcpy(path, full.c_str(), full.size() + 1);
} catch (...) {
    // Out of memory: the path stays as it was.
}

FW_API int32_t GetDrive(char* path) FW_NOEXCEPT {
    if (!path) return 0;
    ExpandFileName(path);
    return static_cast<unsigned char>(fw::upper_ascii(path[0]));
}

FW_API int32_t IsDirectory(char* path, int32_t stay) FW_NOEXCEPT try {
    if (!path) return 0;
    std::string full;
    if (!fw::normalise_directory(path, full)) return 0;
    // The normalised form replaces the caller's text even when the path turns out not to be a
    // directory. With stay set, the process's working directory changes.
    std::memcpy(path, full.c_str(), full.size() + 1);
    if (stay) return chdir(full.c_str()) == 0 ? 1 : 0;
    return fw::is_enterable_directory(full) ? 1 : 0;
} catch (...) {
    return 0;
}

FW_API void GetFilePieces(char* path, int32_t want_drive, int32_t want_directory, int32_t want_name,
                          int32_t want_extension) FW_NOEXCEPT try {
    (void)want_drive;  // no drive letters: the drive piece is empty
    if (!path) return;
    Trim(path);
    if (path[0] == 0) return;
    std::string full;
    if (!fw::expand_path(path, full)) return;
    std::string as_directory;
    // An existing enterable directory is treated as a whole directory piece with a trailing '/',
    // so its name and extension pieces come out empty.
    const bool directory =
        fw::normalise_directory(full.c_str(), as_directory) && fw::is_enterable_directory(as_directory);
    if (directory) {
        full = as_directory;
        if (full.back() != '/') full += '/';
    }
    // An expanded path always starts with '/', so rfind always finds one. "/a/b/file.tar.gz"
    // splits into "/a/b/", name "file.tar" and extension ".gz". The result is never longer than
    // the expanded path, so it fits back into path.
    const size_t slash = full.rfind('/');
    const std::string dir_piece = full.substr(0, slash + 1);
    const std::string file = full.substr(slash + 1);
    const char* dot = HasExtension(file.c_str());
    const size_t name_len = dot ? static_cast<size_t>(dot - file.c_str()) : file.size();
    std::string result;
    if (want_directory) result += dir_piece;
    if (!directory) {
        if (want_name) result += file.substr(0, name_len);
        if (want_extension) result += file.substr(name_len);
    }
    std::memcpy(path, result.c_str(), result.size() + 1);
} catch (...) {
    // Out of memory: the path stays as it was.
}

FW_API char* GetTempName(char* out, const char* directory, const char* prefix, uint32_t seed) FW_NOEXCEPT {
    if (!out) return out;
    char name[13];
    // Each of the eight leading characters takes one 4-bit nibble of seed, lowest first, as 'A' to
    // 'P', so seed 0x12 gives "CBAAAAAA". A prefix of up to 8 bytes then overwrites the start, and
    // the name always ends in ".AAA".
    for (int i = 0; i < 8; ++i) name[i] = static_cast<char>('A' + ((seed >> (4 * i)) & 15));
    for (int i = 8; i < 12; ++i) name[i] = 'A';
    if (prefix) {
        const size_t len = strnlen(prefix, 8);
        std::memcpy(name, prefix, len);
    }
    name[8] = '.';
    name[12] = 0;
    const size_t dir_len = directory ? std::strlen(directory) : 0;
    if (dir_len + 12 >= KVT_MAX_PATH) {
        out[0] = 0;
        return out;
    }
    // directory is used verbatim with no separator added. memmove lets out and directory be the
    // same buffer.
    std::memmove(out, directory ? directory : "", dir_len);
    std::memcpy(out + dir_len, name, 13);
    return out;
}
