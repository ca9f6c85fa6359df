#!/usr/bin/env python3
"""Mutation run over the audio code: plants one small fault at a time in source/processor,
rebuilds the unit tests in a build folder of its own, runs the audio tests and reports every
mutant the tests let through.

    scripts/mutate.py                       # the whole set (see --list for it)
    scripts/mutate.py --files RingDSP       # only files whose name contains RingDSP
    scripts/mutate.py --files OutputLimiter.cpp --lines 150-240
    scripts/mutate.py --only 3fa2c1d0       # one mutant by its id, e.g. to check a new test
    scripts/mutate.py --list                # print the mutants, build nothing

The source is always put back (on an error, on Ctrl-C, on SIGTERM); a run that was killed
outright leaves its backups in BUILD/mutate-backup and the next run restores them first.
"""

import argparse
import dataclasses
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
PROCESSOR = ROOT / "source" / "processor"

# The audio path: what runs inside processBlock, and what prepares it.
AUDIO_FILES = [
    "PluginProcessor.cpp", "ModulationSources.cpp", "Modulation.cpp", "MidiMapping.cpp",
    "RingDSP.cpp", "AmplitudeDSP.cpp", "CarrierGenerator.h", "StageCommon.h", "ValueSmoother.h",
    "WaveformBank.h", "OutputLimiter.cpp", "TargetRanges.h", "LoopTanh.h", "LoopTanh.cpp",
    "FastMath.h", "FastMathKernels.h",
]

# Only the functions of the audio path in files that also hold other code (message-thread
# bookkeeping such as MIDI learn and slot editing is covered by its own tests, not by this run).
FUNCTIONS = {
    "PluginProcessor.cpp": ["replaceNonFinite", "prepareToPlay", "releaseResources", "processBlock",
                            "processBlockBypassed", "runControlBlock", "runStages", "writeSnapshot",
                            "handleMidi", "readHostTransport"],
    "MidiMapping.cpp": ["applyMidiMapping"],
}

# A header's inline code is compiled into the translation units that use it. Rebuilding all that
# include it (through PluginProcessor.h that is nearly everything) would take minutes a mutant, so
# each header lists the units whose code calls into it; the check that the objects changed (below)
# shows when a mutant reached none of them.
HEADER_USERS = {
    "CarrierGenerator.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                           "tests/WaveformBankTests.cpp"],
    "StageCommon.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                      "source/processor/ModulationSources.cpp", "tests/WaveformBankTests.cpp"],
    "ValueSmoother.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                        "tests/WaveformBankTests.cpp"],
    "WaveformBank.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                       "source/processor/ModulationSources.cpp", "tests/WaveformBankTests.cpp"],
    "TargetRanges.h": ["source/processor/PluginProcessor.cpp", "source/processor/ModulationSources.cpp",
                       "tests/ModulationTests.cpp"],
    "LoopTanh.h": ["source/processor/RingDSP.cpp", "tests/WaveformBankTests.cpp"],
    "FastMath.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                   "source/processor/ModulationSources.cpp", "source/processor/OutputLimiter.cpp",
                   "source/processor/LoopTanh.cpp", "source/processor/FastMathAvx2.cpp",
                   "source/processor/FastMathAvx512.cpp", "tests/WaveformBankTests.cpp"],
    "FastMathKernels.h": ["source/processor/RingDSP.cpp", "source/processor/AmplitudeDSP.cpp",
                          "source/processor/ModulationSources.cpp", "source/processor/OutputLimiter.cpp",
                          "source/processor/FastMathAvx2.cpp", "source/processor/FastMathAvx512.cpp",
                          "tests/WaveformBankTests.cpp"],
}

# The tests that judge a mutant: the reference comparison first (it kills most of them within
# seconds), then the suites that test the audio path directly.
TEST_GROUPS = [
    "ReferenceComparison.*:StageReference.*",
    "SoundProperties.*:RingStage.*:AmplitudeStage.*:Stages.*:OutputLimiter.*:Modulation.*:MidiMapping.*:"
    "ProcessorFrame.*:EndToEnd.*:Reliability.*:WaveformBank.*:ValueSmoothers.*:RealtimeAllocation.*",
]

