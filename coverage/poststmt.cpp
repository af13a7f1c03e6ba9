// Statement coverage of one function: the records of the function build a
// tree that mirrors its block structure, one walk over the tree gives the
// statements reached and in all and marks closing braces, case/default labels
// and goto labels, and an iterator hands the marks back in record order.
//
// All of it works on the caller's stmt_analysis (`an` throughout). The nodes
// live in one vector in the order in which they were added, linked by
// indices; a preorder walk of the tree meets them in that same order, so
// every step of the walk, the iterator and the searches goes to a higher
// index and none of them needs recursion.
#include "poststmt.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "postcount.h"
#include "posterr.h"
#include "postiter.h"
#include "postutil.h"
#include "postkind.h"
#include "postsym.h"

namespace {
constexpr int32_t NONE = -1;
constexpr int32_t ROOT = 0;
}  // namespace

struct stmt_node {
    int32_t kind;
    uint32_t statements;
    uint32_t count1;
    uint32_t count2;
    size_t text_offset;  // into the analysis's texts
    size_t text_length;
    int32_t exepassed;
    int32_t prev;
    int32_t next;
    int32_t child;
    int32_t parent;
    int32_t end;          // first child of kind PROBE_BLOCK_END
    int32_t has_default;  // a child of kind PROBE_DEFAULT exists
    int32_t saved_reach;  // lambdas: the reach when the walk entered them
    int32_t if_chain_last;
    int32_t handler_chain_last;
};

stmt_analysis::stmt_analysis() = default;
stmt_analysis::~stmt_analysis() = default;

