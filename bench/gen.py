#!/usr/bin/env python3
"""Generator of large, valid ruxpost inputs.

Writes a symbol file big.sym and the matching data file big.dat into --out:
--files source-file descriptions of --funcs-per-file functions each, with
decisions (about --decisions-per-func on average, exponentially spread),
switches, loops, jumps and labels, compound conditions, the condition rows
and sum lines of multicondition instrumentation, header sections that many
files share at their start (so that header extraction has work), uncalled
functions and zero counters, and with --timing the timer arrays of
inclusive timing. The same options and --seed give the same bytes, whatever
--jobs is: every file is made from a random generator of its own, and every
shared header from one of its own.

    bench/gen.py --files 10000 --out bench/out/mixed-10000
    bench/gen.py --files 2 --funcs-per-file 1630 --decisions-per-func 4.5 --mode decision --out DIR

The sizes of the arrays in each counts line and data record are those that
the probe lines use, so every counter index is in range and every record
matches its description by name, time and sizes: ruxpost reads the two
files without a notice.
"""
import argparse
import array
import json
import os
import random
import sys
import time

# Instrumentation flags of the instrumentation line.
FLAG_FUNCTION = 1
FLAG_DECISION = 2
FLAG_MULTICONDITION = 4
FLAG_INCLUSIVE_TIMING = 8
MODE_FLAGS = {
    "function": FLAG_FUNCTION,
    "decision": FLAG_FUNCTION | FLAG_DECISION,
    "multicondition": FLAG_FUNCTION | FLAG_DECISION | FLAG_MULTICONDITION,
}
# Share of each mode among the files of a mixed input.
MIXED_MODES = (("function", 0.2), ("decision", 0.5), ("multicondition", 0.3))

# The instrumentation times lie in the month after this moment; both stamps
# are its date text.
BASE_TIME = 1764547200  # 2025-12-01 00:00:00 UTC
TIME_SPREAD = 30 * 86400

# Data files hold 32-bit words in the byte order of the machine that wrote
# them; ruxpost reads little-endian ones.
WORD = "I" if array.array("I").itemsize == 4 else "L"
RECORD_MARKER = 0x12345678
FORMAT_CHECK = (0x12345678, 0x9ABCDEF0)

DIRECTORIES = ("core", "net", "io", "util", "parse", "store", "crypto", "ui", "fs", "mem", "sched",
               "proto", "codec", "cache", "conf", "log", "drv", "test", "web", "text", "math", "dev")
STEMS = ("buffer", "channel", "client", "cursor", "digest", "engine", "event", "frame", "index",
         "journal", "lexer", "mapper", "module", "option", "packet", "page", "queue", "reader",
         "record", "router", "scanner", "session", "signal", "socket", "stack", "stream", "symbol",
         "table", "task", "timer", "token", "tree", "vector", "walker", "writer", "zone")
VERBS = ("open", "close", "read", "write", "parse", "emit", "find", "insert", "remove", "update",
         "reset", "flush", "grow", "shrink", "check", "merge", "split", "scan", "load", "store",
         "encode", "decode", "lookup", "visit", "copy", "move", "init", "free", "sort", "hash")
NOUNS = ("entry", "node", "block", "item", "slot", "range", "header", "chunk", "field", "state",
         "limit", "offset", "window", "label", "child", "peer", "segment", "bucket", "key", "name")
HEADER_STEMS = ("list", "array", "atomic", "bitset", "bytes", "compat", "config", "debug", "endian",
                "error", "hashmap", "heap", "intmath", "iobuf", "lock", "macros", "memory", "once",
                "pool", "refcnt", "ring", "strbuf", "strings", "sysdep", "trace", "types", "unicode",
                "utf8", "varint", "vecops")
