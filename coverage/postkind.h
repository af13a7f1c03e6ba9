// The probe kinds: the one table that says, for every kind that opens a probe
// line, its type word in the reports, its description format, which counters
// of the file's counter data it reads, and what the probe iteration returns
// for it. Kinds missing from the table are no probes (READ_ERROR).
#pragma once

#include <cstdint>
#include <string>

enum probe_kind {
    PROBE_FUNCTION = 0,
    PROBE_FUNCTION_END = 1,
    PROBE_FUNCTION_END_NR = 2,
    PROBE_BLOCK_END = 3,
    PROBE_LAMBDA = 4,
    PROBE_LAMBDA_END = 5,
    PROBE_LAMBDA_END_NR = 6,
    PROBE_GOTO = 10,
    PROBE_CONTINUE = 11,
    PROBE_BREAK = 12,
    PROBE_RETURN = 13,
    PROBE_CASE = 14,
    PROBE_DEFAULT = 15,
    PROBE_IF = 20,
    PROBE_ELSE_IF = 21,
    PROBE_WHILE = 22,
    PROBE_FOR = 23,
    PROBE_DO_WHILE = 24,
    PROBE_TERNARY = 25,
    PROBE_CONST_IF = 30,
    PROBE_CONST_ELSE_IF = 31,
    PROBE_CONST_WHILE = 32,
    PROBE_CONST_FOR = 33,
    PROBE_CONST_DO_WHILE = 34,
    PROBE_CONST_TERNARY = 35,
    PROBE_ELSE = 40,
    PROBE_DO = 41,
    PROBE_SWITCH = 42,
    PROBE_FUNCTION_TRY_BLOCK = 43,
    PROBE_LABEL = 45,
    PROBE_LINEDIR = 50,
    PROBE_LINEDIR_IN_FUNCTION = 51,
    PROBE_USER_COUNTER = 55,
    PROBE_USER_ANNOTATION = 56,
    PROBE_TRY = 60,
    PROBE_SEH_TRY = 61,
    PROBE_THROW = 62,
    PROBE_CATCH = 63,
    PROBE_SEH_EXCEPT = 64,
    PROBE_SEH_FINALLY = 65,
    PROBE_SEH_LEAVE = 66,
    PROBE_MULTI_IF = 70,
    PROBE_MULTI_ELSE_IF = 71,
    PROBE_MULTI_WHILE = 72,
    PROBE_MULTI_FOR = 73,
    PROBE_MULTI_DO_WHILE = 74,
    PROBE_MULTI_COND_T = 75,
    PROBE_MULTI_COND_F = 76,
    PROBE_SUB_COND = 77,
    PROBE_TRUE_SUM_A = 78,
    PROBE_FALSE_SUM_A = 79,
    PROBE_TRUE_SUM_B = 80,
    PROBE_FALSE_SUM_B = 81,
    PROBE_EXPR_ANDOR = 85,
    PROBE_PARAMETERS = 90,
    PROBE_KIND_91 = 91,
    PROBE_KIND_92 = 92,
    PROBE_WHILE_DECL = 100,
    PROBE_FOR_DECL = 101,
    PROBE_FOR_RANGE = 102,
    PROBE_FOR_EACH_RANGE_VC = 103,
    PROBE_FOREACH_RANGE_CSHARP = 104,
};

// Which counters a kind's record takes from the file's counter data.
enum kind_counters {
    KIND_COUNTERS_NONE = 0,
    KIND_COUNTERS_FUNCTION,   // count1 = F[i]; timers Ts[i], Tm[i] in timed files
    KIND_COUNTERS_JUMP,       // count1 = J[i]
    KIND_COUNTERS_DECISION,   // count1 = Dt[i], count2 = Df[i]
    KIND_COUNTERS_ROW_TRUE,   // count1 = C[i]
    KIND_COUNTERS_ROW_FALSE,  // count2 = C[i]
    KIND_COUNTERS_SUMS,       // count1, count2 = the preceding true and false sums
    KIND_COUNTERS_TRUE_SUM,   // a true-sum line
    KIND_COUNTERS_FALSE_SUM,  // a false-sum line
};

// 1 when the kind opens a probe line of the table, else 0.
int kind_is_probe(int kind);
// The type word the reports print, or nullptr for kinds without one.
const char* kind_type_word(int kind);
// The description format ("if (%s)" ...), or nullptr for kinds without one.
// Kinds 70 to 74 give the formats of 20 to 24.
const char* kind_format(int kind);
int kind_counters_of(int kind);
// The read_result of the kind (READ_FUNCTION, READ_PROBE, READ_LINEDIR);
// READ_ERROR for kinds that are no probe. Sum lines give READ_PROBE.
int kind_read_result(int kind);
// The description text of a record as the reports show it: the kind's format
// with the text in place of its "%s", trailing blanks removed, at most 4096
// characters; empty for kinds without a format.
void kind_describe(int kind, const char* text, std::string& out);
