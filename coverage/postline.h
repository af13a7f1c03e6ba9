// The reader of symbol-file lines: the one place that knows how the numbers,
// description texts and names of a stored line are written. Plain functions
// without state; none of them reports or exits: each returns a status and the
// caller decides which error a malformed line gets.
//
// Line grammar, as read here:
//   number        white space (blank, tab, LF, VT, FF, CR) may come first, then
//                 an optional "+" or "-", then one or more decimal digits; the
//                 number ends at the first character that is not a digit, and
//                 the next number may follow directly (only a sign or white
//                 space can tell them apart)
//   unsigned fld  a number from 0 to 4294967295 ("-0" is 0)
//   signed fld    a number from -2147483648 to 2147483647
//   instrumentation line   flags time rewrites updates: four numbers and no
//                 fifth after them; flags, rewrites and updates unsigned, time
//                 signed and at least 0; text after the fourth number that is
//                 not a number is ignored
//   probe line    kind line sc_count index nesting descr: five numbers (kind
//                 signed, the others unsigned), then the description text
//   description   the rest of a probe line after the white space that follows
//                 the fifth number, at most 4095 characters, less one trailing
//                 blank
//   counts line   "%" lines,F,J,D,C,T: six unsigned numbers, each directly
//                 followed by a comma but the last; text after them is ignored
//   sum offsets   the description of a sum line: pieces separated by commas;
//                 a piece that begins with a digit gives the unsigned offset
//                 its digits write (what follows them up to the next comma is
//                 ignored), empty pieces are passed over, and the list ends at
//                 its end or at the first piece that begins with anything else
//   include line  a line beginning with "#i"; it includes a name only when it
//                 begins with "#include ": the text from its eleventh character
//                 up to the next double quote or its end
//   directive     a probe line of kind 50 or 51; the file it names is the text
//                 between its first two double quotes
//
// A number that does not fit its field (beyond 32 bits, negative where the
// field is unsigned, a time below 0) makes its line malformed: it is never
// wrapped or clamped into range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum line_result {
    LINE_OK = 0,         // the line has the form and every number fits its field
    LINE_OTHER = 1,      // the line does not have this form (a number is missing)
    LINE_MALFORMED = 2,  // the form is there, but a number does not fit its field
};

constexpr size_t LINE_DESCR_LIMIT = 4095;  // description texts
constexpr size_t LINE_NAME_LIMIT = 261;    // names in directives and include lines

// One number of a line at *p. LINE_OK: the value, *p past its digits.
// LINE_OTHER: no number there, *p unchanged. LINE_MALFORMED: a number that
// does not fit, *p past its digits.
line_result line_read_unsigned(const char** p, uint32_t* value);
line_result line_read_signed(const char** p, int32_t* value);

struct instrumentation_line {
    uint32_t flags;
    int32_t time;
    uint32_t rewrite_count;
    uint32_t update_count;
};

// LINE_OTHER when the line does not begin with exactly four numbers.
line_result line_read_instrumentation(const char* text, instrumentation_line* out);

struct probe_line {
    int32_t kind;
    uint32_t line;
    uint32_t sc_count;
    uint32_t counter_index;
    uint32_t nesting;
    const char* rest;  // just after the fifth number
};

// LINE_OTHER when fewer than five numbers begin the line.
line_result line_read_probe_numbers(const char* text, probe_line* out);

// The common form of a probe line, which nearly every line has: plain digits
// from the first character on, single blanks between the numbers, at most
// nine digits each, so that every number fits. The first three digits of a
// number are taken without a loop, as most numbers are that short. False for
// any other form, which line_read_probe_numbers takes (to the same values).
inline bool line_scan_plain_probe(const char* text, probe_line* out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t values[5];
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (*p != ' ') return false;
            ++p;
        }
        const uint32_t d0 = static_cast<uint32_t>(p[0]) - '0';
        if (d0 > 9) return false;
        const uint32_t d1 = static_cast<uint32_t>(p[1]) - '0';
        if (d1 > 9) {
            values[i] = d0;
            p += 1;
            continue;
        }
        const uint32_t d2 = static_cast<uint32_t>(p[2]) - '0';
        if (d2 > 9) {
            values[i] = d0 * 10 + d1;
            p += 2;
            continue;
        }
        uint32_t value = d0 * 100 + d1 * 10 + d2;
        p += 3;
        for (int digits = 3;; ++digits) {
            const uint32_t digit = static_cast<uint32_t>(*p) - '0';
            if (digit > 9) break;
            if (digits == 9) return false;
            value = value * 10 + digit;
            ++p;
        }
        values[i] = value;
    }
    out->kind = static_cast<int32_t>(values[0]);
    out->line = values[1];
    out->sc_count = values[2];
    out->counter_index = values[3];
    out->nesting = values[4];
    out->rest = reinterpret_cast<const char*>(p);
    return true;
}

// The five numbers of a probe line: the plain form at once, any other form
// by the general reading.
inline line_result line_read_probe(const char* text, probe_line* out) {
    return line_scan_plain_probe(text, out) ? LINE_OK : line_read_probe_numbers(text, out);
}

// The description text of a probe line, from `rest` (just after its fifth
// number); its length goes to *length.
const char* line_probe_description(const char* rest, size_t* length);

// A line beginning with "#i": an include line to the probe iteration.
inline bool line_is_include(const char* text) { return text[0] == '#' && text[1] == 'i'; }

// LINE_OTHER when the line is no counts line (it does not begin with "%");
// LINE_MALFORMED when it begins with "%" but is no valid counts line.
line_result line_read_counts(const char* text, uint32_t values[6]);

// The offsets of a sum line's description, one at a time.
struct offset_list {
    const char* next;
    const char* end;
};
inline offset_list line_offsets(const char* descr, size_t length) { return offset_list{descr, descr + length}; }
// LINE_OK: the next offset; LINE_OTHER: the list has ended; LINE_MALFORMED: an
// offset beyond 32 bits.
line_result line_next_offset(offset_list* list, uint32_t* offset);

// Header extraction knows a line by the number that its leading digits write,
// at most three of them; -1 for a line that does not begin with a digit.
int line_leading_kind(const char* text);
// The digits at the start of `text` passed over (header extraction compares
// lines without their counter index).
const char* line_skip_digits(const char* text);
// The file a directive names: the text between its first two double quotes,
// at most 261 characters. False when it has no two double quotes.
bool line_directive_file(const char* text, std::string_view* file);
// A line beginning with "#include " (the form header extraction writes).
bool line_is_include_of_name(const char* text);
// The name such a line includes: from its eleventh character up to the next
// double quote or the end of the line, at most 261 characters.
std::string_view line_included_name(const char* text);
