#!/usr/bin/env python3
"""Mutation run over the audio code: plants one small fault at a time in source/processor,
rebuilds the unit tests in a build folder of its own, runs the audio tests and reports every
mutant the tests let through.

    tools/mutate/mutate.py                       # the whole set (see --list for it)
    tools/mutate/mutate.py --files RingDSP       # only files whose name contains RingDSP
    tools/mutate/mutate.py --files OutputLimiter.cpp --lines 150-240
    tools/mutate/mutate.py --only 3fa2c1d0       # one mutant by its id, e.g. to check a new test
    tools/mutate/mutate.py --list                # print the mutants, build nothing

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

from mutants import curated, generate, name_mutants, sample
from settings import AUDIO_FILES, EQUIVALENT, HEADER_USERS, PROCESSOR, ROOT, TEST_GROUPS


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


def run_tests(build, timeout):
    """'passed', 'failed' or 'timeout', over the test groups in order, stopping at the first failure."""
    binary = build / "tests" / "tessaran_tests"
    for group in TEST_GROUPS:
        try:
            code, output = run([str(binary), "--gtest_filter=" + group, "--gtest_brief=1", "--gtest_fail_fast"],
                               timeout=timeout)
        except subprocess.TimeoutExpired:
            return "timeout", f"over {timeout:.0f} s"
        if code != 0:
            failed = re.findall(r"\[  FAILED  \] (\S+)", output)
            return "failed", ("crashed (signal %d)" % -code) if code < 0 else ", ".join(dict.fromkeys(failed)) or f"exit {code}"
    return "passed", ""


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
        mutants = sorted((m for m in mutants if m.ident in args.only), key=lambda m: args.only.index(m.ident))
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
    restorer = Restorer(build)
    for file in restorer.recover():  # its objects may hold the mutant
        for unit in units_for(file):
            object_path(build, unit).unlink(missing_ok=True)

    def interrupted(signum, frame):
        raise KeyboardInterrupt
    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP): # SIGINT too when started in the background
        signal.signal(signum, interrupted)

    started = time.monotonic()
    env = dict(os.environ)
    if not (build / "CMakeCache.txt").exists():
        code, output = run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DTESSARAN_BUILD_TESTS=ON", "-DTESSARAN_HOST_CHECK=OFF"])
        if code != 0:
            print(output)
            return 1
    print(f"building the unit tests in {build} ...", flush=True)
    code, output = build_tests(build, args.jobs, env)
    if code != 0:
        print(output[-5000:])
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
            code, _ = build_tests(build, args.jobs, mutant_env)
            if code != 0:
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
