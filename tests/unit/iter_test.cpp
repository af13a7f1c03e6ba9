// The probe iteration over a model built by hand: records, sums, counters
// before and after the evaluation, file state and the second reading.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "failure.h"
#include "model_builder.h"
#include "postdata.h"
#include "postiter.h"
#include "postkind.h"
#include "postsym.h"

namespace {

// Test models are never freed, like the program's model; keeping them here
// keeps them reachable.
std::vector<data_record*>& kept_data = *new std::vector<data_record*>;

// Each array's size sets its count field. D comes from dt alone, so callers pass a df of the same
// length. T counts ts, and tm is stored without a count of its own. rewrite_count and update_count
// are fixed at 7 and 8, which the counts test reads back.
data_record* make_data(std::vector<uint32_t> f, std::vector<uint32_t> j, std::vector<uint32_t> dt,
                       std::vector<uint32_t> df, std::vector<uint32_t> c, std::vector<uint32_t> ts = {},
                       std::vector<int32_t> tm = {}) {
    data_record* data = new data_record{};
    kept_data.push_back(data);
    data->F = static_cast<uint32_t>(f.size());
    data->J = static_cast<uint32_t>(j.size());
    data->D = static_cast<uint32_t>(dt.size());
    data->C = static_cast<uint32_t>(c.size());
    data->T = static_cast<uint32_t>(ts.size());
    data->f_counters = f;
    data->j_counters = j;
    data->d_true = dt;
    data->d_false = df;
    data->c_counters = c;
    data->t_sum = ts;
    data->t_max = tm;
    data->rewrite_count = 7;
    data->update_count = 8;
    return data;
}

// Holds one result of sym_read_next_probe. For READ_NEW_FILE, kind is -1 and descr holds the
// source name, since the record then carries no probe.
struct step {
    int result;
    int32_t kind;
    uint32_t line;
    uint32_t count1;
    uint32_t count2;
    std::string descr;
};

// Reads until READ_END, which is always the last element. The guard of 1000 reads ends a walk that
// never reaches READ_END.
std::vector<step> walk_all(sym_walk& walk) {
    std::vector<step> steps;
    probe_record record;
    for (int guard = 0; guard < 1000; ++guard) {
        int result = sym_read_next_probe(walk, &record);
        if (result == READ_NEW_FILE)
            steps.push_back({result, -1, 0, 0, 0, sym_get_source_name(walk)});
        else
            steps.push_back({result, record.kind, record.line, record.count1, record.count2, record.descr});
        if (result == READ_END) break;
    }
    return steps;
}

class Iteration : public ::testing::Test {
protected:
    // counters_evaluated is global; resetting it keeps one test's evaluation from leaking into the
    // next.
    void SetUp() override { counters_evaluated = 0; }
    void TearDown() override {
        // source_files is global, and clearing it hands the next test an empty model.
        source_files = nullptr;
        counters_evaluated = 0;
    }
    // The walk keeps its position between reads, and after READ_END its next read starts again at
    // the first file.
    sym_walk walk;  // the walk of the whole model
};

// Two sum lines and a kind-70 line over condition counters 5, 0, 2, 1.
source_file* sum_file() {
    // The condition counters are 5, 0, 2 and 1. The kind-78 line sums offsets 0 and 1 (5 + 0 = 5),
    // and the kind-79 line sums offsets 2 and 3 (2 + 1 = 3). The kind-70 line after them reports
    // both sums. Function counter 0 is 3, and jump counter 0 is 2.
    return make_file("src/sum.c",
                     {"@src/sum.c", "7 100 0 0", "0 1 0 0 0 f", "78 2 1 0 1 0,1", "79 2 1 0 1 2,3",
                      "70 2 1 9 1 a || b", "75 2 1 0 2 T _", "13 3 2 0 1 x", "%5,1,1,0,4,0"},
                     make_data({3}, {2}, {}, {}, {5, 0, 2, 1}));
}

// The walk has six steps, because the sum lines are not reported themselves. The kind-70 line
// comes out as kind 20 with counts 5 and 3, and the kind-75 line reports count1 5. The first pass
// reads counters from the data record; the second pass reads them after sym_evaluate_counters,
// with the same results.
TEST_F(Iteration, SumLinesGiveTheirRecordBothCountsBeforeAndAfterEvaluation) {
    set_model({sum_file()});
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<step> steps = walk_all(walk);
        ASSERT_EQ(6u, steps.size()) << "pass " << pass;
        EXPECT_EQ(READ_NEW_FILE, steps[0].result);
        EXPECT_EQ(READ_FUNCTION, steps[1].result);
        EXPECT_EQ(3u, steps[1].count1);
        EXPECT_EQ(0u, steps[1].count2);
        EXPECT_EQ(READ_PROBE, steps[2].result);
        EXPECT_EQ(20, steps[2].kind);
        EXPECT_EQ(5u, steps[2].count1);
        EXPECT_EQ(3u, steps[2].count2);
        EXPECT_EQ("a || b", steps[2].descr);
        EXPECT_EQ(75, steps[3].kind);
        EXPECT_EQ(5u, steps[3].count1);
        EXPECT_EQ(13, steps[4].kind);
        EXPECT_EQ(2u, steps[4].count1);
        EXPECT_EQ(READ_END, steps[5].result);
        if (pass == 0) sym_evaluate_counters();
    }
    // The single evaluation call leaves counters_evaluated at 1.
    EXPECT_EQ(1, counters_evaluated);
    // The sums live in the kind-70 line now; the data no longer matters.
    source_files->data = nullptr;
    std::vector<step> steps = walk_all(walk);
    EXPECT_EQ(5u, steps[2].count1);
    EXPECT_EQ(3u, steps[2].count2);
}