# Faults of the kinds speed work makes, written by hand, always in the set: (file, text on the
# line, what it becomes).
CURATED = [
    # The ring's carrier loses its sign, without and with drive.
    ("RingDSP.cpp", "wet[ch][i] = carrier[ch][i] * x[ch][i];", "wet[ch][i] = std::abs (carrier[ch][i]) * x[ch][i];"),
    ("RingDSP.cpp", "timesSignOf ((double) carrier[ch][i] * drive.inverseNormaliser, s)",
     "timesSignOf (std::abs ((double) carrier[ch][i]) * drive.inverseNormaliser, s)"),
    # Feedback added after the multiplier instead of before it.
    ("RingDSP.cpp", "const double w = (double) carrier[ch][i] * ((double) x[ch][i] + (double) fb[i] * m[ch]);",
     "const double w = (double) carrier[ch][i] * (double) x[ch][i] + (double) fb[i] * m[ch];"),
    # A cached control that keeps its first value.
    ("StageCommon.h", "if (bits != inputBits || ! valid)", "if (! valid)"),
    # A fast path that looks at one channel only.
    ("OutputLimiter.cpp", "over |= (uint32_t) (magnitudeBits (x[j]) > limit);",
     "over |= (uint32_t) (ch == 0 && magnitudeBits (x[j]) > limit);"),
    # The sources step a whole control block on a short one.
    ("PluginProcessor.cpp", "runControlBlock (s, juce::jmin (controlBlockSize, N - s));", "runControlBlock (s, controlBlockSize);"),
    # The master mix law changed.
    ("PluginProcessor.cpp", "out[i] = ((out[i] - dry[i]) * mix + dry[i]) * gain;",
     "out[i] = ((out[i] - dry[i]) * std::sqrt (mix) + dry[i]) * gain;"),
    # The pitch wheel's low byte dropped.
    ("PluginProcessor.cpp", "applyMidiMapping (number, byte2 * 128 + byte1, 16383, channel);",
     "applyMidiMapping (number, byte2 * 128, 16383, channel);"),
    # The random shapes share one carrier across the channels.
    ("CarrierGenerator.h", "const bool shared = channels == 2 && wave < 9", "const bool shared = channels == 2 && wave < 11"),
]

# Mutants that cannot change what the code computes: (file, the line as written, the mutated line,
# why). Lines compare without their indentation.
EQUIVALENT_LIST = [
    ("PluginProcessor.cpp",
     "for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() && ch < n; ++ch)",
     "for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels() || ch < n; ++ch)",
     "every layout the processor accepts has as many inputs as outputs, and the host's buffer has no more "
     "channels than that: the loop never runs either way"),
    ("PluginProcessor.cpp",
     "masterGain = v[21] <= -100.0f ? 0.0f : std::pow (10.0f, v[21] / 20.0f);",
     "masterGain = v[21] <= -100.0f ? 0.1f : std::pow (10.0f, v[21] / 20.0f);",
     "Master Output stops at -24 dB (the matrix clamps to the range too): the -100 dB branch is never taken"),
    ("RingDSP.cpp",
     "increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.05, 0.45 * sampleRate,",
     "increments.compute (freq, freqConstant, sp, spreadConstant, n, fine, 0.06, 0.45 * sampleRate,",
     "the ring's slowest carrier is 0.1 Hz less 100 cents of fine tune and 50 of spread, about 0.092 Hz: "
     "above either floor"),
    ("AmplitudeDSP.cpp",
     "float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };",
     "float* data[2] = { buffer.getWritePointer (0), channels >= 1 ? buffer.getWritePointer (1) : nullptr };",
     "the second pointer is read only when there are two channels (a mono buffer's second pointer is null)"),
    ("RingDSP.cpp",
     "float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };",
     "float* data[2] = { buffer.getWritePointer (0), channels >= 1 ? buffer.getWritePointer (1) : nullptr };",
     "the second pointer is read only when there are two channels (a mono buffer's second pointer is null)"),
    ("ValueSmoother.h", "step = Multiplicative ? 1.0f : 0.0f;", "step = false ? 1.0f : 0.0f;",
     "the step is read only while a ramp runs, and every ramp sets it first"),
    ("ValueSmoother.h", "step = Multiplicative ? 1.0f : 0.0f;", "step = true ? 1.0f : 0.0f;",
     "the step is read only while a ramp runs, and every ramp sets it first"),
]
EQUIVALENT = {(f, o.strip(), m.strip()): why for f, o, m, why in EQUIVALENT_LIST}


# --------------------------------------------------------------------------------------------
# Mutant generation


