#!/usr/bin/env python3
"""Mutation run over the audio code: plants one small fault at a time in source/processor,
rebuilds the unit tests in a build folder of its own, runs the audio tests and reports every
mutant the tests let through.

    tools/mutate/mutate.py                       # the whole set (see --list for it)
    tools/mutate/mutate.py --files RingDSP       # only files whose name contains RingDSP
    tools/mutate/mutate.py --files OutputLimiter.cpp --lines 150-240
    tools/mutate/mutate.py --only 3fa2c1d0       # one mutant by its id, e.g. to check a new test
    tools/mutate/mutate.py --list                # print the mutants, build nothing
    tools/mutate/mutate.py --no-sanitize         # survivors are not tried in the sanitised build

A mutant the tests let through is tried once more against a build whose own code has
AddressSanitizer and the array-bounds check (in a build folder of its own, built the first time it
is needed; the framework's modules come from the compiler cache as in a plain build): a mutant that
reads or writes past a stack array, a std::array or a std::vector without changing what the tests
see is killed there, by the sanitizer's report only (a timeout or a failure without a report leaves
it a survivor). A host buffer's channels share one heap block with padding, so a step past one
channel's end is not seen. A run without survivors never builds it.

The source is always put back (on an error, on Ctrl-C, on SIGTERM); a run that was killed
outright leaves its backups in BUILD/mutate-backup and the next run restores them first.
"""

import argparse
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from mutants import curated, generate, name_mutants, sample, stale_equivalents
from settings import AUDIO_FILES, EQUIVALENT, EQUIVALENT_LIST, HEADER_USERS, PROCESSOR, ROOT, TEST_GROUPS

# The plain build's options with AddressSanitizer, the array-bounds check and the standard library's
# index checks on the project's own code (see sanitize_own_code.cmake).
SANITIZED_CONFIG = ["-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_PROJECT_INCLUDE=" + str(Path(__file__).resolve().parent / "sanitize_own_code.cmake")]
# Leaks are not what a mutant is judged on; every other report ends the test binary with a
# non-zero status.
SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=0:halt_on_error=1", "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1"}


class Restorer:
    """Writes a mutant over a source file and always puts the original back."""

    def __init__(self, build):
        self.backup_dir = build / "mutate-backup"
        self.active = None

    def recover(self):
        """Puts back the sources of a run that was killed outright; returns their names."""
        restored = []
        if not self.backup_dir.is_dir():
            return restored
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
            restored.append(backup.name)
        shutil.rmtree(self.backup_dir)
        return restored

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