// Kinds 70 to 74 come out as 20 to 24, while 77 and 85 keep their kind. Kind-80 and kind-81 lines
// sum like 78 and 79: offsets 0 and 2 give 4 + 1 = 5, and offset 1 gives 6. The file has no
// function line, so the walk is new file, probe, end.
TEST_F(Iteration, MulticonditionKindsLeaveAsDecisionKinds) {
    const struct {
        const char* line;
        int32_t kind;
    } cases[] = {{"70 4 0 99 1 c", 20}, {"71 4 0 99 1 c", 21}, {"72 4 0 99 1 c", 22},
                 {"73 4 0 99 1 c", 23}, {"74 4 0 99 1 c", 24}, {"77 4 0 99 1 c", 77},
                 {"85 4 0 99 1 c", 85}};
    for (const auto& c : cases) {
        // Counter index 99 is beyond every array: only the sums are read.
        set_model({make_file("m.c", {"@m.c", "5 1 0 0", "80 4 0 0 1 0,2", "81 4 0 0 1 1", c.line, "%1,0,0,0,3,0"},
                             make_data({}, {}, {}, {}, {4, 6, 1}))});
        std::vector<step> steps = walk_all(walk);
        ASSERT_EQ(3u, steps.size()) << c.line;
        EXPECT_EQ(c.kind, steps[1].kind) << c.line;
        EXPECT_EQ(5u, steps[1].count1) << c.line;
        EXPECT_EQ(6u, steps[1].count2) << c.line;
    }
}

// The same data record and probe lines are read under three instrumentation flags. Only flags 9
// and 17 give the function its timers (51 and -61); flags 1 give zeros.
TEST_F(Iteration, CountersFollowTheKindTableAndTimersOnlyInTimedFiles) {
    data_record* data = make_data({11}, {21, 22}, {31}, {32}, {41, 42}, {51}, {-61});
    const char* lines_of_a_file[] = {"0 1 0 0 0 f", "10 2 0 1 1 lbl", "20 3 0 0 1 x", "76 3 0 1 2 F", "40 4 0 0 1"};
    for (const char* flags : {"1 100 2 3", "9 100 2 3", "17 100 2 3"}) {
        source_file* file = make_file("t.c", {"@t.c", flags}, data);
        for (const char* text : lines_of_a_file) {
            line_node* node = sym_new_line(text);
            // make_file received only the name and instrumentation lines, so the probe lines are
            // appended after line_last by hand.
            file->line_last->next = node;
            file->line_last = node;
        }
        set_model({file});
        probe_record record;
        ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
        uint32_t counts[4];
        // The first two counts are the third and fourth fields of the instrumentation line (2 and
        // 3). The last two are the data record's rewrite and update counts (7 and 8).
        sym_get_counts(walk, &counts[0], &counts[1], &counts[2], &counts[3]);
        EXPECT_EQ(2u, counts[0]);
        EXPECT_EQ(3u, counts[1]);
        EXPECT_EQ(7u, counts[2]);
        EXPECT_EQ(8u, counts[3]);
        EXPECT_EQ(100, sym_get_instr_time(walk));
        bool timed = std::string(flags) != "1 100 2 3";
        ASSERT_EQ(READ_FUNCTION, sym_read_next_probe(walk, &record));
        EXPECT_EQ(11u, record.count1);
        EXPECT_EQ(timed ? 51u : 0u, record.timer_sum) << flags;
        EXPECT_EQ(timed ? -61 : 0, record.timer_max) << flags;
        ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
        // The fourth field of a probe line selects its counter. Jump index 1 gives 22, decision
        // index 0 gives true 31 and false 32, and the kind-76 line with index 1 gives condition
        // counter 42 as count2.
        EXPECT_EQ(22u, record.count1);
        ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
        EXPECT_EQ(31u, record.count1);
        EXPECT_EQ(32u, record.count2);
        ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
        EXPECT_EQ(42u, record.count2);
        ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
        // A probe line with only five fields has an empty description.
        EXPECT_EQ("", record.descr);
        EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
    }
}