@dataclasses.dataclass
class Mutant:
    file: str
    line: int  # 1-based
    operator: str
    original: str
    mutated: str
    ident: str = ""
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
    """Line ranges (0-based, inclusive) of out-of-line member function bodies named in names."""
    ranges = []
    for idx, line in enumerate(lines):
        m = re.match(r"^[\w:<>,\s\*&]*?\b(\w+)\s*\(", line)
        if not m or line.startswith(" ") or m.group(1) not in names or line.rstrip().endswith(";"):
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
        start = max(code.rfind("(", 0, m.start()), assignments[-1] if assignments else -1,
                    code.rfind("return ", 0, m.start()) + 6)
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
    seen = {}
    for m in mutants:
        key = f"{m.file}\n{m.original.strip()}\n{m.mutated.strip()}"
        seen[key] = seen.get(key, 0) + 1
        m.ident = hashlib.sha1(f"{key}\n{seen[key]}".encode()).hexdigest()[:8]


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


# --------------------------------------------------------------------------------------------
# Building and running


class Restorer:
    """Writes a mutant over a source file and always puts the original back."""

    def __init__(self, build):
        self.backup_dir = build / "mutate-backup"
        self.active = None

    def recover(self):
        if not self.backup_dir.is_dir():
            return
        for backup in self.backup_dir.iterdir():
            target = PROCESSOR / backup.name
            if backup.suffix == ".mtime":
                continue
            print(f"restoring {target} from an interrupted run")
            shutil.copyfile(backup, target)
            mtime = self.backup_dir / (backup.name + ".mtime")
            if mtime.exists():
                t = float(mtime.read_text())
                os.utime(target, (t, t))
        shutil.rmtree(self.backup_dir)

    def apply(self, mutant):
        path = PROCESSOR / mutant.file
        stat = path.stat()
        self.backup_dir.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(path, self.backup_dir / mutant.file)
        (self.backup_dir / (mutant.file + ".mtime")).write_text(repr(stat.st_mtime))
        self.active = (path, path.read_bytes(), stat.st_mtime)
        lines = path.read_text().splitlines(keepends=True)
        assert lines[mutant.line - 1] == mutant.original, f"{mutant.describe()}: the source has changed"
        lines[mutant.line - 1] = mutant.mutated
        path.write_text("".join(lines))
        # The old time stamp: make rebuilds only the units whose objects this script removes.
        os.utime(path, (stat.st_mtime, stat.st_mtime))

    def restore(self):
        if self.active is None:
            return
        path, data, mtime = self.active
        path.write_bytes(data)
        os.utime(path, (mtime, mtime))
        self.active = None
        shutil.rmtree(self.backup_dir, ignore_errors=True)


def object_path(build, unit):
    if unit.startswith("tests/"):
        return build / "tests" / "CMakeFiles" / "tessaran_tests.dir" / (unit[len("tests/"):] + ".o")
    return build / "CMakeFiles" / "Tessaran.dir" / (unit + ".o")


def units_for(file):
    if file.endswith(".cpp"):
        return ["source/processor/" + file]
    return HEADER_USERS[file]


def digest(path):
    return hashlib.sha1(path.read_bytes()).hexdigest() if path.exists() else None


