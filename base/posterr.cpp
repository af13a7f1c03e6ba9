/*
 * Holds the numbered message table and formats each error and notice from it, and writes them to
 * the console. Error arguments (two texts and a number) are set first, then used and cleared by
 * the next message or failure, so each message uses only what was set since the last one. A
 * failure carries copies of the arguments up to main, where err_report_failure sets them again and
 * writes the same message. Notices are written as they arise and kept as a code plus two shared
 * name pointers, so err_get_notice_text can rebuild any of them later.
 */
#include "posterr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "postout.h"

namespace {

// Error formats indexed by error_code (0..17), then the notice texts (0..10).
const char* const message_table[] = {
    "Configuration parameter %.450s has illegal value \"%.450s\"",
    "Bad configuration format \"%.450s\" in file %.450s at line %lu",
    "Bad data file %.900s",
    "Bad identification stamp in file %.900s",
    "Incompatible number format in file %.900s",
    "Error in symbol file %.900s",
    "Cannot close file %.450s: %.450s",
    "(Command-line usage)",
    "Cannot create file %.450s: %.450s",
    "Erroneous command line, %.450s %.450s",
    nullptr,
    "Internal error",
    "Missing definition \"%.900s\" in configuration file",
    "(No error)",
    "Cannot open file %.450s: %.450s",
    "Out of memory",
    "Cannot read file %.450s: %.450s",
    "Cannot write file %.450s: %.450s",
    // notices
    "Again counter data for a file \"%s\" coming from datafile \"%s\" (added to previous counters).",
    "Newer instrumentation for a file \"%s\" in symbol file \"%s\" encountered (overrides the previous).",
    "Too new (compared to symbol file info) counter data for file \"%s\" coming from datafile \"%s\" (discarded).",
    "Old instrumentation for a file \"%s\" in symbol file \"%s\" encountered (discarded).",
    "Old counter data for file \"%s\" coming from datafile \"%s\" (discarded).",
    "Another file description with same instrumentation time for file \"%s\" in symbol file \"%s\" encountered "
    "(just skipped).",
    "Counter data for an unknown file \"%s\" encountered coming from datafile \"%s\" (discarded).",
    "Newer counter data for file \"%s\" coming from datafile \"%s\" (old counter data discarded).",
    "Counter data for file \"%s\" encountered coming from datafile \"%s\", instrumentation times the same but "
    "counter data sizes not (discarded).",
    "Another identical file description but different instrumentation time for file \"%s\" in symbol file \"%s\" "
    "encountered (counter data of both instrumentations are added).",
    "Header file \"%s\" included at or via source file \"%s\" is different from what it was when it was extracted "
    "previously (this header file was not extracted).",
};
// Notice n is at message_table[ERROR_COUNT + n], so NOTICE_HEADER_DIFFERS (10) is entry 28.
constexpr int ERROR_COUNT = 18;
constexpr int NOTICE_COUNT = 11;

const char usage_text[] =
    "\n"
    "This is RUX++ (v8.2.2) Postprocessor utility, used for producing coverage and\n"
    "timing reports of the tests, for adding datafiles, for adding symbolfiles,\n"
    "and for listing file names in symbolfiles and datafiles.\n"
    "\n"
    "Usage:\n"
    "ruxpost [general-options] [symbolfile]... [datafile]...\n"
    "        [-ff|-fd|-fc|-fmcdc] [-nhe] [-w rptwidth] {{-p|-u|-t|-x|-j} rptfile}...\n"
    "ruxpost [general-options] datafile... -a target-datafile\n"
    "ruxpost [general-options] symbolfile... -a target-symbolfile\n"
    "ruxpost [general-options] {-l|-L} {symbolfile|datafile}...\n"
    "\n"
    "[general-options]:\n"
    "   [-h] [-V] [@optionsfile]...\n"
    "   [-c conf-file[;conf-file]...]... [-C conf-param{=value|+value}]...\n"
    "   [-f source-file[;source-file]...]... [-nf source-file[;source-file]...]...\n"
    "\n"
    "Read more from 'man ruxpost' or from the 'doc' subdirectory of %RUXHOME%.\n"
    "\n";

const char banner_text[] =
    "*****************************************************************************\n"
    "*           RUX++, Test Coverage Analyzer for C/C++, Version 8.2.2          *\n"
    "*                                                                           *\n"
    "*                             THE POSTPROCESSOR                             *\n"
    "*                                                                           *\n"
    "*****************************************************************************\n"
    "\n";

struct error_arguments {
    char first_text[1000];
    char second_text[1000];
    uint32_t number;
};
// Shared by err_set_args, err_set_number, err_format_error and err_report; each message or raised
// failure resets it to empty texts and zero.
error_arguments error_args = {{0}, {0}, 0};

std::string notice_first_file;
std::string notice_second_file;
uint32_t notice_count = 0;

std::string format_text(const char* format, ...);

// The notices issued, in order, kept as their code and the two names rather
// than as texts: a name is stored once however many notices name it (the
// data file of thousands of notices about its records, say), and a text is
// formed again when it is asked for.
struct stored_notice {
    int code;
    const std::string* first_file;
    const std::string* second_file;
};
std::vector<stored_notice> notices;
std::unordered_set<std::string> notice_names;

// insert returns the existing element for a name already stored, so each distinct name is kept
// once. unordered_set nodes do not move on rehash, so the returned pointer stays valid as more
// names are added.
const std::string* stored_name(const std::string& name) { return &*notice_names.insert(name).first; }

std::string notice_text(int code, const char* first_file, const char* second_file) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return format_text(message_table[ERROR_COUNT + code], first_file, second_file);
#pragma GCC diagnostic pop
}

