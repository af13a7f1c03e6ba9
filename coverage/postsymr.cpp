// Reading a symbol file line by line and checking its first two lines (the
// identification line, then the stamp). One symbol file is open at a time,
// in `reader`, named by `reader_name`. It is opened (postin.h) for its check
// and closed again, and opened anew for its load, whose opening checks the
// first two lines again; a stream is not checked when the lists of input
// files are built, only at its load.
//
// The file is read in large blocks and split into lines here. A line ends at
// LF (a CR directly before it belongs to the line end); at most MAX_LINE
// characters are kept, and the rest of a longer line is passed over up to and
// including the next LF, or up to a CR together with the character after it.
// Lines are cut at a NUL byte and lose trailing blanks; blank lines are
// passed over.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "posterr.h"
#include "postsym.h"
#include "postsym_impl.h"
#include "postutil.h"

using namespace sym_internal;

namespace sym_internal {

constinit symbol_reader reader;
std::string reader_name;  // read by no static initialisation

}  // namespace sym_internal

namespace {

constexpr size_t MAX_STAMP = 39;         // characters kept of the stamp line
constexpr size_t READ_BLOCK = 1 << 16;   // bytes read at a time for the first lines of a symbol file

char stamp[MAX_STAMP + 1] = "";

bool reader_fill() {
    if (reader.at_end || reader.read_errno) return false;
    if (reader.buffer.size() != READ_BLOCK) reader.buffer.resize(READ_BLOCK);
    errno = 0;
    reader.length = std::fread(reader.buffer.data(), 1, READ_BLOCK, reader.file.get());
    reader.position = 0;
    if (reader.length > 0) return true;
    if (std::ferror(reader.file.get()))
        reader.read_errno = errno ? errno : EIO;
    else
        reader.at_end = true;
    return false;
}

// The next character, or -1 at the end (or after a read failure).
int reader_get() {
    if (reader.position == reader.length && !reader_fill()) return -1;
    return static_cast<unsigned char>(reader.buffer[reader.position++]);
}

// Passes over the rest of a line longer than MAX_LINE characters.
void reader_discard_rest() {
    for (;;) {
        int c = reader_get();
        if (c < 0 || c == '\n') return;
        if (c == '\r') {
            reader_get();
            return;
        }
    }
}

line_status reader_raw_line(std::string* line) {
    line->clear();
    if (reader.position == reader.length && !reader_fill())
        return reader.read_errno ? line_status::FAILED : line_status::END;
    for (;;) {
        if (reader.position == reader.length && !reader_fill()) break;
        size_t room = MAX_LINE - line->size();
        size_t available = reader.length - reader.position;
        size_t take = available < room ? available : room;
        const char* start = reader.buffer.data() + reader.position;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', take));
        if (lf) {
            line->append(start, static_cast<size_t>(lf - start));
            reader.position += static_cast<size_t>(lf - start) + 1;
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return line_status::LINE;
        }
        line->append(start, take);
        reader.position += take;
        if (line->size() == MAX_LINE) {
            // A line end right after the kept characters ends the line as usual.
            if (reader.position == reader.length) reader_fill();
            if (reader.position < reader.length && reader.buffer[reader.position] == '\n') {
                ++reader.position;
                if (line->back() == '\r') line->pop_back();
                return line_status::LINE;
            }
            reader_discard_rest();
            break;
        }
    }
    return reader.read_errno ? line_status::FAILED : line_status::LINE;
}

bool is_blank_line(const std::string& line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The next line that is not blank, cut at a NUL byte, without trailing blanks.
line_status reader_next_line(std::string* line) {
    for (;;) {
        line_status status = reader_raw_line(line);
        if (status != line_status::LINE) return status;
        size_t nul = line->find('\0');
        if (nul != std::string::npos) line->resize(nul);
        size_t end = line->find_last_not_of(' ');
        line->resize(end == std::string::npos ? 0 : end + 1);
        if (!is_blank_line(*line)) return line_status::LINE;
    }
}

// Closes the open symbol file without looking at the result (before an error).
void reader_abandon() { reader.file = in_file(); }

void remember_name(const char* name) { reader_name = name ? name : ""; }

// Opens the remembered file and checks its first two lines; the second becomes the stamp.
void sym_open_file() {
    reader.position = 0;
    reader.length = 0;
    reader.at_end = false;
    reader.read_errno = 0;
    reader.file = in_open(reader_name.c_str());
    if (!reader.file) symbol_file_error(ERR_OPEN_FILE, std::strerror(errno));
    std::string first;
    std::string second;
    for (std::string* line : {&first, &second}) {
        line_status status = reader_next_line(line);
        if (status == line_status::FAILED) symbol_file_error(ERR_READ_FILE, std::strerror(reader.read_errno));
        if (status == line_status::END) symbol_file_error(ERR_SYMBOL_FILE, nullptr);
    }
    if (first != IDENTIFICATION_LINE) symbol_file_error(ERR_BAD_STAMP, nullptr);
    util_copy_bounded(stamp, second.c_str(), sizeof stamp);
}

}  // namespace

namespace sym_internal {

// Raises an error about the symbol file (its name the first text); the file
// is closed first.
[[noreturn]] void symbol_file_error(int code, const char* failure_text) {
    std::string name = reader_name;
    reader_abandon();
    err_fail(code, name.c_str(), failure_text);
}

}  // namespace sym_internal

void sym_check_file(const char* name) {
    stamp[0] = '\0';
    sym_close_file();
    remember_name(name);
    sym_open_file();
}

const char* sym_get_stamp() { return stamp; }

void sym_close_file() {
    if (reader.file) {
        int closed = reader.file.close();
        if (closed != 0) {
            err_set_args(reader_name.c_str(), std::strerror(errno ? errno : EIO));
            err_report(ERR_CLOSE_FILE, ERR_MODE_EXIT_ON_ERROR);
        }
    }
    reader_name.clear();
}