# Header stems of each mode: a header's description holds the probes of its
# including file's instrumentation, so each mode has headers of its own.
HEADER_SUFFIX = {"function": "_fn", "decision": "", "multicondition": "_mc"}
PARAMETERS = ("(void)", "(int n)", "(const char *s)", "(struct ctx *ctx)", "(void *p, size_t len)",
              "(const uint8_t *buf, size_t n)", "(int fd, int flags)", "(struct node *node, int depth)",
              "(char *dst, const char *src, size_t cap)", "(unsigned mask)", "(double x, double y)",
              "(struct list *l, void (*fn)(void *))", "(long offset, int whence)")
CONDITIONS = ("p != NULL", "n > 0", "len < cap", "(flags & F_SYNC) != 0", "isspace(ch)", "err == 0",
              "i < count", "rc < 0", "buf[pos] == '\\n'", "!done", "node->next != NULL",
              "size >= limit", "state == ST_OPEN", "fd >= 0", "key == NULL", "depth < MAX_NEST",
              "(mode & O_APPEND) != 0", "tail - head > 1", "strcmp(a, b) == 0", "ctx->closed",
              "left <= right", "c >= '0' && c <= '9'", "q->len == 0", "retries < 5",
              "x * x + y * y < r2", "ptr < end", "ch != EOF", "opts->verbose", "total > max_total",
              "*s == '\"'", "hash % nbuckets == idx", "time_after(now, deadline)", "n & 1",
              "entry->refs > 1", "pos + 4 <= len", "!list_empty(&head)", "level > LOG_INFO")
CASES = ("CMD_READ", "CMD_WRITE", "CMD_SEEK", "CMD_STAT", "TOK_IDENT", "TOK_NUMBER", "TOK_STRING",
         "TOK_EOF", "'a'", "'\\n'", "'\\\\'", "0", "1", "2", "3", "0x7f", "ST_IDLE", "ST_BUSY",
         "ST_DONE", "EINTR", "EAGAIN", "OP_ADD", "OP_SUB", "OP_MUL")
RETURNS = ("0", "-1", "n", "rc", "err", "NULL", "p", "true", "false", "count", "ctx->err", "\"none\"",
           "len - pos", "", "", "")
ASSIGNED = ("ok", "ready", "valid", "more", "hit", "stop")


def shape_rows(shape, size):
    """The evaluations of a condition tree: (values, outcome) pairs, values
    a list of "T", "F" or "_" per condition."""
    def walk(node):
        if isinstance(node, int):
            true = ["_"] * size
            true[node] = "T"
            false = ["_"] * size
            false[node] = "F"
            return [(true, True), (false, False)]
        op, left, right = node
        result = []
        for values, outcome in walk(left):
            if outcome == (op == "&&"):
                for more, final in walk(right):
                    result.append(([a if a != "_" else b for a, b in zip(values, more)], final))
            else:
                result.append((values, outcome))
        return result
    return walk(shape)


def random_shape(rng, first, count):
    """A tree of `count` conditions numbered from `first`, joined by && and ||."""
    if count == 1:
        return first
    left = rng.randint(1, count - 1)
    return (rng.choice(("&&", "||")), random_shape(rng, first, left),
            random_shape(rng, first + left, count - left))


def shape_text(node, texts, parent_op=None):
    if isinstance(node, int):
        text = texts[node]
        # A condition that holds an operator of its own is put in parentheses.
        return "(" + text + ")" if ("&&" in text or "||" in text) else text
    op, left, right = node
    text = shape_text(left, texts, op) + " " + op + " " + shape_text(right, texts, op)
    return "(" + text + ")" if parent_op is not None and parent_op != op else text


class Rows:
    """The rows of one shape of condition tree, with the offsets that the
    sum lines list: the true rows first, then the false ones."""
    __slots__ = ("vectors", "true_list", "false_list", "cond_lists")

    def __init__(self, shape, size):
        rows = shape_rows(shape, size)
        rows = [r for r in rows if r[1]] + [r for r in rows if not r[1]]
        self.vectors = [(75 if outcome else 76, " ".join(values)) for values, outcome in rows]
        self.true_list = ",".join(str(i) for i, r in enumerate(rows) if r[1])
        self.false_list = ",".join(str(i) for i, r in enumerate(rows) if not r[1])
        self.cond_lists = []
        for c in range(size):
            self.cond_lists.append((",".join(str(i) for i, r in enumerate(rows) if r[0][c] == "T"),
                                    ",".join(str(i) for i, r in enumerate(rows) if r[0][c] == "F")))