def run(command, env=None, timeout=None):
    """The command's exit code and output. It runs in a process group of its own, which is ended as
    a whole on a timeout or an interruption: a compiler or make left running would otherwise go on
    writing objects behind the restored source."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env,
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=timeout)
        return process.returncode, output
    except BaseException:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()
        raise


def build_tests(build, jobs, env):
    return run(["cmake", "--build", str(build), "--target", "tessaran_tests", "--parallel", str(jobs)], env=env)


SANITIZER_KINDS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "standard library check failed")


def sanitizer_report(output):
    """The first sanitizer report in the output, in one line: its kind and where in the project's
    code it happened; None without one."""
    location = None
    m = re.search(r"ERROR: (AddressSanitizer|LeakSanitizer): ([\w-]+)(?: on [^\n]*)?\n(?:(READ|WRITE) of size (\d+))?", output)
    if m:
        kind = f"{m.group(1)}: {m.group(2)}" + (f" ({m.group(3)} of {m.group(4)} bytes)" if m.group(3) else "")
    else:
        m = re.search(r"([\w/.+-]+:\d+):\d+: runtime error: ([^\n]*)", output)
        if m:
            kind, location = f"UndefinedBehaviorSanitizer: {m.group(2)}", m.group(1)
        else:
            m = re.search(r"([^\n]*)Assertion '([^']*)' failed", output)  # the standard library's checks
            if not m:
                return None
            container = re.search(r"(std::\w+)<_Tp", m.group(1))
            return f"standard library check failed: {m.group(2)}" + (f" ({container.group(1)})" if container else "")
    where = re.search(r"#\d+ 0x[0-9a-f]+ in (.+?) (\S*/(?:source|tests)/[^\s:]+:\d+)", output[m.end():])
    if where:
        return f"{kind} in {re.sub(r'[(<].*', '', where.group(1))} at {project_path(where.group(2))}"
    return f"{kind} at {project_path(location)}" if location else kind


def project_path(path):
    return re.sub(r"^.*?/(source|tests)/", r"\1/", path)


def run_tests(build, timeout, env=None, groups=TEST_GROUPS):
    """'passed', 'failed' or 'timeout', over the test groups in order, stopping at the first failure,
    and what failed."""
    binary = build / "tests" / "tessaran_tests"
    for group in groups:
        try:
            code, output = run([str(binary), "--gtest_filter=" + group, "--gtest_brief=1", "--gtest_fail_fast"],
                               env=env, timeout=timeout)
        except subprocess.TimeoutExpired:
            return "timeout", f"over {timeout:.0f} s"
        if code != 0:
            report = sanitizer_report(output)
            if report:
                return "failed", report
            failed = re.findall(r"\[  FAILED  \] (\S+)", output)
            return "failed", ("crashed (signal %d)" % -code) if code < 0 else ", ".join(dict.fromkeys(failed)) or f"exit {code}"
    return "passed", ""


def configure(build, extra, again=False):
    """Configures the build folder if it is new (or again, to make sure of the options)."""
    if (build / "CMakeCache.txt").exists() and not again:
        return True
    code, output = run(["cmake", "-S", str(ROOT), "-B", str(build), "-DTESSARAN_BUILD_TESTS=ON",
                        "-DTESSARAN_HOST_CHECK=OFF"] + extra)
    if code != 0:
        print(output)
    return code == 0


class Tree:
    """A build folder the mutants are compiled in: which objects a mutant replaced, to be built again
    from the original source before the next one."""

    def __init__(self, build, jobs, env):
        self.build, self.jobs, self.env = build, jobs, env
        # Objects of mutants need not be kept in the shared compiler cache.
        self.mutant_env = dict(env, CCACHE_READONLY="1")
        self.stale = set()

    def build_mutant(self, units):
        for unit in set(units) | self.stale:
            object_path(self.build, unit).unlink(missing_ok=True)
        self.stale = set(units)
        code, _ = build_tests(self.build, self.jobs, self.mutant_env)
        return code == 0

    def drop_stale(self):
        for unit in self.stale:
            object_path(self.build, unit).unlink(missing_ok=True)
        self.stale = set()


def report(prefix, m):
    print(f"{prefix} {m.status:12} {m.ident} {m.describe()}" + (f"  ({m.detail})" if m.detail else "")
          + f"  {m.seconds:.0f} s", flush=True)


def sanitize(survivors, restorer, tree, groups):
    """Each survivor again, in the sanitised build: a sanitizer report (or a failing test there) kills it."""
    print(f"\n{len(survivors)} survivors: again in the sanitised build in {tree.build}", flush=True)
    t0 = time.monotonic()
    if not configure(tree.build, SANITIZED_CONFIG, again=True):
        return
    code, output = build_tests(tree.build, tree.jobs, tree.env)
    if code != 0:
        print(output[-5000:])
        return
    print(f"sanitised build ready in {time.monotonic() - t0:.0f} s", flush=True)
    # Always checked, even with --skip-baseline: a report the unmutated code already gives would
    # otherwise count as a kill of every survivor.
    t1 = time.monotonic()
    status, detail = run_tests(tree.build, 3600, tree.env, groups)
    if status != "passed":
        print(f"the unmutated code fails its tests in the sanitised build ({detail}); mend that first")
        return
    timeout = max(120.0, 4.0 * (time.monotonic() - t1))
    print(f"unmutated: tests pass in {time.monotonic() - t1:.1f} s in the sanitised build", flush=True)
    try:
        for n, m in enumerate(survivors, 1):
            t = time.monotonic()
            restorer.apply(m)
            if tree.build_mutant(units_for(m.file)):
                status, detail = run_tests(tree.build, timeout, tree.env, groups)
                # Only a sanitizer's own report kills here: a timeout (the sanitised build is slow)
                # or a failure without a report says nothing the plain run did not.
                if status == "failed" and detail.startswith(SANITIZER_KINDS):
                    m.status = "killed"
                    m.detail = "sanitised build: " + detail
                elif status != "passed":
                    m.detail = f"sanitised build: {detail if status == 'failed' else 'timed out'}, no sanitizer report"
            restorer.restore()
            m.seconds = time.monotonic() - t
            report(f"[sanitised {n}/{len(survivors)}]", m)
    finally:
        restorer.restore()
        tree.drop_stale()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=str(ROOT / "build-mutate"))
    parser.add_argument("--files", nargs="*", help="only files whose name contains one of these")
    parser.add_argument("--lines", help="only these lines, e.g. 100-180 (with one file)")
    parser.add_argument("--only", nargs="*", help="only the mutants with these ids, in this order")
    parser.add_argument("--per-line", type=int, default=2, help="most mutants taken from one line (default 2)")
    parser.add_argument("--count", type=int, default=200,
                        help="about this many mutants, each file's share by its number of candidates (default 200; 0: all)")
    parser.add_argument("--list", action="store_true", help="list the mutants and stop")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--skip-baseline", action="store_true",
                        help="do not first run the tests on the unmutated code (when you know they pass)")
    parser.add_argument("--sanitize", action=argparse.BooleanOptionalAction, default=True,
                        help="try each survivor again in a build with AddressSanitizer and UBSan, where a report "
                             "kills it (default: on)")
    parser.add_argument("--sanitize-build-dir", default=str(ROOT / "build-mutate-asan"))
    parser.add_argument("--tests", help="judge by these tests only (a gtest filter), e.g. to see whether a new test "
                                        "kills a mutant by itself")
    args = parser.parse_args()
    groups = [args.tests] if args.tests else TEST_GROUPS

    for warning in stale_equivalents(EQUIVALENT_LIST):
        print(f"warning: stale entry in EQUIVALENT_LIST: {warning}", file=sys.stderr)

    files = [f for f in AUDIO_FILES if not args.files or any(p in f for p in args.files)]
    line_range = tuple(int(x) for x in args.lines.split("-")) if args.lines else None
    # Every candidate when picking by id, so that any id --list shows (with any --per-line) is found.
    mutants = generate(files, line_range, 1000 if args.only else args.per_line)
    name_mutants(mutants)
    if args.count and not args.only and len(mutants) > args.count:
        mutants = sample(mutants, args.count)
    if not line_range:
        extra = curated(files)
        name_mutants(extra)
        known = {(m.file, m.line, m.mutated) for m in mutants}  # a left-out statement is ";" on many lines
        mutants += [m for m in extra if (m.file, m.line, m.mutated) not in known]
    if args.only:
        mutants = sorted((m for m in mutants if m.ident in args.only), key=lambda m: args.only.index(m.ident))
        missing = set(args.only) - {m.ident for m in mutants}
        if missing:
            print(f"no mutant with the id {', '.join(sorted(missing))} in the files chosen", file=sys.stderr)
            return 1
    for m in mutants:
        key = (m.file, m.original.strip(), m.mutated.strip())
        reason = EQUIVALENT.get(key + (m.occurrence,)) or EQUIVALENT.get(key + (None,))
        if reason:
            m.status, m.detail = "equivalent", reason
    if args.list:
        for m in mutants:
            print(m.ident, m.describe(), f"(equivalent: {m.detail})" if m.status else "")
        print(f"{len(mutants)} mutants")
        return 0

    build = Path(args.build_dir)
    sanitized = Path(args.sanitize_build_dir)
    restorer = Restorer(build)
    for file in restorer.recover():  # its objects may hold the mutant, in either tree
        for unit in units_for(file):
            for tree in (build, sanitized):
                object_path(tree, unit).unlink(missing_ok=True)

    def interrupted(signum, frame):
        raise KeyboardInterrupt
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP): # SIGINT too when started in the background
        signal.signal(signum, interrupted)

    started = time.monotonic()
    env = dict(os.environ)
    if not configure(build, ["-DCMAKE_BUILD_TYPE=Release"]):
        return 1
    print(f"building the unit tests in {build} ...", flush=True)
    code, output = build_tests(build, args.jobs, env)
    if code != 0:
        print(output[-5000:])
        return 1
    timeout = 600.0
    if not args.skip_baseline:
        t0 = time.monotonic()
        status, detail = run_tests(build, 3600, groups=groups)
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
    plain = Tree(build, args.jobs, env)

    interrupted = False
    try:
        for n, m in enumerate(mutants, 1):
            if m.status:
                continue
            t = time.monotonic()
            units = units_for(m.file)
            restorer.apply(m)
            if not plain.build_mutant(units):
                m.status, m.detail = "not compiled", ""
            elif all(digest(object_path(build, u)) == originals[u] for u in units):
                m.status, m.detail = "equivalent", "compiles to the same machine code"
            else:
                status, detail = run_tests(build, timeout, groups=groups)
                m.status = {"passed": "SURVIVED", "failed": "killed", "timeout": "killed"}[status]
                m.detail = detail if status != "timeout" else "timed out"
            restorer.restore()
            m.seconds = time.monotonic() - t
            report(f"[{n}/{len(mutants)}]", m)
    except KeyboardInterrupt:
        print("\ninterrupted: restoring the source")
        interrupted = True
    finally:
        restorer.restore()
        plain.drop_stale()
        build_tests(build, args.jobs, env)

    survivors = [m for m in mutants if m.status == "SURVIVED"]
    if survivors and args.sanitize and not interrupted:
        try:
            sanitize(survivors, restorer, Tree(sanitized, args.jobs, dict(env, **SANITIZER_ENV)), groups)
        except KeyboardInterrupt:
            print("\ninterrupted: restoring the source")
        finally:
            restorer.restore()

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
    by_sanitizer = sum(1 for m in killed if m.detail.startswith("sanitised build"))
    print(f"\n{len(done)} of {len(mutants)} mutants run in {minutes:.1f} min: {len(killed)} killed"
          + (f" ({by_sanitizer} of them in the sanitised build)" if by_sanitizer else "")
          + f", {len(survived)} survived, {len(equivalents)} equivalent, {len(broken)} did not compile")
    print(f"kill rate (killed / non-equivalent): {rate:.1f} %")
    return 0 if len(done) == len(mutants) and rate >= 90.0 else 1


if __name__ == "__main__":
    sys.exit(main())
