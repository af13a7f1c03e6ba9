// The reader of symbol-file lines (see postline.h for the grammar).
#include "postline.h"

#include <cstring>

namespace {

constexpr uint64_t BEYOND_32_BITS = 0x100000000ull;

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The digits at `p` (at least one), up to `end` when one is given: their
// value, held at 2^32 once it is beyond 32 bits, so that no length of digits
// can overflow; returns the position after them.
const char* read_digits(const char* p, const char* end, uint64_t* magnitude) {
    uint64_t value = 0;
    for (; p != end && is_digit(*p); ++p) {
        if (value < BEYOND_32_BITS) value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > BEYOND_32_BITS) value = BEYOND_32_BITS;
    }
    *magnitude = value;
    return p;
}

// A number: white space, an optional sign, at least one digit. False, with
// *p unchanged, when there is none.
bool read_number(const char** p, bool* negative, uint64_t* magnitude) {
    const char* q = *p;
    while (is_space(*q)) ++q;
    *negative = false;
    if (*q == '+' || *q == '-') {
        *negative = *q == '-';
        ++q;
    }
    if (!is_digit(*q)) return false;
    *p = read_digits(q, nullptr, magnitude);
    return true;
}

// Whether a number begins at `p`.
bool number_follows(const char* p) {
    while (is_space(*p)) ++p;
    if (*p == '+' || *p == '-') ++p;
    return is_digit(*p);
}

// Whether the line begins with five plain numbers separated by single
// blanks, as every probe line does: such a line has more numbers than an
// instrumentation line. The first digits of a number are looked at without a
// loop, as most numbers are short.
bool begins_with_five_numbers(const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (*p != ' ') return false;
            ++p;
        }
        if (static_cast<unsigned>(p[0] - '0') > 9) return false;
        if (static_cast<unsigned>(p[1] - '0') > 9) {
            p += 1;
            continue;
        }
        if (static_cast<unsigned>(p[2] - '0') > 9) {
            p += 2;
            continue;
        }
        p += 3;
        while (static_cast<unsigned>(*p - '0') <= 9) ++p;
    }
    return true;
}

// The worse of two statuses of one line's fields: a missing number decides the
// form first, a number that does not fit only makes the line malformed.
inline line_result worse(line_result a, line_result b) {
    if (a == LINE_OTHER || b == LINE_OTHER) return LINE_OTHER;
    return a == LINE_MALFORMED || b == LINE_MALFORMED ? LINE_MALFORMED : LINE_OK;
}

}  // namespace

line_result line_read_unsigned(const char** p, uint32_t* value) {
    bool negative;
    uint64_t magnitude;
    if (!read_number(p, &negative, &magnitude)) return LINE_OTHER;
    if (magnitude > 0xFFFFFFFFull || (negative && magnitude != 0)) return LINE_MALFORMED;
    *value = static_cast<uint32_t>(magnitude);
    return LINE_OK;
}

line_result line_read_signed(const char** p, int32_t* value) {
    bool negative;
    uint64_t magnitude;
    if (!read_number(p, &negative, &magnitude)) return LINE_OTHER;
    if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return LINE_MALFORMED;
    *value = negative ? static_cast<int32_t>(0 - magnitude) : static_cast<int32_t>(magnitude);
    return LINE_OK;
}

line_result line_read_instrumentation(const char* text, instrumentation_line* out) {
    if (begins_with_five_numbers(text)) return LINE_OTHER;
    const char* p = text;
    instrumentation_line values{};
    line_result status = line_read_unsigned(&p, &values.flags);
    if (status == LINE_OTHER) return LINE_OTHER;
    status = worse(status, line_read_signed(&p, &values.time));
    if (status == LINE_OTHER) return LINE_OTHER;
    status = worse(status, line_read_unsigned(&p, &values.rewrite_count));
    if (status == LINE_OTHER) return LINE_OTHER;
    status = worse(status, line_read_unsigned(&p, &values.update_count));
    if (status == LINE_OTHER || number_follows(p)) return LINE_OTHER;
    if (status != LINE_OK || values.time < 0) return LINE_MALFORMED;
    *out = values;
    return LINE_OK;
}

line_result line_read_probe_numbers(const char* text, probe_line* out) {
    const char* p = text;
    probe_line values{};
    line_result status = line_read_signed(&p, &values.kind);
    for (uint32_t* field : {&values.line, &values.sc_count, &values.counter_index, &values.nesting}) {
        if (status == LINE_OTHER) return LINE_OTHER;
        status = worse(status, line_read_unsigned(&p, field));
    }
    if (status != LINE_OK) return status;
    values.rest = p;
    *out = values;
    return LINE_OK;
}

const char* line_probe_description(const char* rest, size_t* length) {
    const char* p = rest;
    while (is_space(*p)) ++p;
    size_t count = *p ? std::strlen(p) : 0;
    if (count > LINE_DESCR_LIMIT) count = LINE_DESCR_LIMIT;
    if (count > 0 && p[count - 1] == ' ') --count;
    *length = count;
    return p;
}

line_result line_read_counts(const char* text, uint32_t values[6]) {
    if (*text != '%') return LINE_OTHER;
    const char* p = text + 1;
    uint32_t read[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (*p != ',') return LINE_MALFORMED;
            ++p;
        }
        if (line_read_unsigned(&p, &read[i]) != LINE_OK) return LINE_MALFORMED;
    }
    std::memcpy(values, read, sizeof read);
    return LINE_OK;
}

line_result line_next_offset(offset_list* list, uint32_t* offset) {
    const char* p = list->next;
    while (p < list->end && *p == ',') ++p;
    if (p == list->end || !is_digit(*p)) {
        list->next = p;
        return LINE_OTHER;
    }
    uint64_t magnitude;
    const char* after = read_digits(p, list->end, &magnitude);
    while (after < list->end && *after != ',') ++after;
    list->next = after;
    if (magnitude > 0xFFFFFFFFull) return LINE_MALFORMED;
    *offset = static_cast<uint32_t>(magnitude);
    return LINE_OK;
}

int line_leading_kind(const char* text) {
    if (!is_digit(text[0])) return -1;
    int kind = 0;
    for (int i = 0; i < 3 && is_digit(text[i]); ++i) kind = kind * 10 + (text[i] - '0');
    return kind;
}

const char* line_skip_digits(const char* text) {
    while (is_digit(*text)) ++text;
    return text;
}

bool line_directive_file(const char* text, std::string_view* file) {
    const char* open = std::strchr(text, '"');
    if (!open) return false;
    const char* close = std::strchr(open + 1, '"');
    if (!close) return false;
    size_t length = static_cast<size_t>(close - open - 1);
    *file = std::string_view(open + 1, length < LINE_NAME_LIMIT ? length : LINE_NAME_LIMIT);
    return true;
}

bool line_is_include_of_name(const char* text) { return std::strncmp(text, "#include ", 9) == 0; }

std::string_view line_included_name(const char* text) {
    if (text[9] == '\0') return std::string_view();
    const char* start = text + 10;
    const char* end = start;
    while (*end && *end != '"' && static_cast<size_t>(end - start) < LINE_NAME_LIMIT) ++end;
    return std::string_view(start, static_cast<size_t>(end - start));
}