class Description:
    """The probe lines of one source-file description (or of a shared header
    section) as they are made, with the owner function of every counter, so
    that counter values can be drawn once the structure is known."""

    def __init__(self, rng, options, mode, cpp):
        self.rng = rng
        self.options = options
        self.decision = mode != "function"
        self.multi = mode == "multicondition"
        self.cpp = cpp
        self.lines = []
        self.line = 1
        self.sc = 0
        self.functions = 0           # F: one counter per function
        self.j_owner = []            # function of each jump counter
        self.d_owner = []            # function of each decision
        self.c_owner = []            # function of each condition row
        self.function = 0            # the function being made
        self.stats = {"decisions": 0, "conditions": 0, "rows": 0}

    # --- Plain text and numbers ---

    def skip(self, statements_max=3, lines_max=4):
        """Source lines and statements without a probe of their own."""
        rng = self.rng
        self.sc += int(rng.random() * (statements_max + 1))
        self.line += 1 + int(rng.random() * lines_max * self.options.line_scale)

    def jump_counter(self):
        self.j_owner.append(self.function)
        return len(self.j_owner) - 1

    def condition(self):
        """The text of one decision's condition: a single condition, or
        with --compound-share a compound one (which multicondition
        instrumentation then describes row by row)."""
        rng = self.rng
        if rng.random() >= self.options.compound_share:
            self.stats["conditions"] += 1
            return rng.choice(CONDITIONS), None
        r = rng.random()
        size = 2 if r < 0.55 else 3 if r < 0.85 else 4 if r < 0.97 else 5
        shape = random_shape(rng, 0, size)
        texts = [rng.choice(CONDITIONS) for _ in range(size)]
        self.stats["conditions"] += size
        return shape_text(shape, texts), (shape, size, texts)

    def rows_of(self, shape, size):
        key = repr(shape)
        rows = ROWS_CACHE.get(key)
        if rows is None:
            rows = ROWS_CACHE[key] = Rows(shape, size)
        return rows

    def decision_line(self, kind, nesting, text=None):
        """A decision of `kind` (20 to 25, 30 to 35), or with multicondition
        instrumentation and a compound condition its multicondition form
        (kind + 50) with its rows and sums; kind 85 is an and-or expression
        (multicondition only)."""
        self.stats["decisions"] += 1
        if text is None:
            text, compound = self.condition()
        else:
            compound = None
        line, sc = self.line, self.sc
        if self.multi and compound is not None and (kind in (20, 21, 22, 23, 24) or kind == 85):
            shape, size, texts = compound
            rows = self.rows_of(shape, size)
            base = len(self.c_owner)
            self.c_owner.extend([self.function] * len(rows.vectors))
            self.stats["rows"] += len(rows.vectors)
            head = f"{line} {sc} {base} {nesting}"
            out = self.lines
            out.append(f"78 {head} {rows.true_list}")
            out.append(f"79 {head} {rows.false_list}")
            if kind == 85:
                out.append(f"85 {head} {self.rng.choice(ASSIGNED)} = {text}")
            else:
                out.append(f"{kind + 50} {head} {text}")
            for offset, (row_kind, vector) in enumerate(rows.vectors):
                out.append(f"{row_kind} {line} {sc} {base + offset} {nesting} {vector}")
            for c in range(size):
                true_list, false_list = rows.cond_lists[c]
                out.append(f"80 {head} {true_list}")
                out.append(f"81 {head} {false_list}")
                out.append(f"77 {head} {texts[c]}")
            return
        if kind == 85:
            kind = 25
        self.d_owner.append(self.function)
        self.lines.append(f"{kind} {line} {sc} {len(self.d_owner) - 1} {nesting} {text}")

    # --- Statements ---

    def statement_probe(self):
        """Advances to the next statement that carries a probe."""
        self.skip()
        self.sc += 1

    def jump(self, kind, nesting, text=""):
        self.statement_probe()
        index = self.jump_counter()
        self.lines.append(f"{kind} {self.line} {self.sc} {index} {nesting} {text}".rstrip())

    def block_end(self, nesting):
        self.line += 1
        self.lines.append(f"3 {self.line} {self.sc} 0 {nesting}")

    def share(self, budget):
        """How many of `budget` decisions go into a nested block."""
        if budget <= 0:
            return 0
        return int(self.rng.random() * self.rng.random() * (budget + 1))

    def body(self, nesting, budget, loop, ctx):
        """The statements of a block at `nesting` holding `budget`
        decisions; `loop` is True inside a loop (break and continue may
        leave the block), "switch" inside a switch's case (break only).
        Returns True when the block ends in a jump."""
        rng = self.rng
        while budget > 0:
            self.skip()
            if ctx["switches"] > 0 and nesting <= 2 and rng.random() < 0.3:
                ctx["switches"] -= 1
                budget = self.switch(nesting, budget, loop, ctx)
                continue
            budget -= 1
            inner = self.share(budget) if nesting < 7 else 0
            budget -= inner
            r = rng.random()
            if r < 0.52:
                budget = self.if_chain(nesting, inner, budget, loop, ctx)
            elif r < 0.60:
                self.loop(22, nesting, inner, ctx)
            elif r < 0.70:
                self.loop(23, nesting, inner, ctx)
            elif r < 0.76:
                self.do_while(nesting, inner, ctx)
            elif r < 0.84:
                self.statement_probe()
                self.decision_line(85 if self.multi and rng.random() < 0.3 else 25, nesting)
                budget += inner
            elif r < 0.89:
                self.const_if(nesting, inner, loop, ctx)
            elif not self.cpp:
                self.if_chain(nesting, inner, 0, loop, ctx)
            else:
                # No decision of their own: the one taken goes back.
                budget += 1
                if r < 0.93:
                    self.try_catch(nesting, inner, loop, ctx)
                elif r < 0.97:
                    self.range_for(nesting, inner, ctx)
                else:
                    self.lambda_(nesting, inner, ctx)
        while nesting == 1 and ctx["switches"] > 0:
            ctx["switches"] -= 1
            self.skip()
            self.switch(nesting, 0, loop, ctx)
        self.skip()
        if rng.random() < 0.01:
            self.statement_probe()
            self.lines.append(f"56 {self.line} {self.sc} 0 {nesting} review: {rng.choice(NOUNS)} bounds")
        elif rng.random() < 0.01:
            self.jump(55, nesting, f"{rng.choice(VERBS)}_{rng.choice(NOUNS)}")
        if nesting > 1:
            r = rng.random()
            if r < 0.22:
                self.jump(13, nesting, rng.choice(RETURNS))
                return True
            if loop and r < 0.34:
                self.jump(12 if r < 0.29 or loop == "switch" else 11, nesting)
                return True
            if ctx["goto"] and r < 0.40:
                self.jump(10, nesting, "out")
                return True
        return False

    def if_chain(self, nesting, inner, budget, loop, ctx):
        """if, else-ifs while the budget lasts, and maybe an else."""
        rng = self.rng
        kind = 20
        while True:
            self.statement_probe()
            self.decision_line(kind, nesting)
            self.body(nesting + 1, inner, loop, ctx)
            self.block_end(nesting)
            if budget > 0 and rng.random() < 0.25:
                budget -= 1
                inner = self.share(budget)
                budget -= inner
                kind = 21
                continue
            break
        if rng.random() < 0.3:
            self.line += 1
            self.lines.append(f"40 {self.line} {self.sc} 0 {nesting}")
            part = self.share(budget)
            self.body(nesting + 1, part, loop, ctx)
            budget -= part
            self.block_end(nesting)
        return budget

    def const_if(self, nesting, inner, loop, ctx):
        self.statement_probe()
        self.decision_line(30, nesting, self.rng.choice(("HAVE_MMAP", "sizeof(long) == 8", "DEBUG",
                                                          "CHAR_BIT == 8", "USE_THREADS")))
        self.body(nesting + 1, inner, loop, ctx)
        self.block_end(nesting)

    def loop(self, kind, nesting, inner, ctx):
        self.statement_probe()
        self.decision_line(kind, nesting)
        self.body(nesting + 1, inner, True, ctx)
        self.block_end(nesting)

    def do_while(self, nesting, inner, ctx):
        self.statement_probe()
        self.lines.append(f"41 {self.line} {self.sc} 0 {nesting}")
        self.body(nesting + 1, inner, True, ctx)
        self.block_end(nesting)
        self.line += 1
        self.decision_line(24, nesting)

    def switch(self, nesting, budget, loop, ctx):
        """A switch with its cases, most of them ending in a break; returns
        what is left of the budget."""
        rng = self.rng
        self.statement_probe()
        subject = rng.choice(("cmd", "tok->kind", "state", "c", "op"))
        self.lines.append(f"42 {self.line} {self.sc} 0 {nesting} {subject}")
        cases = 2 + int(rng.random() * rng.random() * 9)
        for number in range(cases):
            self.line += 1 + int(rng.random() * 2)
            if number == cases - 1 and rng.random() < 0.5:
                self.lines.append(f"15 {self.line} {self.sc} {self.jump_counter()} {nesting + 1}")
            else:
                label = rng.choice(CASES)
                self.lines.append(f"14 {self.line} {self.sc} {self.jump_counter()} {nesting + 1} {label}")
            part = self.share(budget) if rng.random() < 0.2 else 0
            budget -= part
            if part:
                self.body(nesting + 2, part, loop or "switch", ctx)
            r = rng.random()
            if r < 0.8:
                self.jump(12, nesting + 2)
            elif r < 0.92:
                self.jump(13, nesting + 2, rng.choice(RETURNS))
            else:
                self.skip()  # falls through into the next case
        self.block_end(nesting)
        return budget

    def try_catch(self, nesting, inner, loop, ctx):
        self.statement_probe()
        self.lines.append(f"60 {self.line} {self.sc} {self.jump_counter()} {nesting}")
        self.body(nesting + 1, inner, loop, ctx)
        self.block_end(nesting)
        for _ in range(1 + (self.rng.random() < 0.3)):
            self.line += 1
            what = self.rng.choice(("const std::exception &e", "std::bad_alloc &", "..."))
            self.lines.append(f"63 {self.line} {self.sc} {self.jump_counter()} {nesting} {what}")
            self.body(nesting + 1, 0, loop, ctx)
            self.block_end(nesting)

    def range_for(self, nesting, inner, ctx):
        self.statement_probe()
        self.lines.append(f"102 {self.line} {self.sc} {self.jump_counter()} {nesting} auto &item : items")
        self.body(nesting + 1, inner, True, ctx)
        self.block_end(nesting)

    def lambda_(self, nesting, inner, ctx):
        self.statement_probe()
        self.lines.append(f"4 {self.line} {self.sc} {self.jump_counter()} {nesting}")
        lambda_ctx = {"switches": 0, "goto": False}
        ended = self.body(nesting + 1, inner, False, lambda_ctx)
        self.line += 1
        if ended:
            self.lines.append(f"6 {self.line} {self.sc} 0 {nesting}")
        else:
            self.lines.append(f"5 {self.line} {self.sc} {self.jump_counter()} {nesting}")

    # --- Functions ---

    def function_probe(self, name):
        rng = self.rng
        self.function = self.functions
        self.functions += 1
        self.line += 2 + int(rng.random() * 4)
        self.lines.append(f"0 {self.line} {self.sc} {self.function} 0 {name}")
        if rng.random() < 0.9:
            self.lines.append(f"90 {self.line} {self.sc} 0 0 {rng.choice(PARAMETERS)}")
        self.sc += 1  # the first statement of the body
        self.line += 1

    def function_body(self, name):
        rng = self.rng
        self.function_probe(name)
        if not self.decision:
            self.skip(6, 8)
            self.line += 1
            self.lines.append(f"2 {self.line} {self.sc} 0 0")
            return
        mean = self.options.decisions_per_func
        budget = int(rng.expovariate(1.0 / mean) + 0.5) if mean > 0 else 0
        # The switches of the function (placed among its decisions, the
        # rest at its end), and whether it has gotos to a label "out:" at
        # its end.
        ctx = {"switches": (rng.random() < 0.45) + (rng.random() < 0.1), "goto": rng.random() < 0.08}
        self.body(1, budget, False, ctx)
        if ctx["goto"]:
            self.skip()
            self.line += 1
            self.lines.append(f"45 {self.line} {self.sc} 0 1 out")
        if rng.random() < 0.65:
            self.jump(13, 1, rng.choice(RETURNS))
            self.line += 1
            self.lines.append(f"2 {self.line} {self.sc} 0 0")
        else:
            self.skip()
            self.line += 1
            self.lines.append(f"1 {self.line} {self.sc} {self.jump_counter()} 0")


