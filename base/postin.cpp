// Input files: which names are streams, the namings of each stream in the
// lists of input files, and the opening of a naming at its turn.
#include "postin.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "posterr.h"

namespace {

using identity = std::pair<dev_t, ino_t>;

// A stream of the lists: how often they name it, how many of those namings
// were opened, and the copy they read while some are left to open.
struct stream_namings {
    unsigned named = 0;
    unsigned opened = 0;
    std::shared_ptr<const std::vector<char>> copy;
};

// The streams that the lists name, by identity; one is dropped once its
// last naming is opened.
std::map<identity, stream_namings> streams;

bool is_stream(const char* name, struct stat* status) {
    return name && stat(name, status) == 0 && !S_ISREG(status->st_mode) && !S_ISDIR(status->st_mode);
}

}  // namespace

bool in_is_stream(const char* name) {
    struct stat status;
    return is_stream(name, &status);
}

bool in_note_naming(const char* name) {
    struct stat status;
    if (!is_stream(name, &status)) return false;
    ++streams[identity(status.st_dev, status.st_ino)].named;
    return true;
}

// --- in_file ---

in_file::in_file(in_file&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), copy_(std::move(other.copy_)) {}

in_file& in_file::operator=(in_file&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        copy_ = std::move(other.copy_);
    }
    return *this;
}

in_file::~in_file() {
    if (file_) std::fclose(file_);
}

bool in_file::is_regular(uint64_t* size) const {
    if (!file_ || copy_) return false;
    struct stat status;
    const int descriptor = fileno(file_);
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (size) *size = static_cast<uint64_t>(status.st_size);
    return true;
}

int in_file::close() {
    if (!file_) return 0;
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    const int closed = std::fclose(file);
    const int error_number = errno;
    copy_.reset();
    errno = error_number;
    return closed;
}

namespace {

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole of a stream, read to its end; none when it does not open.
std::shared_ptr<const std::vector<char>> read_whole(const char* name) {
    constexpr size_t BLOCK = 1 << 16;
    std::unique_ptr<std::FILE, file_closer> stream(std::fopen(name, "r"));
    if (!stream) return nullptr;
    auto copy = std::make_shared<std::vector<char>>();
    for (;;) {
        const size_t filled = copy->size();
        copy->resize(filled + BLOCK);
        errno = 0;
        const size_t got = std::fread(copy->data() + filled, 1, BLOCK, stream.get());
        const int error_number = errno;
        copy->resize(filled + got);
        if (got == BLOCK) continue;
        if (std::ferror(stream.get())) err_fail(ERR_READ_FILE, name, std::strerror(error_number ? error_number : EIO));
        break;
    }
    errno = 0;
    if (std::fclose(stream.release()) != 0) err_fail(ERR_CLOSE_FILE, name, std::strerror(errno ? errno : EIO));
    return copy;
}

}  // namespace

in_file in_open(const char* name) {
    in_file opened;
    struct stat status;
    if (is_stream(name, &status)) {
        auto found = streams.find(identity(status.st_dev, status.st_ino));
        if (found != streams.end() && found->second.named > 1) {
            stream_namings& namings = found->second;
            if (!namings.copy) {
                namings.copy = read_whole(name);
                if (!namings.copy) return opened;
            }
            // An empty copy is read over a buffer of no bytes, which reads as at its end.
            static char no_bytes[1];
            const std::vector<char>& copy = *namings.copy;
            char* bytes = copy.empty() ? no_bytes : const_cast<char*>(copy.data());
            opened.file_ = fmemopen(bytes, copy.size(), "r");
            if (!opened.file_) return opened;
            opened.copy_ = namings.copy;
            if (++namings.opened == namings.named) streams.erase(found);
            return opened;
        }
    }
    opened.file_ = std::fopen(name, "r");
    return opened;
}
