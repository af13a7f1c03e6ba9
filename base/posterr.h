// Errors and notices: the one way the program speaks to the user outside its
// reports. Owns the message table (numbered errors 0..17, notices 0..10), the
// error arguments (two texts of at most 999 characters and a number, cleared
// after each message), the list and count of notices issued, the usage text,
// the version banner and the two console writers.
//
// It also owns the one way a run ends early: the failure (err_failure), a
// code with the texts of its message. err_fail, err_internal and err_report
// with an ending mode raise it, the same way on every thread; it travels up
// by the normal unwinding of the run (a worker's failure is handed to the
// main thread by the pool), so that what the run holds is let go on the way,
// and main alone catches it, has err_report_failure write its message (or
// the usage text of ERR_USAGE) and ends the program with the status that
// gives: 1, or 0 after the usage text.
#pragma once

#include <cstdint>
#include <string>

enum error_code {
    ERR_ILLEGAL_VALUE = 0,
    ERR_BAD_CONFIG_FORMAT = 1,
    ERR_BAD_DATA_FILE = 2,
    ERR_BAD_STAMP = 3,
    ERR_NUMBER_FORMAT = 4,
    ERR_SYMBOL_FILE = 5,
    ERR_CLOSE_FILE = 6,
    ERR_USAGE = 7,
    ERR_CREATE_FILE = 8,
    ERR_COMMAND_LINE = 9,
    ERR_INTERNAL = 11,
    ERR_MISSING_DEFINITION = 12,
    ERR_NONE = 13,
    ERR_OPEN_FILE = 14,
    ERR_OUT_OF_MEMORY = 15,
    ERR_READ_FILE = 16,
    ERR_WRITE_FILE = 17,
};

enum error_mode {
    ERR_MODE_RETURN = 0,
    ERR_MODE_EXIT = 1,
    ERR_MODE_EXIT_ON_ERROR = 2,
};

enum notice_code {
    NOTICE_AGAIN_COUNTER_DATA = 0,
    NOTICE_NEWER_INSTRUMENTATION = 1,
    NOTICE_TOO_NEW_COUNTER_DATA = 2,
    NOTICE_OLD_INSTRUMENTATION = 3,
    NOTICE_OLD_COUNTER_DATA = 4,
    NOTICE_SAME_INSTRUMENTATION_TIME = 5,
    NOTICE_UNKNOWN_FILE = 6,
    NOTICE_NEWER_COUNTER_DATA = 7,
    NOTICE_COUNTER_SIZE_MISMATCH = 8,
    NOTICE_DIFFERENT_INSTRUMENTATION_TIME = 9,
    NOTICE_HEADER_DIFFERS = 10,
};

// A failure: what ends the run. Its message is formed where main reports it,
// from what is kept here. It takes no memory beyond its texts, so that a
// failure without texts (out of memory) can be raised when none is left.
struct err_failure {
    int code = ERR_NONE;
    std::string first_text;  // the message texts ("(null)" for a missing one)
    std::string second_text;
    uint32_t number = 0;
    const char* internal_module = nullptr;  // an internal error: where it was found
    unsigned long internal_line = 0;
};

void err_set_args(const char* first_text, const char* second_text);
void err_set_number(uint32_t number);
// Writes the message of `code` and returns, or raises the failure of `code`
// with the texts and number set before, as `mode` says: ERR_MODE_EXIT
// raises it; ERR_MODE_EXIT_ON_ERROR raises it for an error code
// (err_is_error_code) and else writes the message; ERR_MODE_RETURN writes
// the message. ERR_USAGE is raised whatever the mode. Reads the error
// arguments, which belong to the main thread.
void err_report(int code, int mode);
int err_is_error_code(int code);
const char* err_format_error(int code);
void err_print_internal_error(const char* module, unsigned long line);
// Raises an internal error found at `line` of `module`: its report writes
// the internal-error lines before the message of ERR_INTERNAL.
[[noreturn]] void err_internal(const char* module, unsigned long line);

// Raise a failure on any thread. The first form is for a message that shows
// no texts (the usage text, out of memory): it takes no memory of its own.
// The second gives the two message texts.
[[noreturn]] void err_fail(int code);
[[noreturn]] void err_fail(int code, const char* first_text, const char* second_text);

// Reports a failure that ended the run, on the main thread, as it would have
// been reported where it was raised: the usage text of ERR_USAGE on standard
// output; else the internal-error lines of an internal error, the message on
// standard error (after the report text gathered so far, see
// err_write_stderr) and, for ERR_COMMAND_LINE, the hint on standard output.
// Takes no memory. Gives the status the program ends with: 0 after the usage
// text, else 1.
int err_report_failure(const err_failure& failure);

void err_set_notice_args(const char* first_file, const char* second_file);
void err_print_notice(int code);
// The text of a notice issued (0 for the first), without the prefix and the
// line end; empty past the last one. err_get_notice_count tells how many.
std::string err_get_notice_text(uint32_t index);
uint32_t err_get_notice_count();

// Writes the report text gathered in memory by the file writer first, so
// that a message or notice follows the text written before it, then flushes
// standard output, writes `text` and flushes standard error.
void err_write_stderr(const char* text);
void err_write_stdout(const char* text);
void err_print_banner();
