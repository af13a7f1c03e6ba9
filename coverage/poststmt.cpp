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

#include <cstring>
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
        if (an.replay_at == an.replay_count) return 0;
        const uint32_t at = an.replay_at++;
        return (an.replay_marks[at / 8] >> (at % 8)) & 1;
    }
    int32_t mark = 0;
    return stmt_next_mark(an, &mark) ? mark : 0;
}

// --- Results kept for the reports that follow ---
//
// A file's kept results (source_file::statements) are the number of the
// report that keeps them (4 bytes), then for each function it analysed, in
// walk order: the line node after its function record (the key: its
// address less the key before it, the one before the first being null;
// zigzag-coded), the reached and all statements, its sc_count and the
// number of its marks (each a variable-length number, 7 bits a byte), then
// the marks, a bit each (every mark is 0 or 1), 8 to a byte. Only the report that began them
// adds to them, and only at their end; a file belongs to one range of a
// report, so one walk at a time reads or adds to it, and reports follow one
// another.

namespace {

uint32_t keeping_report = 0;  // see stmt_keep_results

void put_number(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

uint64_t take_long_number(const unsigned char*& at) {
    uint64_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const unsigned char byte = *at++;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80)) return value;
    }
}

uint32_t take_number(const unsigned char*& at) { return static_cast<uint32_t>(take_long_number(at)); }

// A key as the difference from the key before it, the sign in the lowest bit.
uint64_t key_step(const line_node* before, const line_node* key) {
    const uint64_t step = reinterpret_cast<uintptr_t>(key) - reinterpret_cast<uintptr_t>(before);
    return (step << 1) ^ (0 - (step >> 63));
}

const line_node* key_after(const line_node* before, uint64_t coded) {
    const uint64_t step = (coded >> 1) ^ (0 - (coded & 1));
    return reinterpret_cast<const line_node*>(reinterpret_cast<uintptr_t>(before) + step);
}

constexpr size_t KEPT_HEADER = sizeof(uint32_t);

uint32_t kept_report(const std::string& kept) {
    uint32_t report;
    std::memcpy(&report, kept.data(), sizeof report);
    return report;
}

// Replays the marks kept at `at` (their number, then their bits) and gives
// where they end.
const unsigned char* replay_kept_marks(stmt_analysis& an, const unsigned char* at) {
    an.replay_count = take_number(at);
    an.replay_marks = at;
    an.replay_at = 0;
    an.replaying = true;
    return at + (an.replay_count + 7) / 8;
}

// The walk's place in the kept results of `file`, from their start when the
// walk has come to another file. Results this report added to are done with
// when the walk leaves their file: their room is cut to their size.
void follow_file(stmt_analysis& an, source_file* file) {
    if (an.kept_file == file) return;
    if (an.kept_file && keeping_report != 0) {
        std::string& left = an.kept_file->statements;
        if (!left.empty() && kept_report(left) == keeping_report) left.shrink_to_fit();
    }
    an.kept_file = file;
    an.kept_at = KEPT_HEADER;
    an.kept_key = nullptr;
    // Marks replayed from the results left (whose room was just cut) are
    // given no more.
    an.replaying = false;
    an.replay_count = 0;
}

// The result kept for the function whose records begin at `key`, when the
// walk's place in its file's results holds it: the walk moves past it and
// replays its marks.
bool take_kept(stmt_analysis& an, const source_file* file, const line_node* key, uint32_t* function_sc_count,
               uint32_t* reached, uint32_t* all) {
    const std::string& kept = file->statements;
    if (an.kept_at >= kept.size()) return false;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(kept.data()) + an.kept_at;
    if (key_after(an.kept_key, take_long_number(at)) != key) return false;
    an.kept_key = key;
    *reached = take_number(at);
    *all = take_number(at);
    *function_sc_count = take_number(at);
    at = replay_kept_marks(an, at);
    an.kept_at = static_cast<size_t>(at - reinterpret_cast<const unsigned char*>(kept.data()));
    return true;
}

// Keeps the result just analysed at the end of its file's results, when the
// report keeps results and began them (or they are not begun), then replays
// its marks from there: the tree's marks were read to keep them.
void keep_result(stmt_analysis& an, source_file* file, const line_node* key, uint32_t function_sc_count,
                 uint32_t reached, uint32_t all) {
    std::string& kept = file->statements;
    if (kept.empty()) {
        kept.resize(KEPT_HEADER);
        std::memcpy(kept.data(), &keeping_report, KEPT_HEADER);
        an.kept_at = KEPT_HEADER;
    }
    if (kept_report(kept) != keeping_report || an.kept_at != kept.size()) return;
    put_number(kept, key_step(an.kept_key, key));
    an.kept_key = key;
    put_number(kept, reached);
    put_number(kept, all);
    put_number(kept, function_sc_count);
    // The marks are read twice from the tree: for their number, then kept.
    const int32_t first = an.cursor;
    uint32_t count = 0;
    for (int32_t mark = 0; stmt_next_mark(an, &mark);) ++count;
    const size_t count_at = kept.size();
    put_number(kept, count);
    an.cursor = first;
    unsigned char bits = 0;
    uint32_t done = 0;
    for (int32_t mark = 0; stmt_next_mark(an, &mark); ++done) {
        if (mark) bits |= static_cast<unsigned char>(1u << (done % 8));
        if (done % 8 == 7) {
            kept.push_back(static_cast<char>(bits));
            bits = 0;
        }
    }
    if (done % 8) kept.push_back(static_cast<char>(bits));
    replay_kept_marks(an, reinterpret_cast<const unsigned char*>(kept.data()) + count_at);
    an.kept_at = kept.size();
}

}  // namespace

void stmt_keep_results(unsigned report) { keeping_report = report; }

void stmt_start_walk(stmt_analysis& an) { follow_file(an, nullptr); }

// The analysis of a function depends on its records alone: the function
// record and the records read after it, which no report changes. So a
// result kept by an earlier report of the run is the result.
void stmt_analyse_function(stmt_analysis& an, sym_walk& walk, const probe_record* function_record,
                           uint32_t* function_sc_count, uint32_t* reached, uint32_t* all) {
    an.replaying = false;
    source_file* file = walk.file;
    const line_node* key = walk.next;
    if (file) {
        follow_file(an, file);
        if (take_kept(an, file, key, function_sc_count, reached, all)) return;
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
    // A function whose records end in a damaged line is not kept: the
    // report that meets it ends there.
    if (file && keeping_report != 0 && result == READ_FUNCTION)
        keep_result(an, file, key, *function_sc_count, *reached, *all);
}
