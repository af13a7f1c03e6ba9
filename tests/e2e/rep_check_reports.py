#!/usr/bin/env python3
"""Checks of the XML and JSON reports that go beyond one expected file.

    rep_check_reports.py parse RUXPOST CASES_DIR
        Every XML and JSON report that the end-to-end cases expect, and every
        one that their runs write, must parse: JSON strictly (no control
        characters in strings, no repeated keys, no NaN), XML with a
        conforming parser. Reports of runs that end with an error are partial
        by design and are left out.

    rep_check_reports.py compare RUXPOST CASES_DIR EXAMPLES_DIR
        For each input below and each coverage view, one run writes the
        execution profile listing, the XML report and the JSON report; the two
        reports must carry the same content, and every TER and statement
        figure of the listing (per function, per file, the summary) must be
        the one the reports give.

The JSON report carries the bytes of the model's texts unchanged, so it is
read as ISO-8859-1, the encoding the XML report declares.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom
from pathlib import Path

# Inputs of the comparison: a case (or the examples directory) and the input
# arguments of its run.
COMPARED_INPUTS = [
    ("rep_function_only", ["f.sym"]),
    ("rep_decision_statement", ["d.sym", "-nhe"]),
    ("rep_multicondition_mcdc", ["m.sym"]),
    ("rep_timing_tick", ["t.sym"]),
    ("rep_escaping", ["e.sym"]),
    ("rep_notices", ["n.sym"]),
    ("rep_empty_model", ["z.sym"]),
    ("rep_statement_marks", ["s.sym"]),
    ("rep_header_include", ["a.sym"]),
    ("EXAMPLES", ["calc.sym", "calc.dat"]),
]
VIEWS = [[], ["-ff"], ["-fd"], ["-fc"], ["-fmcdc"]]

JSON_START = "{\n\t\"header_info\""
XML_START = "<?xml"
XML_END = "</rux_xml_report>\n"


class CheckFailure(Exception):
    pass


# --- Running the program ---

def run(ruxpost, workdir, args, extra_env=None):
    env = {"PATH": "/usr/bin:/bin", "TZ": "UTC"}
    env.update(extra_env or {})
    return subprocess.run([ruxpost] + args, cwd=workdir, env=env, capture_output=True)


def case_env(case_dir):
    env = {}
    path = case_dir / "env"
    if path.exists():
        for line in path.read_text().splitlines():
            if "=" in line:
                name, _, value = line.partition("=")
                env[name] = value
    return env


def case_args(case_dir):
    path = case_dir / "args"
    if not path.exists():
        return []
    text = path.read_text()
    if text.endswith("\n"):
        text = text[:-1]
    return text.split("\n") if text else []


def expected_status(case_dir):
    path = case_dir / "expected" / "status"
    return int(path.read_text().strip() or "0") if path.exists() else 0


# --- Parsing ---

def reject_constant(name):
    raise ValueError("not JSON: " + name)


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("repeated key in " + repr(keys))
    return dict(pairs)


def parse_json(text):
    return json.loads(text, object_pairs_hook=unique_keys, parse_constant=reject_constant, strict=True)


def parse_xml(data):
    return xml.dom.minidom.parseString(data)


def documents_in(data):
    """The XML and JSON documents in a text that may hold listings too."""
    text = data.decode("latin-1")
    found = []
    start = text.find(XML_START)
    while start >= 0:
        end = text.find(XML_END, start)
        if end < 0:
            raise CheckFailure("XML report without its end tag")
        found.append(("xml", data[start:end + len(XML_END)]))
        start = text.find(XML_START, end)
    start = text.find(JSON_START)
    while start >= 0:
        end = text.find("\n}\n", start)
        if end < 0:
            raise CheckFailure("JSON report without its closing brace")
        found.append(("json", text[start:end + 3]))
        start = text.find(JSON_START, end)
    return found


def check_documents(label, data):
    count = 0
    for kind, doc in documents_in(data):
        try:
            if kind == "xml":
                parse_xml(doc)
            else:
                parse_json(doc)
        except Exception as error:  # any parser error is a failure of the report
            raise CheckFailure(f"{label}: {kind} report does not parse: {error}")
        count += 1
    return count


def report_outputs(args):
    """The names after -x and -j."""
    names = []
    for i, word in enumerate(args[:-1]):
        if word in ("-x", "-j"):
            names.append(args[i + 1])
    return names


def parse_all(ruxpost, cases_dir):
    checked = 0
    for case_dir in sorted(p for p in cases_dir.iterdir() if p.is_dir()):
        if expected_status(case_dir) != 0:
            continue
        expected = case_dir / "expected"
        for path in sorted(expected.rglob("*")) if expected.exists() else []:
            if path.is_file() and path.name != "status":
                # The harness's placeholder for a date stands for a date text.
                data = path.read_bytes().replace(b"<DATE>", b"Mon Dec 14 12:00:00 2026")
                checked += check_documents(str(path), data)
        args = case_args(case_dir)
        outputs = report_outputs(args)
        if not outputs:
            continue
        with tempfile.TemporaryDirectory() as scratch:
            if (case_dir / "input").exists():
                shutil.copytree(case_dir / "input", scratch, dirs_exist_ok=True)
            result = run(ruxpost, scratch, args, case_env(case_dir))
            if result.returncode != 0:
                raise CheckFailure(f"{case_dir.name}: status {result.returncode}: {result.stderr!r}")
            seen = check_documents(f"{case_dir.name} standard output", result.stdout)
            for name in outputs:
                if name in ("-", "stdout"):
                    continue
                path = Path(scratch) / name
                seen += check_documents(f"{case_dir.name} {name}", path.read_bytes())
            if seen != len(outputs):
                raise CheckFailure(f"{case_dir.name}: {seen} reports found, {len(outputs)} written")
            checked += seen
    print(f"{checked} reports parse")


# --- One content for both reports ---

CONTROL = re.compile("[\x01-\x1f]")


def text(value):
    """A text as both reports can show it: the XML report has "?" for control bytes."""
    return CONTROL.sub("?", value)


def json_content(doc):
    def probe(p):
        return {k: (text(v) if isinstance(v, str) else v) for k, v in p.items()}

    files = []
    for f in doc["file"]:
        functions = []
        pending = None
        for item in f["function"]:
            if item.get("type") == "linedir":
                pending = probe(item)
                continue
            functions.append({
                "linedir": pending,
                "name": text(item["name"]),
                "parameters": text(item["parameters"]),
                "head": [item[k] for k in ("defined_at_line", "call_count", "total_execution_cost",
                                           "average_execution_cost", "max_execution_cost")],
                "probes": [probe(p) for p in item["probe"]],
                "summary": dict(item["summary"]),
            })
            pending = None
        files.append({
            "head": [text(f[k]) if isinstance(f[k], str) else f[k]
                     for k in ("name", "file_type", "instrumentation_mode", "instrumentation_timestamp",
                               "sym_rewrite_count", "sym_update_count", "data_rewrite_count", "data_update_count")],
            "include": [text(i) for i in f.get("include", [])],
            "functions": functions,
            "summary": dict(f["summary"]),
        })
    return {"notices": [text(n) for n in doc["ruxpost_notices"]], "files": files, "summary": dict(doc["summary"])}


def number(value):
    if value == "":
        return None
    if re.fullmatch(r"-?\d+", value):
        return int(value)
    return float(value)


def xml_content(dom):
    root = dom.documentElement

    def children(node, tag=None):
        return [c for c in node.childNodes if c.nodeType == c.ELEMENT_NODE and (tag is None or c.tagName == tag)]

    def value(node):
        return "".join(c.data for c in node.childNodes if c.nodeType == c.TEXT_NODE)

    def field(node, tag):
        return value(children(node, tag)[0])

    def probe(node):
        p = {}
        for key in ("type", "count1", "count2", "alarmed", "line", "sc_count", "nesting", "eval_no",
                    "subcond_no", "exepassed", "descr"):
            if not node.hasAttribute(key):
                continue
            raw = node.getAttribute(key)
            if key in ("type", "descr"):
                p[key] = raw
            elif key == "alarmed":
                p[key] = {"1": True}[raw]
            elif key == "exepassed":
                p[key] = {"1": True, "0": False}[raw]
            else:
                p[key] = int(raw)
        return p

    def summary(node, keys):
        out = {}
        for key in keys:
            raw = field(node, key)
            out[key] = {"yes": True, "no": False}[raw] if key == "statement_available" else \
                (raw if key == "shown_coverage_views" else int(raw))
        return out

    files = []
    for f in children(root, "file"):
        functions = []
        pending = None
        for node in children(f):
            if node.tagName == "probe":
                pending = probe(node)
            elif node.tagName == "function":
                functions.append({
                    "linedir": pending,
                    "name": node.getAttribute("name"),
                    "parameters": field(node, "parameters"),
                    "head": [int(field(node, "defined_at_line")), int(field(node, "call_count"))] +
                            [number(field(node, k)) for k in ("total_execution_cost", "average_execution_cost",
                                                              "max_execution_cost")],
                    "probes": [probe(p) for p in children(children(node, "body")[0], "probe")],
                    "summary": summary(children(node, "function_summary")[0],
                                       ("ter", "hits", "all", "statement_ter", "statement_hits", "statement_all",
                                        "statement_available")),
                })
                pending = None
        files.append({
            "head": [f.getAttribute("name")] +
                    [field(f, k) for k in ("file_type", "instrumentation_mode", "instrumentation_timestamp")] +
                    [int(field(f, k)) for k in ("sym_rewrite_count", "sym_update_count", "data_rewrite_count",
                                                "data_update_count")],
            "include": [i.getAttribute("name") for i in children(f, "include")],
            "functions": functions,
            "summary": summary(children(f, "file_summary")[0],
                               ("functions", "lines", "ter", "hits", "all", "statement_ter", "statement_hits",
                                "statement_all", "statement_na_functions")),
        })
    notices = [value(n) for n in children(children(root, "ruxpost_notices")[0], "notice")]
    overall = summary(children(root, "overall_summary")[0],
                      ("shown_coverage_views", "files", "headers", "functions", "lines", "ter", "hits", "all",
                       "statement_ter", "statement_hits", "statement_all", "statement_na_functions"))
    return {"notices": notices, "files": files, "summary": overall}


# --- The listing's figures ---

FUNCTION_TER = re.compile(r"^\*\*\*TER +(\d+) % \( *(\d+)/ *(\d+)\) of FUNCTION ")
FUNCTION_STATEMENT = re.compile(r"^       (?:N\.A\.|(?: *(\d+) % \( *(\d+)/ *(\d+)\))) statement$")
FILE_TER = re.compile(r"^\*\*\*TER +(\d+) % \( *(\d+)/ *(\d+)\) of FILE ")
FILE_STATEMENT = re.compile(r"^ +(\d+) % \( *(\d+)/ *(\d+)\) statement(?: \(N\.A\. for (\d+) functions\))?$")
SUMMARY = {
    "files": re.compile(r"^Source files       : (\d+)$"),
    "headers": re.compile(r"^Headers extracted  : (\d+)$"),
    "functions": re.compile(r"^Functions          : (\d+)$"),
    "lines": re.compile(r"^Source lines       : (\d+)$"),
}
SUMMARY_TER = re.compile(r"^TER                : (\d+) % \((\d+)/(\d+)\)(?: (.*))?$")
SUMMARY_STATEMENT = re.compile(r"^TER                : (\d+) % \((\d+)/(\d+)\) statement(?: \(N\.A\. for (\d+) functions\))?$")


def listing_figures(lines):
    files = []
    functions = []  # of the file being read
    summary = {}
    i = 0
    while i < len(lines):
        line = lines[i]
        m = FUNCTION_TER.match(line)
        if m:
            s = FUNCTION_STATEMENT.match(lines[i + 1])
            if not s:
                raise CheckFailure("function TER without its statement line: " + lines[i + 1])
            statement = None if s.group(1) is None else tuple(int(g) for g in s.groups())
            functions.append((tuple(int(g) for g in m.groups()), statement))
            i += 2
            continue
        m = FILE_TER.match(line)
        if m:
            s = FILE_STATEMENT.match(lines[i + 1])
            if not s:
                raise CheckFailure("file TER without its statement line: " + lines[i + 1])
            files.append({"ter": tuple(int(g) for g in m.groups()),
                          "statement": tuple(int(g) for g in s.groups()[:3]),
                          "na": int(s.group(4) or 0), "functions": functions})
            functions = []
            i += 2
            continue
        for key, pattern in SUMMARY.items():
            m = pattern.match(line)
            if m:
                summary[key] = int(m.group(1))
        m = SUMMARY_STATEMENT.match(line)
        if m:
            summary["statement"] = tuple(int(g) for g in m.groups()[:3])
            summary["na"] = int(m.group(4) or 0)
        else:
            m = SUMMARY_TER.match(line)
            if m:
                summary["ter"] = tuple(int(g) for g in m.groups()[:3])
                summary["views"] = m.group(4) or ""
        i += 1
    return files, summary


def compare_with_listing(label, content, listing_text, view_option):
    files, summary = listing_figures(listing_text.split("\n"))
    if len(files) != len(content["files"]):
        raise CheckFailure(f"{label}: {len(files)} files in the listing, {len(content['files'])} in the reports")
    for listed, reported in zip(files, content["files"]):
        s = reported["summary"]
        want = {"ter": (s["ter"], s["hits"], s["all"]),
                "statement": (s["statement_ter"], s["statement_hits"], s["statement_all"]),
                "na": s["statement_na_functions"]}
        got = {k: listed[k] for k in want}
        if got != want:
            raise CheckFailure(f"{label}: file {reported['head'][0]}: listing {got}, reports {want}")
        decision_file = reported["head"][2].startswith("decision")
        if listed["functions"] or (decision_file and view_option != "-ff" and reported["functions"]):
            if len(listed["functions"]) != len(reported["functions"]):
                raise CheckFailure(f"{label}: file {reported['head'][0]}: function TER blocks differ in number")
            for (ter, statement), function in zip(listed["functions"], reported["functions"]):
                fs = function["summary"]
                want_ter = (fs["ter"], fs["hits"], fs["all"])
                want_statement = (fs["statement_ter"], fs["statement_hits"], fs["statement_all"]) \
                    if fs["statement_available"] else None
                if (ter, statement) != (want_ter, want_statement):
                    raise CheckFailure(f"{label}: function {function['name']}: listing {(ter, statement)}, "
                                       f"reports {(want_ter, want_statement)}")
    s = content["summary"]
    want = {"files": s["files"], "headers": s["headers"], "functions": s["functions"], "lines": s["lines"],
            "ter": (s["ter"], s["hits"], s["all"]), "views": s["shown_coverage_views"],
            "statement": (s["statement_ter"], s["statement_hits"], s["statement_all"]),
            "na": s["statement_na_functions"]}
    if summary != want:
        raise CheckFailure(f"{label}: summary: listing {summary}, reports {want}")


def compare_all(ruxpost, cases_dir, examples_dir):
    runs = 0
    for case, inputs in COMPARED_INPUTS:
        source = examples_dir if case == "EXAMPLES" else cases_dir / case / "input"
        env = {} if case == "EXAMPLES" else case_env(cases_dir / case)
        for view in VIEWS:
            label = " ".join([case] + inputs + view)
            with tempfile.TemporaryDirectory() as scratch:
                shutil.copytree(source, scratch, dirs_exist_ok=True)
                args = inputs + view + ["-p", "l.txt", "-x", "r.xml", "-j", "r.json"]
                result = run(ruxpost, scratch, args, env)
                if result.returncode != 0:
                    raise CheckFailure(f"{label}: status {result.returncode}: {result.stderr!r}")
                listing = (Path(scratch) / "l.txt").read_bytes().decode("latin-1")
                from_json = json_content(parse_json((Path(scratch) / "r.json").read_bytes().decode("latin-1")))
                from_xml = xml_content(parse_xml((Path(scratch) / "r.xml").read_bytes()))
                if from_json != from_xml:
                    raise CheckFailure(f"{label}: the XML and JSON reports differ in content")
                compare_with_listing(label, from_json, listing, view[0] if view else "")
                runs += 1
    print(f"{runs} runs: listing, XML and JSON agree")


def main(argv):
    if len(argv) > 1:
        argv[1] = os.path.abspath(argv[1])
    try:
        if len(argv) == 3 and argv[0] == "parse":
            parse_all(argv[1], Path(argv[2]))
        elif len(argv) == 4 and argv[0] == "compare":
            compare_all(argv[1], Path(argv[2]), Path(argv[3]))
        else:
            print(__doc__)
            return 2
    except CheckFailure as failure:
        print("FAILED:", failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