// After evaluation, the function line holds its counter 4 and its timers 70 and 71, and its count2
// goes from 99 to 0. The kind-13 line gets its jump counter 9, and its timers, set to 99
// beforehand, are cleared to 0.
TEST_F(Iteration, EvaluationStoresCountersInTheLines) {
    data_record* data = make_data({4}, {9}, {}, {}, {}, {70}, {71});
    set_model({make_file("e.c", {"@e.c", "9 5 0 0", "0 1 0 0 0 f", "13 2 0 0 1 r", "%2,1,1,0,0,1"}, data)});
    line_node* function = source_files->line_list->next->next;
    line_node* jump = function->next;
    function->count2 = 99;
    jump->timer_sum = 99;
    jump->timer_max = 99;
    sym_evaluate_counters();
    EXPECT_EQ(4u, function->count1);
    EXPECT_EQ(0u, function->count2);
    EXPECT_EQ(70u, function->timer_sum);
    EXPECT_EQ(71, function->timer_max);
    EXPECT_EQ(9u, jump->count1);
    EXPECT_EQ(0u, jump->timer_sum);
    EXPECT_EQ(0, jump->timer_max);
}

// Counts lines are not reported, so each file's function follows its READ_NEW_FILE. sym_get_lines
// gives the lines of the file just finished: 12 for a.c once b.c has begun, and 30 for b.c at
// READ_END. By then the instrumentation mode is already that of b.c.
TEST_F(Iteration, FilesFollowEachOtherWithoutTheirCountsLines) {
    source_file* first = make_file("a.c", {"@a.c", "1 1 0 0", "0 1 0 0 0 f", "%12,1,0,0,0,0"});
    first->lines = 12;
    source_file* second = make_file("b.c", {"@b.c", "3 2 0 0", "0 1 0 0 0 g", "%30,1,0,0,0,0"});
    second->lines = 30;
    set_model({first, second});
    probe_record record;
    EXPECT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_STREQ("a.c", sym_get_source_name(walk));
    EXPECT_EQ(READ_FUNCTION, sym_read_next_probe(walk, &record));
    EXPECT_EQ(0u, record.count1);  // no counter data
    EXPECT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_STREQ("b.c", sym_get_source_name(walk));
    EXPECT_EQ(12u, sym_get_lines(walk));
    instr_mode mode;
    sym_get_instr_mode(walk, &mode);
    EXPECT_EQ(1, mode.function);
    EXPECT_EQ(1, mode.decision);
    EXPECT_EQ(0, mode.multicondition);
    EXPECT_EQ(READ_FUNCTION, sym_read_next_probe(walk, &record));
    EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
    EXPECT_EQ(30u, sym_get_lines(walk));
    // The next walk starts again at the first file.
    EXPECT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_STREQ("a.c", sym_get_source_name(walk));
}

TEST_F(Iteration, EmptyModelEndsAtOnce) {
    // Both walks end at once, and the line walk accepts a null owner pointer.
    set_model({});
    probe_record record;
    EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
    EXPECT_EQ(nullptr, sym_read_next_line(walk, nullptr));
}

TEST_F(Iteration, LongSourceNamesAreCut) {
    // A 300-character name comes back cut to 260 characters.
    std::string name(300, 'n');
    std::string name_line = "@" + name;
    set_model({make_file(name, {name_line.c_str(), "1 1 0 0", "%0,0,0,0,0,0"})});
    probe_record record;
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(std::string(260, 'n'), sym_get_source_name(walk));
}

