#include "postkind.h"

#include <array>
#include <cstring>

#include "postsym.h"

namespace {

constexpr int KIND_LIMIT = 105;  // kinds 0 to 104; every other number is no probe
constexpr size_t DESCRIPTION_MAX = 4096;

struct kind_entry {
    int is_probe;
    const char* type_word;  // nullptr: the reports print no type word
    const char* format;     // nullptr: no description
    int counters;
    int result;
};

constexpr kind_entry no_probe{0, nullptr, nullptr, KIND_COUNTERS_NONE, READ_ERROR};

constexpr kind_entry probe(const char* type_word, const char* format, int counters, int result = READ_PROBE) {
    return kind_entry{1, type_word, format, counters, result};
}

constexpr std::array<kind_entry, KIND_LIMIT> make_table() {
    std::array<kind_entry, KIND_LIMIT> t{};
    for (auto& e : t) e = no_probe;
    t[PROBE_FUNCTION] = probe("function", "FUNCTION %s()", KIND_COUNTERS_FUNCTION, READ_FUNCTION);
    t[PROBE_FUNCTION_END] = probe("function_end", "}", KIND_COUNTERS_JUMP);
    t[PROBE_FUNCTION_END_NR] = probe("function_end_nr", "}", KIND_COUNTERS_NONE);
    t[PROBE_BLOCK_END] = probe("block_end", "}", KIND_COUNTERS_NONE);
    t[PROBE_LAMBDA] = probe("lambda", "lambda-[]()", KIND_COUNTERS_JUMP);
    t[PROBE_LAMBDA_END] = probe("lambda_end", "}", KIND_COUNTERS_JUMP);
    t[PROBE_LAMBDA_END_NR] = probe("lambda_end_nr", "}", KIND_COUNTERS_NONE);
    t[PROBE_GOTO] = probe("goto", "goto %s", KIND_COUNTERS_JUMP);
    t[PROBE_CONTINUE] = probe("continue", "continue %s", KIND_COUNTERS_JUMP);
    t[PROBE_BREAK] = probe("break", "break %s", KIND_COUNTERS_JUMP);
    t[PROBE_RETURN] = probe("return", "return %s", KIND_COUNTERS_JUMP);
    t[PROBE_CASE] = probe("case", "case %s:", KIND_COUNTERS_JUMP);
    t[PROBE_DEFAULT] = probe("default", "default:", KIND_COUNTERS_JUMP);
    t[PROBE_IF] = probe("if", "if (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_ELSE_IF] = probe("else_if", "else if (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_WHILE] = probe("while", "while (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_FOR] = probe("for", "for (;%s;)", KIND_COUNTERS_DECISION);
    t[PROBE_DO_WHILE] = probe("do_while", "do-while (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_TERNARY] = probe("ternary", "ternary-?: %s", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_IF] = probe("const_if", "const-if (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_ELSE_IF] = probe("const_else_if", "const-else if (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_WHILE] = probe("const_while", "const-while (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_FOR] = probe("const_for", "const-for (;%s;)", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_DO_WHILE] = probe("const_do_while", "const-do-while (%s)", KIND_COUNTERS_DECISION);
    t[PROBE_CONST_TERNARY] = probe("const_ternary", "const-ternary-?: %s", KIND_COUNTERS_DECISION);
    t[PROBE_ELSE] = probe("else", "else", KIND_COUNTERS_NONE);
    t[PROBE_DO] = probe("do", "do", KIND_COUNTERS_NONE);
    t[PROBE_SWITCH] = probe("switch", "switch (%s)", KIND_COUNTERS_NONE);
    t[PROBE_FUNCTION_TRY_BLOCK] = probe("function_try_block", "try", KIND_COUNTERS_NONE);
    t[PROBE_LABEL] = probe("label", "%s:", KIND_COUNTERS_NONE);
    t[PROBE_LINEDIR] = probe("linedir", nullptr, KIND_COUNTERS_NONE, READ_LINEDIR);
    t[PROBE_LINEDIR_IN_FUNCTION] = probe("linedir_in_function", nullptr, KIND_COUNTERS_NONE, READ_LINEDIR);
    t[PROBE_USER_COUNTER] = probe("user_counter", "User counter: %s", KIND_COUNTERS_JUMP);
    t[PROBE_USER_ANNOTATION] = probe("user_annotation", "User annotation: %s", KIND_COUNTERS_NONE);
    t[PROBE_TRY] = probe("try", "try", KIND_COUNTERS_JUMP);
    t[PROBE_SEH_TRY] = probe("__try", "__try", KIND_COUNTERS_JUMP);
    t[PROBE_THROW] = probe("throw", "throw %s", KIND_COUNTERS_JUMP);
    t[PROBE_CATCH] = probe("catch", "catch (%s)", KIND_COUNTERS_JUMP);
    t[PROBE_SEH_EXCEPT] = probe("__except", "__except (%s)", KIND_COUNTERS_JUMP);
    t[PROBE_SEH_FINALLY] = probe("__finally", "__finally", KIND_COUNTERS_JUMP);
    t[PROBE_SEH_LEAVE] = probe("__leave", "__leave", KIND_COUNTERS_JUMP);
    // The multicondition decisions read as the plain decisions 50 below them,
    // with the preceding sum lines as their counters.
    for (int kind = PROBE_MULTI_IF; kind <= PROBE_MULTI_DO_WHILE; ++kind) {
        t[kind] = t[kind - 50];
        t[kind].counters = KIND_COUNTERS_SUMS;
    }
    t[PROBE_MULTI_COND_T] = probe("multi_cond_t", "%s", KIND_COUNTERS_ROW_TRUE);
    t[PROBE_MULTI_COND_F] = probe("multi_cond_f", "%s", KIND_COUNTERS_ROW_FALSE);
    t[PROBE_SUB_COND] = probe("sub_cond", "COND (%s)", KIND_COUNTERS_SUMS);
    t[PROBE_TRUE_SUM_A] = probe(nullptr, nullptr, KIND_COUNTERS_TRUE_SUM);
    t[PROBE_FALSE_SUM_A] = probe(nullptr, nullptr, KIND_COUNTERS_FALSE_SUM);
    t[PROBE_TRUE_SUM_B] = probe(nullptr, nullptr, KIND_COUNTERS_TRUE_SUM);
    t[PROBE_FALSE_SUM_B] = probe(nullptr, nullptr, KIND_COUNTERS_FALSE_SUM);
    t[PROBE_EXPR_ANDOR] = probe("expr_andor", "expr-andor: %s", KIND_COUNTERS_SUMS);
    t[PROBE_PARAMETERS] = probe(nullptr, nullptr, KIND_COUNTERS_NONE);
    t[PROBE_KIND_91] = probe(nullptr, nullptr, KIND_COUNTERS_NONE);
    t[PROBE_KIND_92] = probe(nullptr, nullptr, KIND_COUNTERS_NONE);
    t[PROBE_WHILE_DECL] = probe("while_decl", "while (%s) {", KIND_COUNTERS_JUMP);
    t[PROBE_FOR_DECL] = probe("for_decl", "for (;%s;) {", KIND_COUNTERS_JUMP);
    t[PROBE_FOR_RANGE] = probe("for_range", "for (%s) {", KIND_COUNTERS_JUMP);
    t[PROBE_FOR_EACH_RANGE_VC] = probe("for_each_range_vc", "for each (%s) {", KIND_COUNTERS_JUMP);
    t[PROBE_FOREACH_RANGE_CSHARP] = probe("foreach_range_csharp", "foreach (%s) {", KIND_COUNTERS_JUMP);
    return t;
}

constexpr std::array<kind_entry, KIND_LIMIT> kind_table = make_table();

const kind_entry& kind_entry_of(int kind) {
    if (kind < 0 || kind >= KIND_LIMIT) return no_probe;
    return kind_table[static_cast<size_t>(kind)];
}

// Appends at most what still fits into DESCRIPTION_MAX characters.
void append_bounded(std::string& out, const char* text, size_t length) {
    size_t room = DESCRIPTION_MAX - out.size();
    out.append(text, length < room ? length : room);
}

}  // namespace

int kind_is_probe(int kind) { return kind_entry_of(kind).is_probe; }

const char* kind_type_word(int kind) { return kind_entry_of(kind).type_word; }

const char* kind_format(int kind) { return kind_entry_of(kind).format; }

int kind_counters_of(int kind) { return kind_entry_of(kind).counters; }

int kind_read_result(int kind) { return kind_entry_of(kind).result; }

void kind_describe(int kind, const char* text, std::string& out) {
    out.clear();
    const char* format = kind_format(kind);
    if (!format) return;
    if (!text) text = "";
    // The text goes in as it stands (it may hold '%'); only the one "%s" of
    // the format is replaced.
    const char* slot = std::strstr(format, "%s");
    if (!slot) {
        append_bounded(out, format, std::strlen(format));
    } else {
        append_bounded(out, format, static_cast<size_t>(slot - format));
        append_bounded(out, text, std::strlen(text));
        append_bounded(out, slot + 2, std::strlen(slot + 2));
    }
    size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos ? 0 : end + 1);
}
