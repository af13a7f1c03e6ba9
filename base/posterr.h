// Errors and notices: the one way the program speaks to the user outside its
// reports. Owns the message table (numbered errors 0..17, notices 0..10), the
// error arguments (two texts of at most 999 characters and a number, cleared
// after each message), the list and count of notices issued, the usage text,
// the version banner and the two console writers. A fatal report ends the
// process with status 1; ERR_USAGE prints the usage text and ends with 0.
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

void err_set_args(const char* first_text, const char* second_text);
void err_set_number(uint32_t number);
void err_report(int code, int mode);
int err_is_error_code(int code);
const char* err_format_error(int code);
void err_print_internal_error(const char* module, unsigned long line);
// The internal-error lines followed by ERR_INTERNAL with ERR_MODE_EXIT.
[[noreturn]] void err_internal(const char* module, unsigned long line);

void err_set_notice_args(const char* first_file, const char* second_file);
void err_print_notice(int code);
// The text of a notice issued (0 for the first), without the prefix and the
// line end; empty past the last one. err_get_notice_count tells how many.
std::string err_get_notice_text(uint32_t index);
uint32_t err_get_notice_count();

void err_write_stderr(const char* text);
// A function that err_write_stderr calls first (before standard output is
// flushed), so that report text gathered by the file writer comes before
// the message.
void err_set_before_message(void (*hook)());
void err_write_stdout(const char* text);
void err_print_banner();

// Ends the process with the given status (standard exit: streams are flushed).
[[noreturn]] void err_exit(int status);

// The one way to fail: reports the error as err_report does and ends the
// process with status 1 (ERR_USAGE ends it with status 0). The second form
// sets the two message texts first.
[[noreturn]] void err_fail(int code);
[[noreturn]] void err_fail(int code, const char* first_text, const char* second_text);

// A failure that a thread other than the main one met: what err_fail or
// err_internal would have reported there. Such a thread never ends the
// process: while it defers failures, err_fail and err_internal throw this
// instead, and the main thread reports it with err_fail_as_deferred.
struct err_failure {
    int code = ERR_NONE;
    std::string first_text;
    std::string second_text;
    const char* internal_module = nullptr;  // an internal error: where
    unsigned long internal_line = 0;
};
// Turns the deferral on or off for the calling thread.
void err_defer_failures(bool on);
bool err_failures_deferred();
[[noreturn]] void err_fail_as_deferred(const err_failure& failure);
// A function that err_exit calls first, on the main thread, so that worker
// threads are stopped before the process ends.
void err_set_before_exit(void (*hook)());