namespace {

// --- Kinds ---
// What each kind is to the analysis comes from the kind table's statement
// rule and executed test.

int stmt_rule(int32_t kind) { return kind_statement_rule(kind); }

bool stmt_enters_tree(int32_t kind) { return stmt_rule(kind) != KIND_STMT_IGNORED; }

bool stmt_is_opener(int32_t kind) {
    switch (stmt_rule(kind)) {
        case KIND_STMT_LAMBDA: case KIND_STMT_IF: case KIND_STMT_ELSE_IF: case KIND_STMT_ELSE: case KIND_STMT_LOOP:
        case KIND_STMT_DO: case KIND_STMT_SWITCH: case KIND_STMT_TRY: case KIND_STMT_HANDLER:
        case KIND_STMT_RANGE_LOOP:
            return true;
        default:
            return false;
    }
}

bool stmt_is_end(int32_t kind) {
    int rule = stmt_rule(kind);
    return rule == KIND_STMT_FUNCTION_END || rule == KIND_STMT_LAMBDA_END || rule == KIND_STMT_BLOCK_END;
}

bool stmt_is_handler(int32_t kind) { return stmt_rule(kind) == KIND_STMT_HANDLER; }

bool stmt_is_else(int32_t kind) {
    int rule = stmt_rule(kind);
    return rule == KIND_STMT_ELSE_IF || rule == KIND_STMT_ELSE;
}

// What an else-if or else may follow.
bool stmt_is_if_or_else_if(int32_t kind) {
    int rule = stmt_rule(kind);
    return rule == KIND_STMT_IF || rule == KIND_STMT_ELSE_IF;
}

// What a handler may follow: a try, another handler, or the function itself
// (a handler of a function try block).
bool stmt_may_precede_handler(int32_t kind) {
    int rule = stmt_rule(kind);
    return rule == KIND_STMT_TRY || rule == KIND_STMT_HANDLER || rule == KIND_STMT_FUNCTION;
}

// Blocks whose end an unlabelled break leaves by: loops, do and switch.
bool stmt_is_breakable(int32_t kind) {
    int rule = stmt_rule(kind);
    return rule == KIND_STMT_LOOP || rule == KIND_STMT_RANGE_LOOP || rule == KIND_STMT_DO || rule == KIND_STMT_SWITCH;
}

// Kinds whose marks the iterator hands out.
bool stmt_is_marked_kind(int32_t kind) { return kind_takes_mark(kind); }

// --- Tree building ---

std::string_view stmt_text(const stmt_analysis& an, const stmt_node& node) {
    return std::string_view(an.texts).substr(node.text_offset, node.text_length);
}

void stmt_free_tree(stmt_analysis& an) {
    an.nodes.clear();
    an.texts.clear();
    an.block_depth = 0;
    an.current = NONE;
    an.first_child_due = false;
    an.lookups_built = false;
    an.executed_goto_texts.clear();
    an.first_label.clear();
}

bool stmt_has_tree(const stmt_analysis& an) { return !an.nodes.empty(); }

// Only gotos, breaks and labels are ever looked at by their text.
bool stmt_keeps_text(int32_t kind) { return kind == PROBE_GOTO || kind == PROBE_BREAK || kind == PROBE_LABEL; }

// The node is built in place in the vector: filling a copy on the stack and
// copying it in costs a stall on every record.
int32_t stmt_make_node(stmt_analysis& an, int32_t kind, uint32_t count1, uint32_t count2, const char* text) {
    std::string_view view = text && stmt_keeps_text(kind) ? std::string_view(text) : std::string_view();
    size_t text_offset = an.texts.size();
    try {
        an.texts.append(view);
        an.nodes.emplace_back();
    } catch (const std::length_error&) {
        util_out_of_memory();
    }
    stmt_node& node = an.nodes.back();
    node.kind = kind;
    node.count1 = count1;
    node.count2 = count2;
    node.text_offset = text_offset;
    node.text_length = view.size();
    node.prev = node.next = node.child = node.parent = node.end = NONE;
    node.if_chain_last = node.handler_chain_last = NONE;
    return static_cast<int32_t>(an.nodes.size() - 1);
}

void stmt_start_function(stmt_analysis& an, uint32_t sc_count, uint32_t count1, uint32_t count2, const char* text) {
    stmt_free_tree(an);
    an.cursor = NONE;
    an.on = true;
    int32_t root = stmt_make_node(an, PROBE_FUNCTION, count1, count2, text);
    an.block_stack[0] = root;
    an.block_depth = 1;
    an.current = root;
    an.first_child_due = true;
    an.last_sc_count = sc_count;
}

// Links a new node after the current node: as its first child just after an
// opener, else as its next sibling; the parent is the innermost open block.
void stmt_link(stmt_analysis& an, int32_t index) {
    stmt_node& node = an.nodes[index];
    stmt_node& current = an.nodes[an.current];
    if (an.first_child_due) {
        current.child = index;
        an.first_child_due = false;
    } else {
        current.next = index;
        node.prev = an.current;
    }
    node.parent = an.block_depth ? an.block_stack[an.block_depth - 1] : NONE;
    if (node.parent != NONE) {
        stmt_node& parent = an.nodes[node.parent];
        if (node.kind == PROBE_BLOCK_END && parent.end == NONE) parent.end = index;
        if (node.kind == PROBE_DEFAULT) parent.has_default = 1;
    }
}

void stmt_open_block(stmt_analysis& an, int32_t index) {
    an.first_child_due = true;
    if (an.block_depth == STMT_BLOCK_STACK_SIZE) {
        an.on = false;
        return;
    }
    an.block_stack[an.block_depth++] = index;
    an.current = index;
    const stmt_node& node = an.nodes[index];
    int32_t prev_kind = node.prev == NONE ? NONE : an.nodes[node.prev].kind;
    if (stmt_is_else(node.kind) && (prev_kind == NONE || !stmt_is_if_or_else_if(prev_kind)))
        an.on = false;
    if (stmt_is_handler(node.kind) && (prev_kind == NONE || !stmt_may_precede_handler(prev_kind)))
        an.on = false;
}

void stmt_close_block(stmt_analysis& an, int32_t index, uint32_t sc_count) {
    const stmt_node& node = an.nodes[index];
    int rule = stmt_rule(node.kind);
    bool function_end = rule == KIND_STMT_FUNCTION_END;
    if (function_end && sc_count == 0) an.on = false;
    if (an.block_depth == 0) {
        an.on = false;
    } else {
        an.current = an.block_stack[--an.block_depth];
    }
    int parent_rule = node.parent == NONE ? KIND_STMT_IGNORED : stmt_rule(an.nodes[node.parent].kind);
    bool fits;
    if (function_end)
        fits = parent_rule == KIND_STMT_FUNCTION;
    else if (rule == KIND_STMT_BLOCK_END)
        fits = node.parent != NONE && stmt_is_opener(an.nodes[node.parent].kind) && parent_rule != KIND_STMT_LAMBDA;
    else
        fits = parent_rule == KIND_STMT_LAMBDA;
    if (!fits) an.on = false;
}

// --- The walk ---

bool stmt_note_executed(const stmt_node& node) { return kind_executed_by_counters(node.kind, node.count1, node.count2); }

bool stmt_note_executed_at(const stmt_analysis& an, int32_t index) {
    return index != NONE && stmt_note_executed(an.nodes[index]);
}

// The last elements of the if chain and of the handler chain from every node.
// A node's next sibling always comes later, so one backward pass suffices.
void stmt_compute_chains(stmt_analysis& an) {
    for (size_t i = an.nodes.size(); i-- > 0;) {
        stmt_node& node = an.nodes[i];
        int32_t self = static_cast<int32_t>(i);
        node.if_chain_last = self;
        node.handler_chain_last = self;
        if (node.next == NONE) continue;
        const stmt_node& next = an.nodes[node.next];
        if (stmt_is_else(next.kind)) node.if_chain_last = next.if_chain_last;
        if (stmt_is_handler(next.kind)) node.handler_chain_last = next.handler_chain_last;
    }
}

// The searches start at the root, which reaches every node of the tree in
// record order; the first label of a text and the texts of the gotos that
// ran are collected once and then looked up.
void stmt_build_lookups(stmt_analysis& an) {
    if (an.lookups_built) return;
    for (size_t i = 0; i < an.nodes.size(); i++) {
        const stmt_node& node = an.nodes[i];
        if (node.kind == PROBE_GOTO && node.count1 > 0) an.executed_goto_texts.insert(stmt_text(an, node));
        if (node.kind == PROBE_LABEL) an.first_label.emplace(stmt_text(an, node), static_cast<int32_t>(i));
    }
    an.lookups_built = true;
}

int stmt_find_executed_goto(stmt_analysis& an, std::string_view label) {
    stmt_build_lookups(an);
    return an.executed_goto_texts.count(label) ? 1 : 0;
}

int32_t stmt_find_label(stmt_analysis& an, std::string_view label) {
    stmt_build_lookups(an);
    auto found = an.first_label.find(label);
    return found == an.first_label.end() ? NONE : found->second;
}

void stmt_mark(stmt_analysis& an, int32_t index) {
    if (index != NONE) an.nodes[index].exepassed = 1;
}

void stmt_mark_end_of(stmt_analysis& an, int32_t index) {
    if (index != NONE) stmt_mark(an, an.nodes[index].end);
}

void stmt_mark_end_of_if_chain(stmt_analysis& an, int32_t index) {
    if (index != NONE) stmt_mark_end_of(an, an.nodes[index].if_chain_last);
}

void stmt_mark_end_of_handler_chain(stmt_analysis& an, int32_t index) {
    if (index != NONE) stmt_mark_end_of(an, an.nodes[index].handler_chain_last);
}

struct stmt_walk {
    uint32_t reach;
    uint32_t reached;
    uint32_t all;
    bool given_up;
};

// The nearest enclosing loop, do or switch gets its end marked; without one
// the walk gives up.
void stmt_break_unlabelled(stmt_analysis& an, stmt_walk& walk, int32_t index) {
    for (int32_t block = an.nodes[index].parent; block != NONE; block = an.nodes[block].parent) {
        if (stmt_is_breakable(an.nodes[block].kind)) {
            stmt_mark_end_of(an, block);
            return;
        }
    }
    walk.given_up = true;
}

// A labelled break leaves the statement that follows its label.
void stmt_break_labelled(stmt_analysis& an, std::string_view label) {
    int32_t found = stmt_find_label(an, label);
    if (found == NONE) return;
    int32_t target = an.nodes[found].next;
    if (target == NONE) return;
    int32_t kind = an.nodes[target].kind;
    if (stmt_rule(kind) == KIND_STMT_IF)
        stmt_mark_end_of_if_chain(an, target);
    else if (stmt_is_breakable(kind))
        stmt_mark_end_of(an, target);
}

// Marks for the block end `index` by the kind of the block it closes.
void stmt_block_end_rule(stmt_analysis& an, stmt_walk& walk, int32_t index, uint32_t reach) {
    stmt_node& node = an.nodes[index];
    int32_t opener = node.parent;
    stmt_node& block = an.nodes[opener];
    switch (stmt_rule(block.kind)) {
        case KIND_STMT_IF:
        case KIND_STMT_ELSE_IF:
        case KIND_STMT_ELSE:
            if (reach) stmt_mark_end_of_if_chain(an, opener);
            break;
        case KIND_STMT_SWITCH:
            if (reach)
                stmt_mark(an, index);
            else if (!node.exepassed && block.count1 == 1 && !block.has_default &&
                     stmt_note_executed_at(an, block.next))
                stmt_mark(an, index);
            break;
        case KIND_STMT_TRY: {
            int32_t handler = block.next;
            if (handler == NONE || !stmt_is_handler(an.nodes[handler].kind)) {
                walk.given_up = true;
                return;
            }
            if (an.nodes[handler].count1 > 0) stmt_mark(an, index);
            int32_t last = an.nodes[handler].handler_chain_last;
            if (stmt_note_executed_at(an, an.nodes[last].next)) stmt_mark_end_of(an, last);
            break;
        }
        case KIND_STMT_HANDLER:
            if (block.next != NONE && stmt_is_handler(an.nodes[block.next].kind) && an.nodes[block.next].count1 > 0)
                stmt_mark(an, index);
            if (reach) stmt_mark_end_of_handler_chain(an, opener);
            break;
        default:
            break;
    }
}

// The counts stop at the largest value instead of wrapping; since every step
// adds at least as much to all as to reached, reached stays <= all.
void stmt_count_reached(stmt_walk& walk, uint32_t statements, uint32_t reached) {
    walk.all = count_add(walk.all, statements);
    walk.reached = count_add(walk.reached, reached);
}

void stmt_count(stmt_walk& walk, const stmt_node& node, bool reached) {
    stmt_count_reached(walk, node.statements, reached ? node.statements : 0);
}

void stmt_count_decision(stmt_walk& walk, bool reached) { stmt_count_reached(walk, 1, reached ? 1 : 0); }

// Visits one node and gives the node the walk goes on with.
int32_t stmt_visit(stmt_analysis& an, stmt_walk& walk, int32_t index) {
    stmt_node& node = an.nodes[index];
    const uint32_t r = walk.reach;
    const bool executed = r || stmt_note_executed(node);
    const bool any_count = node.count1 > 0 || node.count2 > 0;
    switch (stmt_rule(node.kind)) {
        case KIND_STMT_FUNCTION:
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_LAMBDA:
            stmt_count(walk, node, r);
            node.saved_reach = static_cast<int32_t>(r);
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_HANDLER:
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_IF:
        case KIND_STMT_LOOP:
        case KIND_STMT_ELSE_IF:
            stmt_count(walk, node, stmt_is_else(node.kind) ? r : executed);
            stmt_count_decision(walk, any_count);
            if (node.count2 > 0) stmt_mark_end_of(an, index);
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_ELSE:
            walk.reach = node.prev != NONE && an.nodes[node.prev].count2 > 0;
            stmt_count(walk, node, walk.reach);
            return node.child;
        case KIND_STMT_DO:
            stmt_count(walk, node, r);
            return node.child;
        case KIND_STMT_SWITCH:
            stmt_count(walk, node, r);
            stmt_count_decision(walk, r);
            node.count1 = r;
            walk.reach = 0;
            return node.child;
        case KIND_STMT_TRY:
            stmt_count(walk, node, executed);
            stmt_count_decision(walk, node.count1 > 0);
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_RANGE_LOOP:
            stmt_count(walk, node, executed);
            stmt_count_decision(walk, r);
            if (executed) stmt_mark_end_of(an, index);
            walk.reach = node.count1 > 0;
            return node.child;
        case KIND_STMT_DO_WHILE:
            stmt_count(walk, node, executed);
            if (node.count2 > 0) stmt_mark(an, node.next);
            walk.reach = executed;
            return node.next;
        case KIND_STMT_TERNARY:
            stmt_count(walk, node, r);
            return node.next;
        case KIND_STMT_AND_OR:
            stmt_count(walk, node, executed);
            walk.reach = any_count;
            return node.next;
        case KIND_STMT_USER_COUNTER:
            stmt_count(walk, node, executed);
            walk.reach = node.count1 > 0;
            return node.next;
        case KIND_STMT_JUMP:
            // The jump itself did not run: reached by flow with a zero
            // counter, it adds one statement less to reached; a jump that
            // stands for no statement takes nothing away.
            if (executed && node.count1 == 0 && node.statements > 0)
                stmt_count_reached(walk, node.statements, node.statements - 1);
            else
                stmt_count(walk, node, executed);
            walk.reach = 0;
            return node.next;
        case KIND_STMT_BREAK:
            stmt_count(walk, node, executed);
            if (node.count1 > 0) {
                if (node.text_length == 0)
                    stmt_break_unlabelled(an, walk, index);
                else
                    stmt_break_labelled(an, stmt_text(an, node));
            }
            walk.reach = 0;
            return node.next;
        case KIND_STMT_CASE:
            stmt_count(walk, node, r);
            if (node.count1 == 0 && r) stmt_mark(an, index);
            if (node.count1 > 0) walk.reach = 1;
            return node.next;
        case KIND_STMT_LABEL:
            stmt_count(walk, node, r);
            if (stmt_find_executed_goto(an, stmt_text(an, node))) {
                stmt_mark(an, index);
                walk.reach = 1;
            }
            return node.next;
        case KIND_STMT_FUNCTION_END: {
            stmt_count(walk, node, executed);
            int32_t after = an.nodes[ROOT].next;
            if (after != NONE) node.exepassed = an.nodes[after].count1 > 0;
            walk.reach = 0;
            return after;
        }
        case KIND_STMT_LAMBDA_END: {
            stmt_count(walk, node, executed);
            const stmt_node& lambda = an.nodes[node.parent];
            node.exepassed = lambda.saved_reach;
            walk.reach = static_cast<uint32_t>(lambda.saved_reach);
            return lambda.next;
        }
        case KIND_STMT_BLOCK_END:
            stmt_count(walk, node, r);
            stmt_block_end_rule(an, walk, index, r);
            walk.reach = static_cast<uint32_t>(node.exepassed);
            return an.nodes[node.parent].next;
        default:
            // Every kind that enters the tree is handled above.
            return NONE;
    }
}

}  // namespace