ROWS_CACHE = {}
HEADER_CACHE = {}


class Header:
    """A header section shared by every file that includes it: its probe
    lines, its counters' owners, and where it leaves the line and statement
    counts. It stands at the start of each including file, so that its
    statement counts and counter indices are the same in every one."""

    def __init__(self, options, stem, mode):
        self.name = f"include/{stem}{HEADER_SUFFIX[mode]}.h"
        rng = random.Random(f"header/{options.seed}/{self.name}")
        made = Description(rng, options, mode, False)
        made.lines.append(f'50 1 0 0 0 #line 1 "{self.name}"')
        self.functions = 1 + int(rng.random() * 4)
        for _ in range(self.functions):
            made.function_body(f"{stem}_{rng.choice(VERBS)}_{rng.choice(NOUNS)}")
        self.made = made


def header(options, stem, mode):
    key = (stem, mode)
    made = HEADER_CACHE.get(key)
    if made is None:
        made = HEADER_CACHE[key] = Header(options, stem, mode)
    return made


def spread(options, what, index, step):
    """A number in [0, 1) for file `index`, spread evenly over the files (a
    golden-ratio sequence from a start of the seed's): every run of files
    has close to a share s of its numbers below s, so that small inputs
    have their shares of modes and headers too."""
    start = random.Random(f"{what}/{options.seed}").random()
    return (start + index * step) % 1.0


