// The one writer of files. Owns the two kinds of output of the program and
// their policies:
// - a report (the listings, the XML and JSON reports): a named file, or
//   standard output for "-" and "stdout"; its text is gathered and written in
//   large chunks. What a report has written stays when a failure ends the
//   run part-way: the gathered text of every open report is written out
//   before every message on standard error (so that on standard output a
//   message follows the text before it), also the text of a report that the
//   unwinding of the failure destroyed before it was closed.
// - a target of -a (a data or a symbol file): written into an unnamed file
//   in the target's directory, which is synced to the disk when complete
//   and closed (a second descriptor keeps it), then gets a temporary name
//   beside the target (NAME.tmpXXXXXX) and is at once renamed over the
//   target; the directory is synced after the rename. So the target is the old file or the complete new
//   one, also after a power failure, and a failure leaves the old target as
//   it was. A run killed while it writes or syncs leaves no other file; one
//   killed in the moment between the naming and the rename leaves the
//   complete new target under its temporary name beside the old target.
//   Where the file system refuses unnamed files, a named temporary file
//   beside the target is written instead (one that a killed run leaves
//   behind). The rename replaces the target's name: other hard links of the
//   old file keep the old content. The new target keeps the old one's
//   owner and group where the caller may set them, and its permission bits
//   (a new target gets them from the umask). A target that is a symbolic
//   link is first opened for writing through the link, so that the system's
//   protections against links planted by other users apply, and only then
//   replaced where it points; a link that leads to no file gets the new
//   target made where it leads, as a shell's ">" makes it, and stays a
//   link. A target that is no regular file (a device or a pipe) is written
//   in place. A target that is not finished (a failure ended the run while
//   it was written) drops its unnamed or temporary file when it is
//   destroyed.
// Failures are raised with ERR_CREATE_FILE (also for permission bits or an
// owner the new file cannot be given), ERR_WRITE_FILE (also for a failed
// sync of the new file) or ERR_CLOSE_FILE, and the name as given. A failed
// sync of the directory, after the rename, is not reported: the target is
// then the complete new file, and an error would say it is the old one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct stat;

class out_report {
public:
    out_report();
    out_report(const out_report&) = delete;
    out_report& operator=(const out_report&) = delete;
    // A report still open leaves its gathered text to be written out with
    // the next message (see write_pending_of_all).
    ~out_report();

    // Opens the report file (ERR_CREATE_FILE); "-" and "stdout" mean standard output.
    void open(const char* name);
    bool is_open() const { return file_ != nullptr; }
    // The name that messages show: "stdout" for standard output.
    const std::string& name() const { return name_; }

    // Text is appended to text() and handed on with written(), which writes it
    // out once a chunk has gathered.
    std::string& text() { return pending_; }
    void written() {
        if (pending_.size() >= CHUNK) flush();
    }
    // A long text is written as it stands, after the gathered text.
    void write(const char* data, size_t length) {
        if (length >= THROUGH) {
            write_through(data, length);
            return;
        }
        pending_.append(data, length);
        written();
    }
    // Writes `text` after the gathered text; `text` is left empty.
    void write_owned(std::string& text);
    // Writes the gathered text (ERR_WRITE_FILE).
    void flush();
    // Writes the rest and closes a named file (ERR_WRITE_FILE, ERR_CLOSE_FILE).
    // Standard output stays open.
    void close();

    // Writes the gathered text of every open report, and what reports
    // destroyed while open left, ignoring failures: the program is about to
    // speak or to end. Text is written once: what a failed write held is
    // gone with it.
    static void write_pending_of_all();

private:
    static constexpr size_t CHUNK = size_t(1) << 20;
    static constexpr size_t THROUGH = size_t(1) << 16;
    void write_through(const char* data, size_t length);
    std::FILE* file_ = nullptr;
    bool to_stdout_ = false;
    std::string name_;
    std::string pending_;
};

class out_target {
public:
    // `name` is the target as given; messages show it.
    explicit out_target(std::string name) : name_(std::move(name)) {}
    out_target(const out_target&) = delete;
    out_target& operator=(const out_target&) = delete;
    // Not finished: the output is closed and the new file dropped.
    ~out_target() { discard(); }

    // Opens the target's output (ERR_CREATE_FILE).
    void open();
    std::string& text() { return pending_; }
    void written() {
        if (pending_.size() >= CHUNK) flush();
    }
    void write(const void* data, size_t length) {
        if (length >= CHUNK) {
            write_direct(data, length);
            return;
        }
        pending_.append(static_cast<const char*>(data), length);
        written();
    }
    // Writes the rest, syncs it, closes the output and puts it in the
    // target's place (ERR_WRITE_FILE, ERR_CLOSE_FILE, ERR_CREATE_FILE).
    void finish();

private:
    static constexpr size_t CHUNK = size_t(1) << 20;
    void flush();
    void write_direct(const void* data, size_t length);
    // Raises the failure `code`: the temporary goes, the old target stays.
    [[noreturn]] void fail(int code, int error_number);
    void discard();
    void attach(int descriptor);
    // Gives the unnamed file, held by kept_, a temporary name beside the
    // target (ERR_CREATE_FILE).
    void name_unnamed();
    // path_ follows a symbolic link that leads to no file to where the file
    // would be (ERR_CREATE_FILE).
    void follow_dangling_link();
    // Gives the new file the owner and group of the old target `old`
    // (ERR_CREATE_FILE).
    void keep_owner(const struct stat& old);

    std::string name_;
    std::string path_;       // the file finally written (a symbolic link resolved)
    std::string temporary_;  // the temporary name, while there is one
    bool unnamed_ = false;   // writing an unnamed file, not yet named
    int kept_ = -1;          // the unnamed file's second descriptor, from its close until it is named
    bool in_place_ = false;  // writing the target itself (a device or a pipe)
    std::FILE* file_ = nullptr;
    std::string pending_;
};