void stmt_add_probe(stmt_analysis& an, int32_t kind, uint32_t sc_count, uint32_t count1, uint32_t count2,
                    const char* text) {
    if (!stmt_enters_tree(kind)) return;
    if (stmt_rule(kind) == KIND_STMT_FUNCTION) {
        stmt_start_function(an, sc_count, count1, count2, text);
        return;
    }
    if (!an.on) return;
    if (!stmt_has_tree(an)) {
        an.on = false;
        return;
    }
    int32_t index = stmt_make_node(an, kind, count1, count2, text);
    an.nodes[index].statements = sc_count - an.last_sc_count;
    an.last_sc_count = sc_count;
    stmt_link(an, index);
    if (stmt_is_opener(kind))
        stmt_open_block(an, index);
    else if (stmt_is_end(kind))
        stmt_close_block(an, index, sc_count);
    else
        an.current = index;
}

void stmt_compute_coverage(stmt_analysis& an, uint32_t* reached, uint32_t* all) {
    *reached = 0;
    *all = 0;
    if (!stmt_has_tree(an)) return;
    an.cursor = ROOT;
    if (!an.on) return;
    stmt_compute_chains(an);
    stmt_walk walk{0, 0, 0, false};
    // Each step goes to a node added later, so the walk ends.
    for (int32_t index = ROOT; index != NONE && !walk.given_up;) index = stmt_visit(an, walk, index);
    if (walk.given_up) return;
    *reached = walk.reached;
    *all = walk.all;
}