TEST_F(Iteration, LineWalkGivesStoredLinesAndTheirFiles) {
    source_file* first = make_file("a.c", {"@a.c", "1 1 0 0", " \t ", "%0,0,0,0,0,0"});
    // b.c has only its name line, which the line walk still returns together with its owner.
    source_file* second = make_file("b.c", {"@b.c"});
    set_model({first, second});
    source_file* owner = nullptr;
    const char* text = sym_read_next_line(walk, &owner);
    EXPECT_EQ(first->line_list->text, text);  // the stored text itself
    EXPECT_EQ(first, owner);
    EXPECT_STREQ("1 1 0 0", sym_read_next_line(walk, &owner));
    EXPECT_STREQ("%0,0,0,0,0,0", sym_read_next_line(walk, &owner));  // the blank line is passed over
    EXPECT_STREQ("@b.c", sym_read_next_line(walk, &owner));
    EXPECT_EQ(second, owner);
    EXPECT_EQ(nullptr, sym_read_next_line(walk, &owner));
}

TEST_F(Iteration, BadLinesGiveReadError) {
    // Unknown kinds (7, 105, -1), a line of four fields, a field that is not a number, and lines
    // that are not probe lines each give READ_ERROR. The walk then ends without reporting the
    // counts line.
    const char* lines[] = {"7 1 0 0 0 x", "105 1 0 0 0 x", "-1 1 0 0 0 x", "13 1 0 0", "13 1 0 x 0 y", "text", "+ 1 2 3 4"};
    for (const char* line : lines) {
        set_model({make_file("bad.c", {"@bad.c", "1 1 0 0", line, "%0,0,0,0,0,0"})});
        probe_record record;
        EXPECT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
        EXPECT_EQ(READ_ERROR, sym_read_next_probe(walk, &record)) << line;
        EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
    }
}

TEST_F(Iteration, NameLineWithoutInstrumentationLineIsAnError) {
    // Last stored line of the model.
    set_model({make_file("a.c", {"@a.c", "1 1 0 0", "%0,0,0,0,0,0"}), make_file("b.c", {"@b.c"})});
    probe_record record;
    EXPECT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(READ_ERROR, sym_read_next_probe(walk, &record));
    // Last line of its own file: the next file's name line is no instrumentation line.
    set_model({make_file("c.c", {"@c.c"}), make_file("d.c", {"@d.c", "1 1 0 0", "%0,0,0,0,0,0"})});
    // Here the very first read fails, with no READ_NEW_FILE before it.
    EXPECT_EQ(READ_ERROR, sym_read_next_probe(walk, &record));
}

TEST_F(Iteration, EvaluationFailsOnABadLine) {
    // The evaluation meets the unknown kind 8 and fails with an error that names the symbol file;
    // failure_of catches the failure, and message_of gives its text.
    set_model({make_file("src/bad.c", {"@src/bad.c", "1 1 0 0", "8 1 0 0 0 x", "%0,0,0,0,0,0"})});
    EXPECT_EQ("RUXPost error 5: Error in symbol file src/bad.c\n",
              message_of(failure_of([] { sym_evaluate_counters(); })));
}

TEST_F(Iteration, CounterIndexBeyondItsArrayIsAnInternalErrorOfTheAccessor) {
    // Function f names counter index 5, but the data record holds only one function counter. The
    // read fails inside the accessor, with ERR_INTERNAL raised from the module "postdata".
    set_model({make_file("i.c", {"@i.c", "1 1 0 0", "0 1 0 5 0 f", "%0,1,0,0,0,0"}, make_data({1}, {}, {}, {}, {}))});
    probe_record record;
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    err_failure failure = failure_of([&] { sym_read_next_probe(walk, &record); });
    EXPECT_EQ(ERR_INTERNAL, failure.code);
    EXPECT_STREQ("postdata", failure.internal_module);
    source_files->data = nullptr;  // lets the rest of the walk read no counters
}