def file_mode(options, index):
    if options.mode != "mixed":
        return options.mode
    r = spread(options, "modes", index, 0.6180339887498949)
    for mode, share in MIXED_MODES:
        if r < share:
            return mode
        r -= share
    return MIXED_MODES[-1][0]


def counter_values(rng, options, owners, calls):
    """Values of the counters of `owners` (each the function it belongs to):
    0 in an uncalled function and for a share of the others."""
    zero = options.zero_share
    values = []
    for owner in owners:
        n = calls[owner]
        if n == 0 or rng.random() < zero:
            values.append(0)
        else:
            values.append(1 + int(rng.random() * rng.random() * 2 * n))
    return values


def make_file(options, index):
    """One source file: its description (text) and its data record (bytes)."""
    rng = random.Random(f"file/{options.seed}/{index}")
    mode = file_mode(options, index)
    cpp = mode != "function" and rng.random() < 0.15
    directory = DIRECTORIES[int(rng.random() * len(DIRECTORIES))]
    stem = STEMS[int(rng.random() * len(STEMS))]
    name = f"src/{directory}/{stem}_{index:05d}.{'cpp' if cpp else 'c'}"
    flags = MODE_FLAGS[mode] | (FLAG_INCLUSIVE_TIMING if options.timing else 0)
    instr_time = BASE_TIME + int(rng.random() * TIME_SPREAD)

    made = Description(rng, options, mode, cpp)
    shared = None
    if spread(options, "headers", index, 0.4142135623730951) < options.header_share:
        shared = header(options, HEADER_STEMS[int(rng.random() * len(HEADER_STEMS))], mode)
        if shared.functions >= options.funcs_per_file:
            shared = None
    if shared is not None:
        part = shared.made
        made.lines.extend(part.lines)
        made.functions = part.functions
        made.j_owner = list(part.j_owner)
        made.d_owner = list(part.d_owner)
        made.c_owner = list(part.c_owner)
        made.sc = part.sc
        for key in made.stats:
            made.stats[key] += part.stats[key]
        made.line = 2 + int(rng.random() * 20)
        made.lines.append(f'50 {made.line} {made.sc} 0 0 #line {made.line} "{name}"')
    while made.functions < options.funcs_per_file:
        made.function_body(f"{stem}_{rng.choice(VERBS)}_{rng.choice(NOUNS)}")

    F, J, D, C = made.functions, len(made.j_owner), len(made.d_owner), len(made.c_owner)
    T = F if options.timing else 0
    source_lines = made.line + 1 + int(rng.random() * 10)
    text = [f"@{name}", f"{flags} {instr_time} 0 0"]
    text.extend(made.lines)
    text.append(f"%{source_lines},{F},{J},{D},{C},{T}")

    # The counters: each function called a number of times (0 for a share of
    # them), its other counters drawn up to about twice that.
    calls = []
    for _ in range(F):
        if rng.random() < options.uncalled_share:
            calls.append(0)
        else:
            calls.append(1 + int(10 ** (rng.random() * 4)))
    encoded = name.encode()
    words = array.array(WORD, (RECORD_MARKER, len(encoded), instr_time, 0, 0, F, J, D, C, T))
    counters = array.array(WORD, calls)
    counters.extend(counter_values(rng, options, made.j_owner, calls))
    counters.extend(counter_values(rng, options, made.d_owner, calls))
    counters.extend(counter_values(rng, options, made.d_owner, calls))
    counters.extend(counter_values(rng, options, made.c_owner, calls))
    if T:
        sums, maxima = [], []
        for n in calls:
            if n == 0:
                sums.append(0)
                maxima.append(0)
            else:
                largest = 1 + int(rng.random() * 5000)
                sums.append(min(n * (1 + int(rng.random() * largest)), 0x7FFFFFFF))
                maxima.append(largest)
        counters.extend(sums)
        counters.extend(maxima)
    if sys.byteorder != "little":
        words.byteswap()
        counters.byteswap()
    record = words.tobytes() + encoded + counters.tobytes()

    stats = dict(made.stats)
    stats.update(files=1, functions=F, probe_lines=len(made.lines), F=F, J=J, D=D, C=C, T=T,
                 header_sections=int(shared is not None), source_lines=source_lines)
    stats["files_" + mode] = 1
    return "\n".join(text) + "\n", record, stats