def build_tests(build, jobs, env):
    return subprocess.run(["cmake", "--build", str(build), "--target", "tessaran_tests", "--parallel", str(jobs)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)


def run_tests(build, timeout):
    """'passed', 'failed' or 'timeout', over the test groups in order, stopping at the first failure."""
    binary = build / "tests" / "tessaran_tests"
    for group in TEST_GROUPS:
        try:
            result = subprocess.run([str(binary), "--gtest_filter=" + group, "--gtest_brief=1", "--gtest_fail_fast"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "timeout", f"over {timeout:.0f} s"
        if result.returncode != 0:
            failed = re.findall(r"\[  FAILED  \] (\S+)", result.stdout)
            crashed = result.returncode < 0
            return "failed", ("crashed (signal %d)" % -result.returncode) if crashed else ", ".join(dict.fromkeys(failed)) or f"exit {result.returncode}"
    return "passed", ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=str(ROOT / "build-mutate"))
    parser.add_argument("--files", nargs="*", help="only files whose name contains one of these")
    parser.add_argument("--lines", help="only these lines, e.g. 100-180 (with one file)")
    parser.add_argument("--only", nargs="*", help="only the mutants with these ids")
    parser.add_argument("--per-line", type=int, default=2, help="most mutants taken from one line (default 2)")
    parser.add_argument("--count", type=int, default=200,
                        help="about this many mutants, each file's share by its number of candidates (default 200; 0: all)")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--skip-baseline", action="store_true",
                        help="do not first run the tests on the unmutated code (when you know they pass)")
    args = parser.parse_args()

    files = [f for f in AUDIO_FILES if not args.files or any(p in f for p in args.files)]
    line_range = tuple(int(x) for x in args.lines.split("-")) if args.lines else None
    mutants = generate(files, line_range, args.per_line)
    name_mutants(mutants)
    if args.count and not args.only and len(mutants) > args.count:
        mutants = sample(mutants, args.count)
    if not line_range:
        extra = curated(files)
        name_mutants(extra)
        known = {(m.file, m.mutated) for m in mutants}
        mutants += [m for m in extra if (m.file, m.mutated) not in known]
    if args.only:
        mutants = [m for m in mutants if m.ident in args.only]
    for m in mutants:
        reason = EQUIVALENT.get((m.file, m.original.strip(), m.mutated.strip()))
        if reason:
            m.status, m.detail = "equivalent", reason
    if args.list:
        for m in mutants:
            print(m.ident, m.describe(), f"(equivalent: {m.detail})" if m.status else "")
        print(f"{len(mutants)} mutants")
        return 0

    build = Path(args.build_dir)
    restorer = Restorer(build)
    restorer.recover()

    def interrupted(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupted)
    signal.signal(signal.SIGHUP, interrupted)

    started = time.monotonic()
    env = dict(os.environ)
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DTESSARAN_BUILD_TESTS=ON", "-DTESSARAN_HOST_CHECK=OFF"], check=True, stdout=subprocess.DEVNULL)
    print(f"building the unit tests in {build} ...", flush=True)
    result = build_tests(build, args.jobs, env)
    if result.returncode != 0:
        print(result.stdout[-5000:])
        return 1
    timeout = 600.0
    if not args.skip_baseline:
        t0 = time.monotonic()
        status, detail = run_tests(build, 3600)
        baseline = time.monotonic() - t0
        if status != "passed":
            print(f"the unmutated code fails its tests ({detail}); mend that first")
            return 1
        timeout = max(60.0, 4.0 * baseline)
        print(f"unmutated: tests pass in {baseline:.1f} s", flush=True)
    print(f"{len(mutants)} mutants, time limit {timeout:.0f} s each", flush=True)

    originals = {}
    for file in {m.file for m in mutants}:
        for unit in units_for(file):
            originals[unit] = digest(object_path(build, unit))
    stale = set()  # objects built from a mutant, to be rebuilt from the original
    # Objects of mutants need not be kept in the shared compiler cache.
    mutant_env = dict(env, CCACHE_READONLY="1")

    try:
        for n, m in enumerate(mutants, 1):
            if m.status:
                continue
            t = time.monotonic()
            units = units_for(m.file)
            restorer.apply(m)
            for unit in set(units) | stale:
                object_path(build, unit).unlink(missing_ok=True)
            stale = set(units)
            result = build_tests(build, args.jobs, mutant_env)
            if result.returncode != 0:
                m.status, m.detail = "not compiled", ""
            elif all(digest(object_path(build, u)) == originals[u] for u in units):
                m.status, m.detail = "equivalent", "compiles to the same machine code"
            else:
                status, detail = run_tests(build, timeout)
                m.status = {"passed": "SURVIVED", "failed": "killed", "timeout": "killed"}[status]
                m.detail = detail if status != "timeout" else "timed out"
            restorer.restore()
            m.seconds = time.monotonic() - t
            print(f"[{n}/{len(mutants)}] {m.status:12} {m.ident} {m.describe()}" + (f"  ({m.detail})" if m.detail else "")
                  + f"  {m.seconds:.0f} s", flush=True)
    except KeyboardInterrupt:
        print("\ninterrupted: restoring the source")
    finally:
        restorer.restore()
        for unit in stale:
            object_path(build, unit).unlink(missing_ok=True)
        build_tests(build, args.jobs, env)

    done = [m for m in mutants if m.status]
    killed = [m for m in done if m.status == "killed"]
    survived = [m for m in done if m.status == "SURVIVED"]
    equivalents = [m for m in done if m.status == "equivalent"]
    broken = [m for m in done if m.status == "not compiled"]
    print("\nEquivalent mutants:")
    for m in equivalents:
        print(f"  {m.ident} {m.describe()}\n      {m.detail}")
    print("\nSurviving mutants:")
    for m in survived:
        print(f"  {m.ident} {m.describe()}")
    judged = len(killed) + len(survived)
    rate = 100.0 * len(killed) / judged if judged else 100.0
    minutes = (time.monotonic() - started) / 60.0
    print(f"\n{len(done)} of {len(mutants)} mutants run in {minutes:.1f} min: {len(killed)} killed, {len(survived)} survived, "
          f"{len(equivalents)} equivalent, {len(broken)} did not compile")
    print(f"kill rate (killed / non-equivalent): {rate:.1f} %")
    return 0 if len(done) == len(mutants) and rate >= 90.0 else 1


if __name__ == "__main__":
    sys.exit(main())
