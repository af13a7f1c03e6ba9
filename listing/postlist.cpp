/*
 * Forms the text of the listings for a list_output. Whole lines go straight into its sink through
 * write_formatted, write_chars and the short_text builder. Column-laid lines are built in the
 * fixed-width `line` buffer by the list_put_ calls and appended by list_flush_line. The sink is
 * either the output's own string (to_memory) or the report file's gathered text, and written()
 * lets the report write a chunk out once enough has gathered. Descriptions are formed in
 * `scratch`, get a statement mark, and are then placed by nesting; the per-function flags they set
 * decide later marks, so descriptions must come in listing order.
 */
#include "postlist.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "postcmdl.h"
#include "postcount.h"
#include "posterr.h"
#include "postiter.h"
#include "postkind.h"
#include "postout.h"
#include "poststmt.h"
#include "postutil.h"

namespace {

// The fixed texts of the listings, indexed by the writers below.
enum listing_text {
    TEXT_BANNER_TOP,
    TEXT_TITLE_PROFILE,
    TEXT_TITLE_UNTESTED,
    TEXT_TITLE_CONTENTS,
    TEXT_TITLE_TIMING,
    TEXT_BANNER_BOTTOM,
    TEXT_SYMFILE_FIRST,
    TEXT_SYMFILE_NEXT,
    TEXT_DATAFILE_FIRST,
    TEXT_DATAFILE_NEXT,
    TEXT_DATAFILE_NONE,
    TEXT_CHOSEN_FIRST,
    TEXT_UNCHOSEN_FIRST,
    TEXT_PATTERN_NEXT,
    TEXT_SYMFILE_TIMES_TITLE,
    TEXT_DATAFILE_TIMES_TITLE,
    TEXT_INSTR_TIME,
    TEXT_COUNTERS,
    TEXT_SOURCE_FILE_COUNT,
    TEXT_PRODUCED_AT,
    TEXT_COVERAGE_VIEW,
    TEXT_COST_TYPE,
    TEXT_NOTICE_COUNT,
    TEXT_MONITORED_SOURCE,
    TEXT_MONITORED_HEADER,
    TEXT_INSTR_MODE,
    TEXT_WORD_MULTICONDITION,
    TEXT_WORD_MCDC,
    TEXT_WORD_CONDITION,
    TEXT_WORD_DECISION,
    TEXT_WORD_FUNCTION,
    TEXT_WORD_INCLUSIVE,
    TEXT_WORD_EXCLUSIVE,
    TEXT_WORD_PLUS,
    TEXT_VIEW_AS_INSTRUMENTED,
    TEXT_VIEW_FUNCTION,
    TEXT_VIEW_DECISION,
    TEXT_VIEW_CONDITION,
    TEXT_VIEW_MCDC,
    TEXT_COLUMN_HEADER,
    TEXT_TIMING_COLUMN_HEADER,
    TEXT_SUMMARY,
    TEXT_STATEMENT_SUMMARY,
    TEXT_STATEMENT_SUMMARY_NA,
    TEXT_WORD_SLASH,
    TEXT_WORD_MIXED,
    TEXT_SEPARATOR,
    // TEXT_COUNT sizes listing_format_table, and each name above indexes it, so this order must
    // match the order of the table's strings.
    TEXT_COUNT
};

// Some entries are printf formats taking arguments, some are plain lines written with write_text,
// and some are single words passed as a %s argument. A literal percent sign is written %% only in
// entries that go through a format.
const char* const listing_format_table[TEXT_COUNT] = {
    "*****************************************************************************\n"
    "*           RUX++, Test Coverage Analyzer for C/C++, Version 8.2.2          *\n"
    "*                                                                           *\n",
    "*                         EXECUTION PROFILE LISTING                         *\n",
    "*                          UNTESTED CODE LISTING                            *\n",
    "*                    CONTENTS OF SYMBOL/DATA FILE LISTING                   *\n",
    "*                          EXECUTION TIME LISTING                           *\n",
    "*                                                                           *\n"
    "*****************************************************************************\n"
    "\n"
    "\n",
    "Symbol file(s) used   : %s (%s)\n",
    "                      : %s (%s)\n",
    "Data file(s) used     : %s (%s)\n",
    "                      : %s (%s)\n",
    "Data file(s) used     : N.A.\n",
    "Chosen file(s)        : %s\n",
    "Unchosen file(s)      : %s\n",
    "                      : %s\n",
    "Instrumentation times and file names in symbol file(s):\n\n",
    "Instrumentation times and file names in data file(s):\n\n",
    "   %s   %s\n",
    "      counters: F: %lu, J: %lu, D: %lu, C: %lu, T: %lu, rwr: %u, upd: %u\n",
    "Source files: %u\n",
    "Listing produced at   : %s\n",
    "Coverage view         : %s\n",
    "Execution cost type   : %s\n",
    "*** %u verbose notice(s) written to stderr\n",
    "MONITORED SOURCE FILE : %s\n",
    "MONITORED HEADER FILE : %s\n",
    "INSTRUMENTATION MODE  : %s\n",
    "multicondition",
    "MC/DC",
    "condition",
    "decision",
    "function",
    "inclusive_timing",
    "exclusive_timing",
    "+",
    "As instrumented",
    "Reduced to function coverage",
    "Reduced to decision coverage",
    "Reduced to condition coverage",
    "Reduced to MC/DC coverage",
    " HITS/TRUE      FALSE    LINE DESCRIPTION\n"
    "=============================================================================\n"
    "\n",
    " EXECUTION      =======EXECUTION COST========\n"
    "     COUNT      TOTAL      AVERAGE        MAX  LINE FUNCTION\n"
    "=============================================================================\n",
    "\n\nSUMMARY\n=======\n\nSource files       : %u\nHeaders extracted  : %u\nFunctions          : %u\n"
    "Source lines       : %lu\nTER                : %u %% (%u/%u)%s\n",
    "TER                : %u %% (%u/%u) statement\n",
    "TER                : %u %% (%u/%u) statement (N.A. for %u functions)\n",
    "/",
    "mixed",
    "-----------------------------------------------------------------------------\n"
    "\n",
};

// Columns of the coverage listings.
constexpr int COLUMN_TRUE = 0;
// Each coverage field ends one column before the next: the 10-wide true count fills 0-9, the false
// count 11-20, the marker 22, the 5-wide line number 24-28, and descriptions start at 30.
constexpr int COLUMN_FALSE = 11;
constexpr int COLUMN_MARKER = 22;
constexpr int COLUMN_LINE = 24;
constexpr int COLUMN_DESCRIPTION = 30;
// Columns of the time listing.
constexpr int COLUMN_CALLS = 0;
// In the time listing, calls fill 0-9, the 11-wide total 10-20, the 13-wide average 21-33 and the
// 11-wide largest cost 34-44. The line number takes 46-50 and the function name starts at 52.
constexpr int COLUMN_TOTAL = 10;
constexpr int COLUMN_AVERAGE = 21;
constexpr int COLUMN_LARGEST = 34;
constexpr int COLUMN_TIMING_LINE = 46;
constexpr int COLUMN_FUNCTION = 52;

constexpr size_t SCRATCH_SIZE = LIST_SCRATCH_SIZE;

// Where the output's text goes: its own memory, or the report file's
// gathered text.
std::string& sink(list_output& out) {
    if (out.to_memory) return out.text;
    // A report output that is not open is an internal error rather than an empty sink.
    if (!out.report.is_open()) err_internal("postlist", __LINE__);
    return out.report.text();
}

// Hands what was appended to the report file, which writes it out once a
// chunk has gathered.
void written(list_output& out) {
    if (!out.to_memory) out.report.written();
}

// The two digits of every number below 100.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `value` written backwards ending just before `end`;
// gives where they begin.
char* digits_before(char* end, uint32_t value) {
    char* p = end;
    // The caller leaves room before `end`; a uint32_t has at most 10 digits. Two digits come from
    // the table per step: 1234 writes "34", then with 12 left writes "12", giving "1234".
    while (value >= 100) {
        uint32_t pair = value % 100;
        value /= 100;
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * pair, 2);
    }
    if (value >= 10) {
        p -= 2;
        std::memcpy(p, DIGIT_PAIRS + 2 * value, 2);
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return p;
}

void write_formatted(list_output& out, const char* format, ...) {
    std::string& text = sink(out);
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy lets the arguments be read a second time when the text does not fit the 256-byte
    // field.
    va_copy(again, args);
    char field[256];
    int length = std::vsnprintf(field, sizeof field, format, args);
    if (length < 0) err_internal("postlist", __LINE__);
    // Most texts fit and are appended from the stack. A longer one, say 300 characters, grows the
    // sink by 301 so that vsnprintf has room for its terminator, and the extra byte is then cut
    // off.
    if (static_cast<size_t>(length) < sizeof field) {
        text.append(field, static_cast<size_t>(length));
    } else {
        size_t at = text.size();
        text.resize(at + static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data() + at, static_cast<size_t>(length) + 1, format, again);
        text.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
    va_end(args);
    written(out);
}

// Writes text as it stands (no formatting).
void write_chars(list_output& out, const char* text, size_t length) {
    sink(out).append(text, length);
    written(out);
}

void write_string(list_output& out, const char* text) { write_chars(out, text, std::strlen(text)); }

void write_text(list_output& out, int index) { write_string(out, listing_format_table[index]); }

// A short text put together from pieces and numbers, as the formatted
// writers would give it; long texts (names) are written on their own.
struct short_text {
    // add copies without a bound, so what is put together must stay within these 128 characters.
    // Names of unbounded length are written apart with write_string.
    char text[128];
    size_t length = 0;

    void add(const char* piece, size_t count) {
        std::memcpy(text + length, piece, count);
        length += count;
    }
    template <size_t N>
    void add(const char (&piece)[N]) {
        // N - 1 leaves out the literal's terminator.
        add(piece, N - 1);
    }
    // "%*u": right-aligned in `width` columns, wider when it needs.
    void add_unsigned(uint32_t value, size_t width = 0) {
        char field[16];
        char* end = field + sizeof field;
        char* start = digits_before(end, value);
        size_t digits = static_cast<size_t>(end - start);
        // Pads with blanks up to `width`: 7 in width 3 gives "  7". A number with more digits than
        // the width is written whole.
        for (; digits < width; ++digits) text[length++] = ' ';
        add(start, static_cast<size_t>(end - start));
    }
    void write(list_output& out) const { write_chars(out, text, length); }
};

// Copies and fills of the few dozen characters that most fields and lines
// of a listing have are done with a few unaligned word moves; longer ones go
// to the library (kept out of line, so that the compiler does not expand
// them in place with a slow string instruction).
#if defined(__GNUC__) && !defined(__clang__)
#define OUT_OF_LINE [[gnu::noipa]]
#else
#define OUT_OF_LINE [[gnu::noinline]]
#endif
OUT_OF_LINE void copy_long(char* to, const char* from, size_t count) { std::memcpy(to, from, count); }
OUT_OF_LINE void blank_long(char* to, size_t count) { std::memset(to, ' ', count); }
#undef OUT_OF_LINE

inline void copy_chars(char* to, const char* from, size_t count) {
    if (count >= 8) {
        if (count > 32) {
            copy_long(to, from, count);
            return;
        }
        // The first and the last 8 (or 16) characters, overlapping.
        size_t half = count >= 16 ? 8 : 0;
        uint64_t words[4];
        std::memcpy(&words[0], from, 8);
        std::memcpy(&words[1], from + half, 8);
        std::memcpy(&words[2], from + count - 8 - half, 8);
        std::memcpy(&words[3], from + count - 8, 8);
        std::memcpy(to, &words[0], 8);
        std::memcpy(to + half, &words[1], 8);
        std::memcpy(to + count - 8 - half, &words[2], 8);
        std::memcpy(to + count - 8, &words[3], 8);
        return;
    }
    // For 4 to 7 characters, two overlapping 4-byte moves are used: 6 characters take 0-3 and 2-5.
    if (count >= 4) {
        uint32_t first, last;
        std::memcpy(&first, from, 4);
        std::memcpy(&last, from + count - 4, 4);
        std::memcpy(to, &first, 4);
        std::memcpy(to + count - 4, &last, 4);
        return;
    }
    // Zero to three characters are copied one by one; a count of zero copies nothing.
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

void blank_line(list_output& out) {
    // Only the columns used so far are blanked, so line_used must cover every non-blank column.
    // The terminator stored at LIST_LINE_WIDTH means the buffer holds one character more than the
    // width.
    size_t used = out.line_used < LIST_LINE_WIDTH ? out.line_used : LIST_LINE_WIDTH;
    blank_long(out.line, used);
    out.line[LIST_LINE_WIDTH] = '\0';
    out.line_used = 0;
}

// Copies at most `length` characters of `text` into the line from `column`
// on; characters beyond the last column are dropped.
void put_chars(list_output& out, size_t column, const char* text, size_t length) {
    if (column >= LIST_LINE_WIDTH) return;
    // A text longer than the room left is cut: with 10 columns left, a 20-character text keeps its
    // first 10.
    size_t room = LIST_LINE_WIDTH - column;
    if (length > room) length = room;
    copy_chars(out.line + column, text, length);
    // line_used only grows here; it records the furthest column written so that blank_line knows
    // how much to clear.
    if (column + length > out.line_used) out.line_used = column + length;
}

void put_text(list_output& out, size_t column, const char* text) { put_chars(out, column, text, std::strlen(text)); }

void put_formatted(list_output& out, size_t column, const char* format, ...) {
    char field[64];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(field, sizeof field, format, args);
    va_end(args);
    if (length < 0) err_internal("postlist", __LINE__);
    // A field longer than 63 characters keeps only the 63 that vsnprintf stored.
    put_chars(out, column, field, static_cast<size_t>(length) < sizeof field ? static_cast<size_t>(length)
                                                                         : sizeof field - 1);
}

// An unsigned number right-aligned in a field of `width` columns (as "%*lu").
void put_unsigned(list_output& out, size_t column, uint32_t value, size_t width) {
    char field[16];
    std::memset(field, ' ', sizeof field);
    char* end = field + sizeof field;
    char* start = digits_before(end, value);
    // The field was blanked first, so stepping `start` back to `width` picks up leading blanks: 42
    // in width 5 gives "   42". The width must stay within the 16-character field.
    if (static_cast<size_t>(end - start) < width) start = end - width;
    put_chars(out, column, start, static_cast<size_t>(end - start));
}

// Appends text to the scratch at `length`, keeping room for the terminator.
size_t scratch_append(list_output& out, size_t length, const char* text, size_t count) {
    // `length` must be below SCRATCH_SIZE. Text beyond the room is dropped, and the scratch is
    // terminated after each call so that it can be read as a C string.
    size_t room = SCRATCH_SIZE - 1 - length;
    if (count > room) count = room;
    copy_chars(out.scratch + length, text, count);
    length += count;
    out.scratch[length] = '\0';
    return length;
}

// The kind's format with the text in place of its "%s" (a format without
// "%s" ignores the text).
size_t form_from_format(list_output& out, const kind_format_split& split, const char* text) {
    // Only the first split.before characters of the format are copied; with no `after` part the
    // text is left out entirely.
    size_t length = scratch_append(out, 0, split.format, split.before);
    if (!split.after) return length;
    length = scratch_append(out, length, text, std::strlen(text));
    return scratch_append(out, length, split.after, split.after_length);
}

size_t form_description(list_output& out, int32_t kind, const char* text, uint32_t row_number) {
    // A row kind is prefixed with its number (row 3 gives "3: " and then the text), and a line
    // directive is its text alone. Any other kind puts the text into its format. A kind without a
    // format gives length 0 and an empty scratch, and list_put_description then places nothing.
    if (kind_is_row(kind)) {
        char number[16];
        int digits = std::snprintf(number, sizeof number, "%u: ", row_number);
        size_t length = scratch_append(out, 0, number, static_cast<size_t>(digits));
        return scratch_append(out, length, text, std::strlen(text));
    }
    if (kind_is_line_directive(kind)) return scratch_append(out, 0, text, std::strlen(text));
    const kind_format_split& split = kind_format_split_of(kind);
    out.scratch[0] = '\0';
    if (!split.format) return 0;
    return form_from_format(out, split, text);
}

// The next mark of the output's statement analysis; 0 without one.
int next_mark(list_output& out) { return out.statements ? stmt_get_next_exepassed(*out.statements) : 0; }

// The statement mark of a closing brace, a case or default label or a goto
// label, asked from the statement analysis only where a mark is written.
size_t append_statement_mark(list_output& out, int32_t kind, size_t length) {
    // No mark is written when out.untested is 1 or when statement results are not available.
    if (out.untested == 1 || out.statement_available != 1) return length;
    bool plus_or_minus = false;
    bool plus_only = false;
    // Each next_mark call consumes the analysis's next result, so it is called only where a mark
    // is written. One call more or fewer would shift every later mark.
    switch (kind_mark_rule(kind)) {
        case KIND_MARK_FUNCTION_END: plus_or_minus = out.function_try_block_seen == 1; break;
        case KIND_MARK_BLOCK_END: plus_or_minus = out.description_nesting > 0 || out.own_sc_reached == 0; break;
        case KIND_MARK_ALWAYS: plus_or_minus = true; break;
        case KIND_MARK_PASSED_ONLY: plus_only = true; break;
        default: break;
    }
    if (plus_or_minus) return scratch_append(out, length, next_mark(out) != 0 ? "+" : "-", 1);
    // A passed-only kind gets "+" when its mark is 1 and nothing otherwise, yet the mark is
    // consumed either way.
    if (plus_only && next_mark(out) == 1) return scratch_append(out, length, "+", 1);
    return length;
}

// Places a formed text by the nesting, cut to the listing width.
void place_indented(list_output& out, size_t length) {
    int32_t width_option = cmdl_get_listing_width();
    // The listing width option is clamped to 0..LIST_LINE_WIDTH. Each nesting level moves the text
    // two columns past column 30.
    int64_t width = width_option < 0 ? 0 : width_option > LIST_LINE_WIDTH ? LIST_LINE_WIDTH : width_option;
    int64_t start = COLUMN_DESCRIPTION + 2 * static_cast<int64_t>(out.description_nesting);
    int64_t limit;
    // With width 80 and nesting 3, the text starts at 36 with 44 columns left. With fewer than two
    // columns left, it gets 2 columns, at column 30 for widths up to 31 and at width - 2
    // otherwise.
    if (start + 1 < width) {
        limit = width - start;
    } else {
        limit = 2;
        start = width <= 31 ? COLUMN_DESCRIPTION : width - 2;
    }
    // A text too long for the limit keeps limit - 2 characters and ends in "..": 50 characters in
    // 44 columns become 42 characters and "..".
    if (static_cast<int64_t>(length) > limit) {
        length = static_cast<size_t>(limit);
        out.scratch[length - 2] = '.';
        out.scratch[length - 1] = '.';
    }
    put_chars(out, static_cast<size_t>(start), out.scratch, length);
}

}  // namespace

// --- Output stream ---

// The first lines of each heading list are to come, and the line is blank.
void list_start_output(list_output& out) {
    out.first_symfile_line = 1;
    out.first_datafile_line = 1;
    out.first_chosen_line = 1;
    out.first_unchosen_line = 1;
    // A used width of the whole line makes blank_line clear the entire buffer, whatever it held
    // before.
    out.line_used = LIST_LINE_WIDTH;
    blank_line(out);
}

void list_open_output(list_output& out, const char* name) {
    if (!name) err_internal("postlist", __LINE__);
    out.to_memory = 0;
    out.report.open(name);
    list_start_output(out);
}

void list_open_memory(list_output& out) {
    out.to_memory = 1;
    out.text.clear();
    list_start_output(out);
}

void list_close_output(list_output& out) {
    // A memory output keeps its text in out.text for the caller; there is no file to close.
    if (out.to_memory) return;
    out.report.close();
}

// --- Building one line ---

void list_clear_line(list_output& out) { blank_line(out); }

void list_put_true_count(list_output& out, uint32_t count) { put_unsigned(out, COLUMN_TRUE, count, 10); }

void list_put_false_count(list_output& out, uint32_t count) { put_unsigned(out, COLUMN_FALSE, count, 10); }

void list_put_marker(list_output& out, char marker) { put_chars(out, COLUMN_MARKER, &marker, 1); }

void list_put_line_number(list_output& out, uint32_t line) { put_unsigned(out, COLUMN_LINE, line, 5); }

void list_set_nesting(list_output& out, uint32_t nesting) { out.description_nesting = nesting; }

void list_put_description(list_output& out, int32_t kind, const char* text, uint32_t row_number) {
    // A null text is treated as empty.
    if (!text) text = "";
    size_t length = form_description(out, kind, text, row_number);
    // A function start resets the flags that append_statement_mark reads, and a function try block
    // sets one. This runs before the mark is formed, so the description's own kind counts.
    if (kind == PROBE_FUNCTION) {
        out.own_sc_reached = 0;
        out.function_try_block_seen = 0;
    } else if (kind == PROBE_FUNCTION_TRY_BLOCK) {
        out.function_try_block_seen = 1;
    }
    // The flags above are updated even for a kind that places nothing.
    if (length == 0) return;
    length = append_statement_mark(out, kind, length);
    // Function starts and ends and the directives before a function stand at
    // the description column whatever their nesting.
    if (kind_role(kind) == KIND_ROLE_FUNCTION || kind_ends_function(kind) || kind == PROBE_LINEDIR) {
        put_chars(out, COLUMN_DESCRIPTION, out.scratch, length);
        return;
    }
    place_indented(out, length);
}

void list_put_mcdc_description(list_output& out, uint32_t condition, const char* pair_text) {
    char frame[32];
    int digits = std::snprintf(frame, sizeof frame, "MC/DC (cond %u): ", condition);
    // Condition 2 gives "MC/DC (cond 2): " followed by the pair text. It is placed by nesting like
    // other descriptions, but with no statement mark.
    size_t length = scratch_append(out, 0, frame, static_cast<size_t>(digits));
    if (pair_text) length = scratch_append(out, length, pair_text, std::strlen(pair_text));
    place_indented(out, length);
}

void list_put_timing_line(list_output& out, const char* function_name, uint32_t line, uint32_t calls, int32_t total,
                          int32_t largest, double average) {
    put_text(out, COLUMN_FUNCTION, function_name ? function_name : "");
    // The "()" follows the name directly; whatever passes the line width is dropped by put_chars.
    put_text(out, COLUMN_FUNCTION + (function_name ? std::strlen(function_name) : 0), "()");
    put_unsigned(out, COLUMN_CALLS, calls, 10);
    // Totals and the largest cost are printed as long in 11 columns, and the average with one
    // decimal in 13 columns.
    put_formatted(out, COLUMN_TOTAL, "%11ld", static_cast<long>(total));
    put_formatted(out, COLUMN_AVERAGE, "%13.1f", average);
    put_formatted(out, COLUMN_LARGEST, "%11ld", static_cast<long>(largest));
    put_unsigned(out, COLUMN_TIMING_LINE, line, 5);
}

void list_mark_own_sc_reached(list_output& out) { out.own_sc_reached = 1; }

void list_set_statement_available(list_output& out, int32_t flag) { out.statement_available = flag; }

void list_set_statement_analysis(list_output& out, stmt_analysis* analysis) { out.statements = analysis; }

void list_flush_line(list_output& out) {
    size_t end = out.line_used < LIST_LINE_WIDTH ? out.line_used : LIST_LINE_WIDTH;
    while (end > 0 && out.line[end - 1] == ' ') --end;
    // The newline goes into the buffer itself so that line and end are appended in one call. `end`
    // is at most LIST_LINE_WIDTH, the terminator's slot.
    out.line[end] = '\n';
    sink(out).append(out.line, end + 1);
    // Blank the line again, the line end included.
    if (end + 1 > out.line_used) out.line_used = end + 1;
    blank_line(out);
    written(out);
}

// --- Whole lines ---

namespace {
void write_banner(list_output& out, int title) {
    write_text(out, TEXT_BANNER_TOP);
    write_text(out, title);
    write_text(out, TEXT_BANNER_BOTTOM);
}
}  // namespace

void list_write_profile_banner(list_output& out) { write_banner(out, TEXT_TITLE_PROFILE); }
void list_write_untested_banner(list_output& out) { write_banner(out, TEXT_TITLE_UNTESTED); }
void list_write_timing_banner(list_output& out) { write_banner(out, TEXT_TITLE_TIMING); }
void list_write_contents_banner(list_output& out) { write_banner(out, TEXT_TITLE_CONTENTS); }

void list_write_symfile(list_output& out, const char* name, const char* modified) {
    // The first symbol file line carries the label and later ones only the indent.
    // list_start_output sets first_symfile_line again for each output.
    write_formatted(out, listing_format_table[out.first_symfile_line ? TEXT_SYMFILE_FIRST : TEXT_SYMFILE_NEXT], name,
                    modified ? modified : "");
    out.first_symfile_line = 0;
}

void list_write_datafile(list_output& out, const char* name, const char* modified) {
    // A null name writes the N.A. line without clearing first_datafile_line.
    if (!name) {
        write_text(out, TEXT_DATAFILE_NONE);
        return;
    }
    write_formatted(out, listing_format_table[out.first_datafile_line ? TEXT_DATAFILE_FIRST : TEXT_DATAFILE_NEXT], name,
                    modified ? modified : "");
    out.first_datafile_line = 0;
}

void list_write_chosen_file(list_output& out, const char* pattern) {
    // Chosen and unchosen patterns share TEXT_PATTERN_NEXT for their continuation lines; each list
    // keeps its own first-line flag.
    write_formatted(out, listing_format_table[out.first_chosen_line ? TEXT_CHOSEN_FIRST : TEXT_PATTERN_NEXT], pattern);
    out.first_chosen_line = 0;
}

void list_write_unchosen_file(list_output& out, const char* pattern) {
    write_formatted(out, listing_format_table[out.first_unchosen_line ? TEXT_UNCHOSEN_FIRST : TEXT_PATTERN_NEXT],
                    pattern);
    out.first_unchosen_line = 0;
}

void list_write_produced_at(list_output& out, const char* date) {
    write_formatted(out, listing_format_table[TEXT_PRODUCED_AT], date);
}

void list_write_coverage_view(list_output& out, int level) {
    // Any level not named below, as-instrumented among them, gives "As instrumented".
    int text = TEXT_VIEW_AS_INSTRUMENTED;
    switch (level) {
        case COVERAGE_VIEW_FUNCTION: text = TEXT_VIEW_FUNCTION; break;
        case COVERAGE_VIEW_DECISION: text = TEXT_VIEW_DECISION; break;
        case COVERAGE_VIEW_CONDITION: text = TEXT_VIEW_CONDITION; break;
        case COVERAGE_VIEW_MCDC: text = TEXT_VIEW_MCDC; break;
        default: break;
    }
    write_formatted(out, listing_format_table[TEXT_COVERAGE_VIEW], listing_format_table[text]);
}

void list_write_cost_type(list_output& out, const char* text) {
    write_formatted(out, listing_format_table[TEXT_COST_TYPE], text ? text : "");
}

void list_write_notice_count(list_output& out, uint32_t count) {
    write_formatted(out, listing_format_table[TEXT_NOTICE_COUNT], count);
}

void list_write_monitored_file(list_output& out, const char* name, int32_t is_header) {
    // A blank line comes before each monitored file heading.
    write_chars(out, "\n", 1);
    write_formatted(out, listing_format_table[is_header ? TEXT_MONITORED_HEADER : TEXT_MONITORED_SOURCE],
                    name ? name : "");
}

void list_write_instr_mode(list_output& out, const instr_mode* mode) {
    std::string text = mode_text(mode);
    write_formatted(out, listing_format_table[TEXT_INSTR_MODE], text.c_str());
}

void list_write_column_header(list_output& out) { write_text(out, TEXT_COLUMN_HEADER); }
void list_write_timing_column_header(list_output& out) { write_text(out, TEXT_TIMING_COLUMN_HEADER); }
void list_write_text_line(list_output& out, const char* text) {
    write_string(out, text ? text : "");
    write_chars(out, "\n", 1);
}
void list_write_newline(list_output& out) { write_chars(out, "\n", 1); }
void list_write_separator(list_output& out) { write_text(out, TEXT_SEPARATOR); }

namespace {
// "%3u %% (%3u/%3u)" with TER, covered and all.
void add_ratio(short_text& text, uint32_t covered, uint32_t all, uint32_t ter) {
    // A TER of 75 with 3 covered out of 4 gives " 75 % (  3/  4)".
    text.add_unsigned(ter, 3);
    text.add(" % (");
    text.add_unsigned(covered, 3);
    text.add("/");
    text.add_unsigned(all, 3);
    text.add(")");
}

// "***TER %3u %% (%3u/%3u)" with TER, covered and all.
void form_ter(short_text& text, uint32_t covered, uint32_t all, uint32_t ter) {
    text.add("***TER ");
    add_ratio(text, covered, all, ter);
}

// "       %3u %% (%3u/%3u) statement" with TER, covered and all.
void form_statement_ter(short_text& text, uint32_t covered, uint32_t all, uint32_t ter) {
    text.add("       ");
    add_ratio(text, covered, all, ter);
    text.add(" statement");
}

// A TER line naming a function or a file: the TER, the words, the name and the end.
void write_ter_line(list_output& out, const char* words, const char* name, const char* end, uint32_t covered,
                    uint32_t all, uint32_t ter) {
    // The fixed part is put together in short_text; the name is written apart because its length
    // has no bound.
    short_text text;
    form_ter(text, covered, all, ter);
    text.add(words, std::strlen(words));
    text.write(out);
    write_string(out, name ? name : "");
    write_string(out, end);
}
}  // namespace

void list_write_function_ter(list_output& out, const char* function_name, uint32_t covered, uint32_t all,
                             uint32_t ter) {
    write_ter_line(out, " of FUNCTION ", function_name, "()\n", covered, all, ter);
}

void list_write_function_statement_ter(list_output& out, uint32_t covered, uint32_t all, uint32_t ter) {
    // A function with no statements (0 of 0) gets N.A. instead of a ratio.
    if (covered == 0 && all == 0) {
        write_string(out, "       N.A. statement\n");
        return;
    }
    short_text text;
    form_statement_ter(text, covered, all, ter);
    text.add("\n");
    text.write(out);
}

void list_write_file_ter(list_output& out, const char* file_name, uint32_t covered, uint32_t all, uint32_t ter) {
    write_ter_line(out, " of FILE ", file_name, "\n", covered, all, ter);
}

void list_write_file_statement_ter(list_output& out, uint32_t covered, uint32_t all, uint32_t ter,
                                   uint32_t na_functions) {
    short_text text;
    // At file level, 0 of 0 is written as 100 %, unlike the function line's N.A.
    if (covered == 0 && all == 0)
        text.add("       100 % (  0/  0) statement");
    else
        form_statement_ter(text, covered, all, ter);
    if (na_functions != 0) {
        text.add(" (N.A. for ");
        text.add_unsigned(na_functions);
        text.add(" functions)");
    }
    text.add("\n");
    text.write(out);
}

void list_write_summary(list_output& out, uint32_t source_files, uint32_t headers, uint32_t functions,
                        uint32_t source_lines, uint32_t ter, uint32_t covered, uint32_t all, const modes_seen* seen,
                        int view) {
    std::string words = view_words(seen, view);
    // The view words follow the TER after a space; with no words, nothing is added.
    std::string tail = words.empty() ? std::string() : " " + words;
    write_formatted(out, listing_format_table[TEXT_SUMMARY], source_files, headers, functions,
                    static_cast<unsigned long>(source_lines), ter, covered, all, tail.c_str());
}

void list_write_statement_summary(list_output& out, uint32_t ter, uint32_t covered, uint32_t all,
                                  uint32_t na_functions) {
    // Only when some functions have no statement results is their count added to the summary line.
    if (na_functions == 0)
        write_formatted(out, listing_format_table[TEXT_STATEMENT_SUMMARY], ter, covered, all);
    else
        write_formatted(out, listing_format_table[TEXT_STATEMENT_SUMMARY_NA], ter, covered, all, na_functions);
}

void list_write_symfile_times_title(list_output& out) { write_text(out, TEXT_SYMFILE_TIMES_TITLE); }
void list_write_datafile_times_title(list_output& out) { write_text(out, TEXT_DATAFILE_TIMES_TITLE); }

void list_write_instr_time(list_output& out, const char* file_name, int32_t instr_time) {
    // A null name is an internal error.
    if (!file_name) err_internal("postlist", 747);
    std::string date = util_date_text(instr_time);
    write_formatted(out, listing_format_table[TEXT_INSTR_TIME], date.c_str(), file_name);
}

void list_write_counters(list_output& out, uint32_t F, uint32_t J, uint32_t D, uint32_t C, uint32_t T,
                         uint32_t rewrite_count, uint32_t update_count) {
    // The five counter sizes are widened to unsigned long to match the %lu fields of the format.
    write_formatted(out, listing_format_table[TEXT_COUNTERS], static_cast<unsigned long>(F),
                    static_cast<unsigned long>(J), static_cast<unsigned long>(D), static_cast<unsigned long>(C),
                    static_cast<unsigned long>(T), rewrite_count, update_count);
}

void list_write_source_file_count(list_output& out, uint32_t count) {
    write_formatted(out, listing_format_table[TEXT_SOURCE_FILE_COUNT], count);
}

void list_write_chars(list_output& out, const char* text, size_t length) {
    // A report output goes through the report's own write, not through sink() and written().
    if (out.to_memory)
        write_chars(out, text, length);
    else
        out.report.write(text, length);
}

void list_write_owned(list_output& out, std::string& text) {
    // In memory the text is copied and the caller's string cleared. For a report, write_owned
    // writes and clears a short text; a long one is swapped into the report's gathered text and
    // handed to the writer thread when one runs. Either way the caller's string comes back empty,
    // ready for reuse.
    if (out.to_memory) {
        write_chars(out, text.data(), text.size());
        text.clear();
    } else {
        out.report.write_owned(text);
    }
}