namespace {

// The mark of the next marked node after the cursor, which moves to it;
// false when there is none.
bool stmt_next_mark(stmt_analysis& an, int32_t* mark) {
    if (!stmt_has_tree(an) || an.cursor == NONE || !an.on) return false;
    for (;;) {
        const stmt_node& at = an.nodes[an.cursor];
        int32_t successor = at.child;
        if (successor == NONE) successor = at.next;
        if (successor == NONE && at.parent != NONE) successor = an.nodes[at.parent].next;
        if (successor == NONE) return false;
        an.cursor = successor;
        const stmt_node& node = an.nodes[successor];
        if (stmt_is_marked_kind(node.kind)) {
            *mark = node.exepassed;
            return true;
        }
    }
}

}  // namespace

int stmt_get_next_exepassed(stmt_analysis& an) {
    if (an.replaying) {
        if (an.replay_at == an.replay_end) return 0;
        return an.kept_file->statement_results.marks[an.replay_at++] ? 1 : 0;
    }
    int32_t mark = 0;
    return stmt_next_mark(an, &mark) ? mark : 0;
}

// --- Results kept for the reports that follow ---
//
// A file's kept results (source_file::statement_results) are a record for
// each function, in walk order, and the marks of all of them back to back.
// A walk counts the functions it meets in its file (functions_met), which
// is the index of the current function's record, and adds up the marks of
// the records it passes (marks_met), which is where the current function's
// marks begin. Records are read and marks replayed by their index, never
// through a pointer into the vectors, which grow while a report keeps.
//
// A file belongs to one range of a report, so one walk at a time reads or
// adds to its results, and reports follow one another. A walk that keeps
// adds a record for each function past the records there are; only a
// function ending in a damaged line is not kept, and the report that meets
// it ends there. A walk that goes through the whole file and meets as many
// functions as there are records leaves the results complete: shrunk to
// their size, and met in full by every later walk.

