"""The mutants: one-line changes of the audio code, chosen from candidates found line by line."""

import dataclasses
import hashlib
import re
import sys

from settings import AUDIO_FILES, CURATED, FUNCTIONS, NOT_AUDIO, PROCESSOR

@dataclasses.dataclass
class Mutant:
    file: str
    line: int  # 1-based
    operator: str
    original: str
    mutated: str
    ident: str = ""
    occurrence: int = 1
    status: str = ""
    detail: str = ""
    seconds: float = 0.0

    def describe(self):
        return f"{self.file}:{self.line} [{self.operator}] {self.original.strip()}  ->  {self.mutated.strip()}"


def strip_comment(line):
    """The code part of a line (no // comment), with string literals blanked so that nothing inside
    them is mutated; same length as the code part."""
    out, i, n = [], 0, len(line)
    while i < n:
        c = line[i]
        if c == '"' or c == "'":
            j = i + 1
            while j < n and line[j] != c:
                j += 2 if line[j] == "\\" else 1
            out.append(c + "\x00" * (min(j, n - 1) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        if line.startswith("//", i):
            break
        out.append(c)
        i += 1
    return "".join(out)


def function_ranges(lines, names):
    """Line ranges (0-based, inclusive) of out-of-line member function bodies (constructors too)
    and of the structs (inside a class too) named in names."""
    ranges = []
    for idx, line in enumerate(lines):
        m = re.match(r"^[\w:<>,\s\*&]*?\b(\w+)\s*\(", line)
        if not m or line.startswith(" "):
            m = re.match(r"^\s*struct (\w+)\b", line)
        if not m or m.group(1) not in names or line.rstrip().endswith(";"):
            continue
        depth, started = 0, False
        for j in range(idx, len(lines)):
            code = strip_comment(lines[j])
            depth += code.count("{") - code.count("}")
            started = started or "{" in code
            if started and depth == 0:
                ranges.append((idx, j))
                break
    return ranges


SKIP_LINE = re.compile(
    r"^\s*(#|//|/\*|\*|namespace\b|template\b|using\b|case\b|default:|public:|private:|struct\b|class\b|"
    r"static_assert|JUCE_|friend\b|enum\b|extern\b|\{|\}|$)")
DECLARATION_ONLY = re.compile(r"^\s*[\w:<>,\s\*&\[\]]+\s+\w+(\[[^\]]*\])*\s*(\{\s*\})?;\s*$")


def operand_end(code, start):
    """End index of the operand that starts at `start` (identifier, member chain, call, index,
    cast, parenthesised expression, unary minus, number)."""
    i, n = start, len(code)
    while i < n and code[i] == " ":
        i += 1
    if i < n and code[i] in "-!":
        i += 1
    if i < n and code[i] == "(":  # a parenthesised expression or a cast
        j = matching(code, i)
        if j < 0:
            return -1
        i = j + 1
        if re.match(r"\s*[A-Za-z_(]", code[i:]) and re.fullmatch(r"\((const\s+)?[\w:]+\s*[\*&]?\)", code[start:i].strip()):
            return operand_end(code, i)  # (double) x
        return i
    m = re.match(r"[\w\.]+", code[i:])
    if not m:
        return -1
    i += m.end()
    while i < n:
        if code.startswith("->", i) or code.startswith("::", i):
            m = re.match(r"[\w\.]+", code[i + 2:])
            if not m:
                break
            i += 2 + m.end()
        elif code[i] == "[" or code[i] == "(" or (code[i] == " " and i + 1 < n and code[i + 1] == "(" and re.search(r"[\w\]]$", code[:i])):
            k = i + 1 if code[i] == " " else i
            j = matching(code, k)
            if j < 0:
                break
            i = j + 1
        elif code[i] == "." and i + 1 < n and code[i + 1].isalpha():
            m = re.match(r"\.[\w]+", code[i:])
            i += m.end()
        else:
            break
    return i


def matching(code, i):
    pairs = {"(": ")", "[": "]", "{": "}"}
    open_c = code[i]
    close_c = pairs.get(open_c)
    if close_c is None:
        return -1
    depth = 0
    for j in range(i, len(code)):
        if code[j] == open_c:
            depth += 1
        elif code[j] == close_c:
            depth -= 1
            if depth == 0:
                return j
    return -1


def replace(line, start, end, text):
    return line[:start] + text + line[end:]


FLOAT_HINT = re.compile(r"\d\.\d|\bfloat\b|\bdouble\b|\d\.?\d*f\b")


def candidates(line):
    """(operator, mutated line) pairs for one line of code."""
    code = strip_comment(line)
    if SKIP_LINE.match(code) or DECLARATION_ONLY.match(code) or "return;" in code:
        return []
    out = []
    # Binary arithmetic: the style puts spaces around binary operators, none after a unary minus.
    for m in re.finditer(r"(?<=[\w\)\]]) ([+\-*/]) (?=[\w(\-!])", code):
        op = m.group(1)
        swapped = {"+": "-", "-": "+", "*": "/", "/": "*"}[op]
        out.append(("swap " + op, replace(line, m.start(1), m.end(1), swapped)))
        # Drop the right-hand term of a sum or a product.
        if op in "+-*":
            end = operand_end(code, m.end())
            if end > 0:
                out.append(("drop term", replace(line, m.start(), end, "")))
    for m in re.finditer(r" (\+|-|\*|/)= ", code):
        swapped = {"+": "-", "-": "+", "*": "/", "/": "*"}[m.group(1)]
        out.append(("swap " + m.group(1) + "=", replace(line, m.start(1), m.end(1), swapped)))
    # Comparisons.
    for m in re.finditer(r" (<=|>=|==|!=|<|>) ", code):
        op = m.group(1)
        for new in {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="]}[op]:
            out.append(("comparison " + op, replace(line, m.start(1), m.end(1), new)))
    for m in re.finditer(r" (&&|\|\|) ", code):
        out.append(("logic " + m.group(1), replace(line, m.start(1), m.end(1), "||" if m.group(1) == "&&" else "&&")))
    for m in re.finditer(r"(?<![\w\)\]])! (?=[\w(])", code):
        out.append(("drop not", replace(line, m.start(), m.end(), "")))
    # Conditions forced: a check (a cache, "settled", a memo, a fast path) always or never taken.
    m = re.search(r"\b(if|while) \(", code)
    if m:
        open_at = m.end() - 1
        close_at = matching(code, open_at)
        if close_at > 0:
            cond = code[open_at + 1:close_at]
            if m.group(1) == "if" and not cond.startswith("constexpr"):
                out.append(("condition true", replace(line, open_at + 1, close_at, "true")))
                out.append(("condition false", replace(line, open_at + 1, close_at, "false")))
            elif m.group(1) == "while":
                out.append(("condition false", replace(line, open_at + 1, close_at, "false")))
    # A conditional expression that always takes one side.
    for m in re.finditer(r" \? ", code):
        colon = code.find(" : ", m.end())
        if colon < 0:
            continue
        assignments = [a.end() - 1 for a in re.finditer(r"(?<![=!<>+\-*/]) = ", code[:m.start()])]
        # The condition starts after the nearest bracket, assignment, return or argument separator.
        start = max(code.rfind("(", 0, m.start()), assignments[-1] if assignments else -1,
                    code.rfind("return ", 0, m.start()) + 6, code.rfind(", ", 0, m.start()))
        if start <= 0:
            continue
        cond = code[start + 1:m.start()].strip()
        if not cond or code.count("(", start + 1, m.start()) != code.count(")", start + 1, m.start()):
            continue
        cs = code.index(cond, start)
        out.append(("condition true", replace(line, cs, cs + len(cond), "true")))
        out.append(("condition false", replace(line, cs, cs + len(cond), "false")))
    # Channels: the other channel's index.
    for m in re.finditer(r"\[(0|1)\]", code):
        out.append(("channel", replace(line, m.start(1), m.end(1), "1" if m.group(1) == "0" else "0")))
    for m in re.finditer(r"\[ch\]", code):
        out.append(("channel", replace(line, m.start(), m.end(), "[0]")))
    # Constants shifted by one (integers), or in their last digit (short decimals).
    for m in re.finditer(r"(?<![\w\.])(?<![eE][-+])(\d+)(?![\w\.])", code):
        value = int(m.group(1))
        if value > 100000:
            continue
        out.append(("constant +1", replace(line, m.start(), m.end(), str(value + 1))))
        if value > 0:
            out.append(("constant -1", replace(line, m.start(), m.end(), str(value - 1))))
    for m in re.finditer(r"(?<![\w\.])(\d+)\.(\d+)(f?)(?![\w\.])", code):
        digits = m.group(1).lstrip("0") + m.group(2)
        if len(digits.rstrip("0") or "0") > 4:
            continue
        frac = m.group(2)
        bumped = str(int(frac) + 1).zfill(len(frac)) if len(str(int(frac) + 1)) <= len(frac) else None
        if bumped is None:
            continue
        out.append(("constant shift", replace(line, m.start(), m.end(), f"{m.group(1)}.{bumped}{m.group(3)}")))
    # A sign dropped or a value negated.
    for m in re.finditer(r"std::abs \(", code):
        close = matching(code, m.end() - 1)
        if close > 0:
            out.append(("drop abs", replace(line, m.start(), close + 1, code[m.end():close])))
    m = re.match(r"^(\s*(?:return |[\w\.\[\]\->]+(?: [\w\.\[\]]+)? (?:\*|\+|-)?= ))(.+);\s*$", code)
    if m and FLOAT_HINT.search(code) and not m.group(2).startswith("{") and not re.fullmatch(r"0(\.0*)?f?", m.group(2)):
        out.append(("negate", replace(line, len(m.group(1)), len(m.group(1)) + len(m.group(2)), "-(" + m.group(2) + ")")))
    # A statement left out: an assignment or a call that stands alone.
    if re.match(r"^\s*[\w\.\[\]\(\)\->:]+( [\w\.\[\]\(\)\->:, ]+)?( (=|\+=|-=|\*=|/=) .*)?;\s*$", code) \
            and not re.match(r"^\s*(return|break|continue|const|constexpr|static|auto|int|float|double|bool|size_t|uint\w+|int64_t)\b", code) \
            and not DECLARATION_ONLY.match(code):
        indent = len(line) - len(line.lstrip())
        out.append(("drop statement", line[:indent] + ";" + ("\n" if line.endswith("\n") else "")))
    # Loop bounds: one fewer iteration.
    m = re.search(r"\bfor \([^;]*; (\w+) < ([^;]+);", code)
    if m:
        out.append(("loop bound", replace(line, m.start(2), m.end(2), m.group(2) + " - 1")))
    # Keep only real changes, each once.
    seen, unique = set(), []
    for op, mutated in out:
        if mutated != line and mutated not in seen:
            seen.add(mutated)
            unique.append((op, mutated))
    return unique


def mutable_lines(path):
    lines = path.read_text().splitlines(keepends=True)
    names = FUNCTIONS.get(path.name)
    if names:
        allowed = set()
        for a, b in function_ranges(lines, names):
            allowed.update(range(a + 1, b))
    else:
        allowed = set(range(len(lines)))
    for entry in NOT_AUDIO:
        if entry[0] == path.name:
            found = [i for i, line in enumerate(lines) if line.strip() == entry[1]]
            allowed.difference_update(found[entry[2] - 1:entry[2]] if len(entry) > 2 else found)
    # The #else branches are the builds for other processors: not compiled here.
    skipping = False
    for idx, line in enumerate(lines):
        directive = line.strip()
        if directive.startswith("#else"):
            skipping = True
        elif directive.startswith("#endif"):
            skipping = False
        if skipping:
            allowed.discard(idx)
    return lines, sorted(allowed)


def generate(files, line_range, per_line):
    mutants = []
    for name in files:
        path = PROCESSOR / name
        lines, allowed = mutable_lines(path)
        for idx in allowed:
            if line_range and not (line_range[0] <= idx + 1 <= line_range[1]):
                continue
            found = candidates(lines[idx])
            # At most `per_line` per line, spread over the kinds of change, chosen by a hash of the
            # line so the set stays put from run to run.
            by_kind = {}
            for op, mutated in sorted(found, key=lambda c: hashlib.sha1(c[1].encode()).hexdigest()):
                by_kind.setdefault(kind(op), []).append((op, mutated))
            order = sorted(by_kind, key=lambda k: hashlib.sha1((lines[idx] + k).encode()).hexdigest())
            chosen, round_ = [], 0
            while len(chosen) < per_line and any(len(by_kind[k]) > round_ for k in order):
                for k in order:
                    if len(by_kind[k]) > round_ and len(chosen) < per_line:
                        chosen.append(by_kind[k][round_])
                round_ += 1
            for op, mutated in chosen:
                mutants.append(Mutant(name, idx + 1, op, lines[idx], mutated))
    return mutants


def curated(files):
    """The hand-written mutants, where their files are selected."""
    mutants = []
    for name, old, new in CURATED:
        if name not in files:
            continue
        lines = (PROCESSOR / name).read_text().splitlines(keepends=True)
        found = [i for i, line in enumerate(lines) if old in line]
        if len(found) != 1:
            sys.exit(f"curated mutant {name}: {old!r} is on {len(found)} lines; update CURATED")
        i = found[0]
        mutants.append(Mutant(name, i + 1, "curated", lines[i], lines[i].replace(old, new)))
    return mutants


def name_mutants(mutants):
    """Ids from the file, the line's text (the n-th line of that text) and the change: they survive
    edits elsewhere in the file."""
    seen, lines = {}, {}
    for m in mutants:
        key = f"{m.file}\n{m.original.strip()}\n{m.mutated.strip()}"
        seen[key] = seen.get(key, 0) + 1
        m.ident = hashlib.sha1(f"{key}\n{seen[key]}".encode()).hexdigest()[:8]
        # Which of the file's lines with this text it is, for the list of equivalent mutants.
        text = (PROCESSOR / m.file).read_text().splitlines() if m.file not in lines else lines[m.file]
        lines[m.file] = text
        m.occurrence = sum(1 for line in text[:m.line] if line.strip() == m.original.strip())


def kind(operator):
    return re.sub(r" (\S*[^a-z\s]\S*|true|false)$", "", operator)


def sample(mutants, count):
    """About `count` of the mutants, each file keeping its share and each kind of change taking its
    turn, chosen by id so that the same source gives the same set."""
    by_file = {}
    for m in mutants:
        by_file.setdefault(m.file, []).append(m)
    keep = set()
    for file, ms in by_file.items():
        share = max(2, round(count * len(ms) / len(mutants)))
        kinds = {}
        for m in sorted(ms, key=lambda m: m.ident):
            kinds.setdefault(kind(m.operator), []).append(m)
        turn = 0
        while share > 0 and any(kinds.values()):
            k = sorted(kinds, key=lambda k: hashlib.sha1((file + k).encode()).hexdigest())[turn % len(kinds)]
            if kinds[k]:
                keep.add(id(kinds[k].pop(0)))
                share -= 1
            turn += 1
    return [m for m in mutants if id(m) in keep]


def stale_equivalents(entries):
    """Warnings for entries of the list of equivalent mutants that no longer name a mutant the run
    makes: the line is gone from its file (or the n-th line of that text), or no operator turns it
    into the mutated text any more. Such an entry would otherwise hide nothing, silently."""
    warnings = []
    for entry in entries:
        name, original, mutated = entry[0], entry[1].strip(), entry[2].strip()
        occurrence = entry[4] if len(entry) > 4 else None
        where = f"{name}: {original!r}" + (f" (line {occurrence} of that text)" if occurrence else "")
        if name not in AUDIO_FILES:
            warnings.append(f"{where}: the file is not in the mutated set")
            continue
        lines, allowed = mutable_lines(PROCESSOR / name)
        found = [i for i, line in enumerate(lines) if line.strip() == original]
        if not found or (occurrence and occurrence > len(found)):
            warnings.append(f"{where}: no such line in the file any more")
            continue
        targets = [found[occurrence - 1]] if occurrence else found
        made, allowed = set(), set(allowed)
        for i in targets:
            if i in allowed:
                made.update(m.strip() for _, m in candidates(lines[i]))
                made.update(lines[i].replace(old, new).strip() for f, old, new in CURATED if f == name and old in lines[i])
        if mutated not in made:
            warnings.append(f"{where} -> {mutated!r}: no longer a mutant of that line")
    return warnings