TEST_F(Iteration, NumbersAndDescriptionsAreReadLikeTheStandardConversions) {
    // A leading plus is accepted, -0 reads as 0, tabs and runs of blanks separate fields, and
    // 4294967295 still fits. sym_get_counts accepts nullptr for counts the caller does not want.
    // An #include line comes back as READ_INCLUDE, with kind 50 and the whole line as its
    // description.
    set_model({make_file("n.c", {"@n.c", "1 +5 4294967295 -0", "+13\t7  -0 0 4294967295   text  ", "45 1 2 0 3 x ",
                                 "#include \"inc/a.h\"", "%0,0,0,0,0,0"})});
    probe_record record;
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(5, sym_get_instr_time(walk));
    uint32_t rewrite, update;
    sym_get_counts(walk, &rewrite, &update, nullptr, nullptr);
    EXPECT_EQ(4294967295u, rewrite);
    EXPECT_EQ(0u, update);
    ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(13, record.kind);
    EXPECT_EQ(7u, record.line);
    EXPECT_EQ(0u, record.sc_count);
    EXPECT_EQ(4294967295u, record.nesting);
    EXPECT_EQ("text ", record.descr);  // one trailing blank removed
    ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ("x", record.descr);
    ASSERT_EQ(READ_INCLUDE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(50, record.kind);
    EXPECT_EQ("#include \"inc/a.h\"", record.descr);
    EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
}

// Each pair holds one number that does not fit its field: a value above 4294967295, a negative
// value in an unsigned field (even -4294967295), 99999999999, a kind of 2147483648, or a sum
// offset of 4294967296. The error comes either at the first read, on the instrumentation line, or
// at the read after READ_NEW_FILE.
TEST_F(Iteration, ANumberThatDoesNotFitItsFieldIsAReadError) {
    const struct {
        const char* instrumentation;
        const char* probe;
    } cases[] = {
        {"1 4294967297 0 0", "0 1 0 0 0 f"},   {"1 -4294967295 0 0", "0 1 0 0 0 f"},
        {"4294967297 5 0 0", "0 1 0 0 0 f"},   {"1 5 4294967296 0", "0 1 0 0 0 f"},
        {"1 5 0 -1", "0 1 0 0 0 f"},           {"1 -1 0 0", "0 1 0 0 0 f"},
        {"1 5 0 0", "0 1 0 0 4294967296 f"},   {"1 5 0 0", "0 -1 0 0 0 f"},
        {"1 5 0 0", "0 1 99999999999 0 0 f"},  {"1 5 0 0", "2147483648 1 0 0 0 f"},
        {"1 5 0 0", "0 1 0 4294967296 0 f"},   {"1 5 0 0", "78 1 0 0 1 0,4294967296"},
    };
    for (const auto& c : cases) {
        set_model({make_file("n.c", {"@n.c", c.instrumentation, c.probe, "%0,0,0,0,0,0"})});
        probe_record record;
        int result = sym_read_next_probe(walk, &record);
        if (result == READ_NEW_FILE) result = sym_read_next_probe(walk, &record);
        EXPECT_EQ(READ_ERROR, result) << c.instrumentation << " / " << c.probe;
        for (int i = 0; i < 5 && result != READ_END; ++i) result = sym_read_next_probe(walk, &record);  // walk idle again
        ASSERT_EQ(READ_END, result);
    }
}

// The condition counters are distinct powers of two, so each sum shows exactly which offsets were
// read. "0,2,5" gives 1 + 4 + 32, an empty piece is skipped, "x" ends the list after offset 1, and
// a blank before a comma still lets offset 4 be read. The kind-79 line gives 1 as count2 every
// time.
TEST_F(Iteration, SumOffsetsSkipEmptyPiecesAndStopAtOtherText) {
    const struct {
        const char* offsets;
        uint32_t sum;
    } cases[] = {{"0,2,5", 1 + 4 + 32}, {"0,,2", 1 + 4}, {"1,x,5", 2}, {"", 0}, {",3", 8}, {"2 ,4", 4 + 16}};
    for (const auto& c : cases) {
        std::string sum_line = std::string("78 1 0 0 1 ") + c.offsets;
        set_model({make_file("s.c", {"@s.c", "5 1 0 0", sum_line.c_str(), "79 1 0 0 1 0", "77 1 0 0 1 c", "%0,0,0,0,6,0"},
                             make_data({}, {}, {}, {}, {1, 2, 4, 8, 16, 32}))});
        std::vector<step> steps = walk_all(walk);
        ASSERT_EQ(3u, steps.size());
        EXPECT_EQ(c.sum, steps[1].count1) << c.offsets;
        EXPECT_EQ(1u, steps[1].count2) << c.offsets;
    }
}

TEST_F(Iteration, EvaluationPassesOverIncludeLinesOfASymbolFile) {
    // The evaluation passes over the #include line and still stores function counter 6. The walk
    // then reports the include and the function.
    set_model({make_file("h.c", {"@h.c", "1 1 0 0", "#include \"x.h\"", "0 1 0 0 0 f", "%1,1,0,0,0,0"},
                         make_data({6}, {}, {}, {}, {}))});
    sym_evaluate_counters();
    std::vector<step> steps = walk_all(walk);
    ASSERT_EQ(4u, steps.size());
    EXPECT_EQ(READ_INCLUDE, steps[1].result);
    EXPECT_EQ(6u, steps[2].count1);
}

TEST_F(Iteration, SecondReadingGivesEveryLineOfTheFunctionAndEndsAtTheCountsLine) {
    // Saved at the function, the second reading gives every line in order, the sum lines included,
    // and the kind-70 line as kind 70 with its sums 5 and 3. At the counts line it returns
    // READ_FUNCTION. After restoring, the ordinary reading resumes after the function, with the
    // sums folded and kind 70 reported as 20.
    set_model({sum_file()});
    sym_evaluate_counters();
    probe_record record;
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    ASSERT_EQ(READ_FUNCTION, sym_read_next_probe(walk, &record));
    sym_save_position(walk);
    const int32_t kinds[] = {78, 79, 70, 75, 13};
    for (int32_t kind : kinds) {
        ASSERT_EQ(READ_PROBE, sym_reread_probe(walk, &record));
        EXPECT_EQ(kind, record.kind);
        if (kind == 70) {
            EXPECT_EQ(5u, record.count1);
            EXPECT_EQ(3u, record.count2);
        }
    }
    record.line = 77;
    EXPECT_EQ(READ_FUNCTION, sym_reread_probe(walk, &record));
    EXPECT_EQ(0, record.kind);
    EXPECT_EQ(77u, record.line);  // only the kind is set at the end
    EXPECT_EQ(READ_FUNCTION, sym_reread_probe(walk, &record));  // the position stays at the counts line
    sym_restore_position(walk);
    ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(20, record.kind);
    ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(75, record.kind);
    ASSERT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(13, record.kind);
    EXPECT_EQ(READ_END, sym_read_next_probe(walk, &record));
}

TEST_F(Iteration, SecondReadingStopsAtTheNextFunctionAndAtBadLines) {
    // The data record is null and counters_evaluated is 1, so counters come from the lines alone.
    // The second reading stops at the next function g with its stored count1, gives READ_ERROR at
    // "bad" and then moves on. Restoring goes back to the line after f.
    set_model({make_file("r.c", {"@r.c", "3 1 0 0", "0 1 0 0 0 f", "2 2 1 0 0", "0 3 1 1 0 g", "bad", "2 4 2 0 0",
                                 "%4,2,0,0,0,0"},
                         nullptr)});
    // Stored counters as the evaluation leaves them (it would refuse the bad line).
    source_files->line_list->next->next->next->next->count1 = 2;
    counters_evaluated = 1;
    probe_record record;
    sym_read_next_probe(walk, &record);
    sym_read_next_probe(walk, &record);
    sym_save_position(walk);
    EXPECT_EQ(READ_PROBE, sym_reread_probe(walk, &record));
    EXPECT_EQ(READ_FUNCTION, sym_reread_probe(walk, &record));
    EXPECT_EQ(2u, record.count1);  // the stored counters of g
    EXPECT_EQ(READ_ERROR, sym_reread_probe(walk, &record));
    EXPECT_EQ(READ_PROBE, sym_reread_probe(walk, &record));  // the position moved past the bad line
    sym_restore_position(walk);
    EXPECT_EQ(READ_PROBE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(2, record.kind);
}

TEST_F(Iteration, HeaderFlagIsThatOfTheCurrentFile) {
    // sym_get_is_header follows the file the walk is in: 1 for a.h, then 0 once a.c begins.
    source_file* header = make_file("a.h", {"@a.h", "1 1 0 0", "%0,0,0,0,0,0"});
    header->is_header = 1;
    set_model({header, make_file("a.c", {"@a.c", "1 1 0 0", "%0,0,0,0,0,0"})});
    probe_record record;
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(1, sym_get_is_header(walk));
    ASSERT_EQ(READ_NEW_FILE, sym_read_next_probe(walk, &record));
    EXPECT_EQ(0, sym_get_is_header(walk));
}

}  // namespace