namespace {

constexpr const char* MODULE = "poststmt";

void follow_file(stmt_analysis& an, source_file* file) {
    if (an.kept_file == file) return;
    an.kept_file = file;
    an.functions_met = 0;
    an.marks_met = 0;
    an.replaying = false;
}

// Hands back the marks of the current function's record from now on, and
// moves the walk past the record.
void replay_kept(stmt_analysis& an, const kept_statement_result& result) {
    an.replay_at = an.marks_met;
    an.replay_end = an.marks_met + result.mark_count;
    an.replaying = true;
    an.marks_met = an.replay_end;
    ++an.functions_met;
}

// The result kept for the current function, whose record stands at `line`.
void take_kept(stmt_analysis& an, uint32_t line, uint32_t* function_sc_count, uint32_t* reached, uint32_t* all) {
    const kept_statement_result& result = an.kept_file->statement_results.functions[an.functions_met];
    // The record of another function: the model changed since it was kept.
    if (result.line != line) err_internal(MODULE, __LINE__);
    *reached = result.reached;
    *all = result.all;
    *function_sc_count = result.function_sc_count;
    replay_kept(an, result);
}

// Keeps the result just analysed as the record of the current function,
// its marks read from the tree, then replays the marks from there.
void keep_result(stmt_analysis& an, uint32_t line, uint32_t function_sc_count, uint32_t reached, uint32_t all) {
    kept_statement_results& kept = an.kept_file->statement_results;
    // The records are those of the functions before it: a walk that keeps
    // goes on past no function without keeping its result.
    if (kept.functions.size() != an.functions_met) err_internal(MODULE, __LINE__);
    uint32_t count = 0;
    for (int32_t mark = 0; stmt_next_mark(an, &mark); ++count) kept.marks.push_back(mark != 0);
    kept.functions.push_back({line, reached, all, function_sc_count, count});
    replay_kept(an, kept.functions.back());
}

}  // namespace

