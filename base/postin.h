// Opening the input files that the run reads (symbol and data files), and
// the one rule for holding them between their check and their reading.
//
// A name is looked at with stat(), which never waits. A regular file, a
// directory (whose reading fails at once) or a name that stat() cannot see
// is checked when the lists of input files are built: opened, its header
// checked, closed again (a run naming many files holds at most one of them
// open), and opened anew when its turn to be read comes. Any other file (a
// FIFO, a character device, a socket) is a stream: opening it may wait for
// a writer, and what is read from it is gone. A stream is not opened when
// the lists are built: it is opened, and its header checked, at its turn to
// be read, so that streams fed in turn by one writer are read in turn, and
// no open waits for a writer that waits for the reading of another stream.
// Nothing is held open from a check to a reading.
//
// A stream named more than once in a run (the same device and inode,
// whatever the names, among the symbol and the data files alike) gives its
// contents to each naming, as a regular file named twice does: the lists
// count its namings (in_note_naming), its first turn reads it whole into
// memory, each naming reads from that copy, and the copy is let go once the
// reading of its last naming is closed. A stream named once is read
// straight, with no copy.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// Whether `name` is a stream (see above): a file that stat() sees and that is
// neither a regular file nor a directory. Never opens it.
bool in_is_stream(const char* name);

// Counts a naming of `name` in the lists of input files when it is a stream;
// true then, and the stream is not opened. False for a file that is checked.
bool in_note_naming(const char* name);

// An input file open for reading: a FILE* over the file itself, or over the
// copy of a stream named more than once. Closed (without a look at the
// result) when it is destroyed.
class in_file {
public:
    constexpr in_file() = default;
    in_file(in_file&& other) noexcept;
    in_file& operator=(in_file&& other) noexcept;
    in_file(const in_file&) = delete;
    in_file& operator=(const in_file&) = delete;
    ~in_file();

    explicit operator bool() const { return file_ != nullptr; }
    std::FILE* get() const { return file_; }
    // True, with its size, for a regular file; a stream and a copy have no
    // size to go by.
    bool is_regular(uint64_t* size) const;
    // Closes it: 0, or EOF with errno set. Its share of a copy is let go.
    int close();

private:
    friend in_file in_open(const char* name);
    std::FILE* file_ = nullptr;
    std::shared_ptr<const std::vector<char>> copy_;  // the copy it reads, if any
};

// Opens `name` for reading at its turn: a stream named more than once is
// read whole at its first turn and each naming opened over that copy; any
// other file is opened itself. When it does not open, the in_file is empty
// and errno tells why. A failed read of a stream that is being copied ends
// the run with ERR_READ_FILE (a failed close of it with ERR_CLOSE_FILE).
in_file in_open(const char* name);