// The formats bound a message to at most 1007 characters; the line adds the
// prefix with the code and the line end.
char error_line[1008 + 32];

// Formats into a std::string (texts of any length).
std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass measures the text on a copy, because it uses up its va_list and `args` is
    // still needed for the second pass that writes the text.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // A zero or negative length (an empty text or an encoding error) gives an empty string.
    if (length > 0) {
        result.resize(static_cast<size_t>(length));
        // The size passed includes the terminator, which vsnprintf writes at result[length], the
        // slot std::string keeps for it.
        std::vsnprintf(result.data(), static_cast<size_t>(length) + 1, format, args);
    }
    va_end(args);
    return result;
}

}  // namespace

void err_set_args(const char* first_text, const char* second_text) {
    // Each text is cut to 999 characters plus the terminator, and a null text becomes "(null)".
    std::snprintf(error_args.first_text, sizeof error_args.first_text, "%s", first_text ? first_text : "(null)");
    std::snprintf(error_args.second_text, sizeof error_args.second_text, "%s", second_text ? second_text : "(null)");
}

void err_set_number(uint32_t number) { error_args.number = number; }

// Every code 0..17 counts except ERR_USAGE, which err_report handles apart.
int err_is_error_code(int code) { return code >= 0 && code <= 17 && code != ERR_USAGE; }

const char* err_format_error(int code) {
    // An unknown code writes the internal-error lines and is then formatted as ERR_INTERNAL.
    if (code < 0 || code >= ERROR_COUNT || !message_table[code]) {
        err_print_internal_error("posterr", 240);
        code = ERR_INTERNAL;
    }
    const char* format = message_table[code];
    // Position of the "%lu" conversion among the format's conversions.
    int k = 0;
    int count = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        // "%%" prints a literal percent sign and uses no argument, so it is stepped over and not
        // counted.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++count;
        if (p[1] == 'l' && p[2] == 'u') {
            k = count;
            break;
        }
    }
    const char* a = error_args.first_text;
    const char* b = error_args.second_text;
    unsigned long n = error_args.number;
    char message[1008];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    switch (k) {
    case 1: std::snprintf(message, sizeof message, format, n, a, b); break;
    case 2: std::snprintf(message, sizeof message, format, a, n, b); break;
    case 3: std::snprintf(message, sizeof message, format, a, b, n); break;
    // With no %lu, both texts are passed; a format with fewer conversions ignores the ones it does
    // not use.
    default: std::snprintf(message, sizeof message, format, a, b); break;
    }
#pragma GCC diagnostic pop
    std::snprintf(error_line, sizeof error_line, "RUXPost error %d: %s\n", code, message);
    // Once a message is formed, its arguments are cleared so the next message cannot pick them up.
    error_args.first_text[0] = '\0';
    error_args.second_text[0] = '\0';
    error_args.number = 0;
    return error_line;
}