void stmt_start_walk(stmt_analysis& an) { follow_file(an, nullptr); }

void stmt_end_file(stmt_analysis& an) {
    source_file* file = an.kept_file;
    const size_t met = an.functions_met;
    follow_file(an, nullptr);
    if (!file) return;
    kept_statement_results& kept = file->statement_results;
    if (kept.complete) {
        // Fewer functions than the complete results: the model changed.
        if (met != kept.functions.size()) err_internal(MODULE, __LINE__);
        return;
    }
    if (kept.functions.empty()) return;
    // Fewer functions than a walk before this one kept: the model changed.
    if (met < kept.functions.size()) err_internal(MODULE, __LINE__);
    // A walk that analysed functions past the results without keeping them
    // leaves the results as they are.
    if (met > kept.functions.size()) return;
    kept.complete = true;
    kept.functions.shrink_to_fit();
    kept.marks.shrink_to_fit();
}

void stmt_analyse_function(stmt_analysis& an, sym_walk& walk, const probe_record* function_record,
                           stmt_keeping keeping, uint32_t* function_sc_count, uint32_t* reached, uint32_t* all) {
    an.replaying = false;
    source_file* file = walk.file;
    const uint32_t line = function_record->line;
    if (file) {
        follow_file(an, file);
        const kept_statement_results& kept = file->statement_results;
        if (an.functions_met < kept.functions.size()) {
            take_kept(an, line, function_sc_count, reached, all);
            return;
        }
        // A function past those of complete results: the model changed.
        if (kept.complete) err_internal(MODULE, __LINE__);
    }
    sym_save_position(walk);
    stmt_add_probe(an, function_record->kind, function_record->sc_count, function_record->count1,
                   function_record->count2, function_record->descr.c_str());
    *function_sc_count = function_record->sc_count;
    probe_record& record = an.record;
    int result;
    while ((result = sym_reread_probe(walk, &record)) == READ_PROBE) {
        stmt_add_probe(an, record.kind, record.sc_count, record.count1, record.count2, record.descr.c_str());
        *function_sc_count = record.sc_count;
    }
    stmt_compute_coverage(an, reached, all);
    sym_restore_position(walk);
    if (!file) return;
    // A function whose records end in a damaged line is not kept: the
    // report that meets it ends there.
    if (keeping == STMT_KEEP_NEW && result == READ_FUNCTION) {
        keep_result(an, line, *function_sc_count, *reached, *all);
        return;
    }
    ++an.functions_met;
}