def make_batch(task):
    options, first, last = task
    texts, records, total = [], [], {}
    for index in range(first, last):
        text, record, stats = make_file(options, index)
        texts.append(text)
        records.append(record)
        for key, value in stats.items():
            total[key] = total.get(key, 0) + value
    return "".join(texts), b"".join(records), total


def batches(options):
    step = options.batch
    for first in range(0, options.files, step):
        yield options, first, min(first + step, options.files)


def main():
    parser = argparse.ArgumentParser(description="Writes a valid symbol file big.sym and data file "
                                                 "big.dat of any size and shape into --out.")
    parser.add_argument("--files", type=int, required=True, help="number of source files")
    parser.add_argument("--out", required=True, help="directory to write big.sym and big.dat into")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--mode", choices=("function", "decision", "multicondition", "mixed"),
                        default="mixed", help="instrumentation of the files (mixed: some of each)")
    parser.add_argument("--timing", action="store_true", help="inclusive timing: timer arrays")
    parser.add_argument("--funcs-per-file", type=int, default=20)
    parser.add_argument("--decisions-per-func", type=float, default=5.0,
                        help="mean number of decisions of a function (exponentially spread)")
    parser.add_argument("--lines-per-func", type=float, default=60.0,
                        help="rough mean of source lines per function")
    parser.add_argument("--compound-share", type=float, default=0.3,
                        help="share of decisions with two or more conditions")
    parser.add_argument("--header-share", type=float, default=0.3,
                        help="share of files that begin with a shared header section")
    parser.add_argument("--zero-share", type=float, default=0.2, help="share of zero counters")
    parser.add_argument("--uncalled-share", type=float, default=0.12,
                        help="share of functions never called")
    parser.add_argument("--jobs", type=int, default=min(os.cpu_count() or 1, 8),
                        help="worker processes (the output is the same for any number)")
    parser.add_argument("--batch", type=int, default=64, help="files per work item")
    parser.add_argument("--stats", help="write the counts of what was made to this JSON file")
    options = parser.parse_args()
    if options.files < 0 or options.funcs_per_file < 1 or options.batch < 1:
        parser.error("--files must be at least 0, --funcs-per-file and --batch at least 1")
    # A function of the default shape takes some 23 source lines that do not
    # scale and some 36 lines between its probes that do.
    options.line_scale = max(options.lines_per_func - 23.0, 1.0) / 36.0

    start = time.perf_counter()
    os.makedirs(options.out, exist_ok=True)
    stamp = time.asctime(time.gmtime(BASE_TIME + TIME_SPREAD))
    sym_path = os.path.join(options.out, "big.sym")
    dat_path = os.path.join(options.out, "big.dat")
    total = {}
    with open(sym_path, "w", encoding="latin-1", newline="\n") as sym, open(dat_path, "wb") as dat:
        sym.write(f"RUX++ sym 8\n{stamp}\n")
        head = array.array(WORD, (FORMAT_CHECK[0], FORMAT_CHECK[1], options.files))
        if sys.byteorder != "little":
            head.byteswap()
        dat.write(b"RUX++ dat 8|" + stamp.encode() + head.tobytes())

        def take(result):
            text, records, stats = result
            sym.write(text)
            dat.write(records)
            for key, value in stats.items():
                total[key] = total.get(key, 0) + value

        work = batches(options)
        if options.jobs > 1 and options.files > options.batch:
            import multiprocessing
            with multiprocessing.Pool(options.jobs) as pool:
                for result in pool.imap(make_batch, work):
                    take(result)
        else:
            for task in work:
                take(make_batch(task))
        sym.write("END OF SYMBOLFILE\n")
        dat.write(b"[EOF DATAFILE]")

    report = {
        "files": options.files, "mode": options.mode, "seed": options.seed, "timing": options.timing,
        "funcs_per_file": options.funcs_per_file, "decisions_per_func": options.decisions_per_func,
        "files_by_mode": {mode: total.get("files_" + mode, 0) for mode in MODE_FLAGS},
    }
    for key in ("functions", "decisions", "conditions", "rows", "probe_lines", "source_lines",
                "header_sections", "F", "J", "D", "C", "T"):
        report[key] = total.get(key, 0)
    report["sym_bytes"] = os.path.getsize(sym_path)
    report["dat_bytes"] = os.path.getsize(dat_path)
    report["seconds"] = round(time.perf_counter() - start, 2)
    if options.stats:
        with open(options.stats, "w") as handle:
            json.dump(report, handle, indent=1, sort_keys=True)
            handle.write("\n")
    print("%d files: big.sym %.1f MB, big.dat %.1f MB, %d probe lines, %d functions, %d decisions "
          "(%.1f s)" % (options.files, report["sym_bytes"] / 1e6, report["dat_bytes"] / 1e6,
                        report["probe_lines"], report["functions"], report["decisions"], report["seconds"]))


if __name__ == "__main__":
    main()