namespace {

const char command_line_hint[] = "Type 'ruxpost -h' for usage information\n";

// Whether the format of `code` shows a text argument.
bool shows_texts(int code) {
    if (code < 0 || code >= ERROR_COUNT || !message_table[code]) return false;
    for (const char* p = message_table[code]; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        // Any conversion here is a %s text, since the only other one, %lu, is in format 1, which
        // also has texts.
        return true;
    }
    return false;
}

// Writes the message of `code` with the error arguments set now.
void write_error(int code) {
    err_write_stderr(err_format_error(code));
    // The hint goes to standard output, after the message on standard error.
    if (code == ERR_COMMAND_LINE) err_write_stdout(command_line_hint);
}

}  // namespace

void err_report(int code, int mode) {
    // ERR_USAGE always ends the run, whatever the mode.
    const bool ends = code == ERR_USAGE || mode == ERR_MODE_EXIT ||
                      (mode == ERR_MODE_EXIT_ON_ERROR && err_is_error_code(code));
    if (!ends) {
        write_error(code);
        return;
    }
    // The failure takes the arguments with it; they are used up as a
    // message would use them. A message that shows no texts needs no copy
    // of them (and no memory: out of memory comes this way).
    err_failure failure;
    failure.code = code;
    // A code whose format has no texts leaves the failure's strings empty, so raising it allocates
    // nothing. Out of memory depends on this.
    if (shows_texts(code)) {
        failure.first_text = error_args.first_text;
        failure.second_text = error_args.second_text;
    }
    // The number is always carried, even when the format does not show it.
    failure.number = error_args.number;
    error_args.first_text[0] = '\0';
    error_args.second_text[0] = '\0';
    error_args.number = 0;
    throw failure;
}

void err_print_internal_error(const char* module, unsigned long line) {
    // Standard output is flushed first, so these lines come after anything already written there.
    std::fflush(stdout);
    // Formed by the stream itself: no memory is taken.
    std::fprintf(stderr, "** Please notify vendor about error on\n** line %lu, module %s\n\n", line, module);
    std::fflush(stderr);
}

void err_internal(const char* module, unsigned long line) {
    err_failure failure;
    failure.code = ERR_INTERNAL;
    failure.internal_module = module;
    failure.internal_line = line;
    throw failure;
}

void err_fail(int code) {
    err_failure failure;
    failure.code = code;
    throw failure;
}

void err_fail(int code, const char* first_text, const char* second_text) {
    err_failure failure;
    failure.code = code;
    // Null texts become "(null)", the same as in err_set_args.
    failure.first_text = first_text ? first_text : "(null)";
    failure.second_text = second_text ? second_text : "(null)";
    throw failure;
}

int err_report_failure(const err_failure& failure) {
    if (failure.code == ERR_USAGE) {
        err_write_stdout(usage_text);
        return 0;
    }
    if (failure.internal_module) err_print_internal_error(failure.internal_module, failure.internal_line);
    // The failure's texts and number are put back as error arguments, so write_error forms the
    // same message the raise site would have formed, and then clears them.
    err_set_args(failure.first_text.c_str(), failure.second_text.c_str());
    err_set_number(failure.number);
    write_error(failure.code);
    return 1;
}

void err_set_notice_args(const char* first_file, const char* second_file) {
    notice_first_file = first_file ? first_file : "(null)";
    notice_second_file = second_file ? second_file : "(null)";
}

void err_print_notice(int code) {
    // An unknown notice code ends the run as an internal error, before anything is written or
    // stored.
    if (code < 0 || code >= NOTICE_COUNT) err_internal("posterr", 301);
    // The text is formed before the names are cleared below, and the record stores only the code
    // and pointers to the shared names.
    std::string text = notice_text(code, notice_first_file.c_str(), notice_second_file.c_str());
    notices.push_back({code, stored_name(notice_first_file), stored_name(notice_second_file)});
    std::string line = "RUXPost notice: " + text + "\n";
    // The notice arguments last for one notice; the next notice must set them again.
    notice_first_file.clear();
    notice_second_file.clear();
    ++notice_count;
    err_write_stderr(line.c_str());
}

std::string err_get_notice_text(uint32_t index) {
    // Indices past the last notice give an empty string and are not treated as errors.
    if (index >= notices.size()) return std::string();
    const stored_notice& notice = notices[index];
    return notice_text(notice.code, notice.first_file->c_str(), notice.second_file->c_str());
}

uint32_t err_get_notice_count() { return notice_count; }

void err_write_stderr(const char* text) {
    // Report text still held in memory is written out before the message, so console output stays
    // in the order it was produced.
    out_report::write_pending_of_all();
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void err_write_stdout(const char* text) { std::fputs(text, stdout); }

void err_print_banner() { err_write_stderr(banner_text); }
