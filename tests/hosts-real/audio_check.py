#!/usr/bin/python3
"""Checks audio the real hosts wrote: levels, where the energy lies, sameness, alignment.

usage:
  audio_check.py level FILE [--min-rms DB] [--max-peak DB]
  audio_check.py bands FILE --skip SECONDS F1 F2 ... [--width HZ] [--share FRACTION] [--channels 1,2]
  audio_check.py silent FILE [--skip-frames N]
  audio_check.py delayed FILE --source CH --output CH --delay SAMPLES [--period N --glitches FRACTION]
  audio_check.py rendered FILE --renderer PATH --preset FILE --delay SAMPLES --period N [--glitches FRACTION]
Exits 0 when the check holds, 1 otherwise, printing what it measured.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np


def read_wav(path):
    """Reads a RIFF WAVE file (16/24/32-bit PCM or 32/64-bit float) as floats, frames x channels.
    sox and the like clip floats beyond full scale, which hides what a limiter let through."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAVE file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[0:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE and len(body) >= 26:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif kind == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no format or no data")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        x = np.frombuffer(samples, dtype="<f4").astype(np.float64)
    elif tag == 3 and bits == 64:
        x = np.frombuffer(samples, dtype="<f8")
    elif tag == 1 and bits == 16:
        x = np.frombuffer(samples, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 24:
        raw = np.frombuffer(samples[: len(samples) // 3 * 3], dtype=np.uint8).reshape(-1, 3)
        ints = (raw[:, 0].astype(np.int32) | (raw[:, 1].astype(np.int32) << 8) | (raw[:, 2].astype(np.int32) << 16))
        x = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / 8388608.0
    elif tag == 1 and bits == 32:
        x = np.frombuffer(samples, dtype="<i4") / 2147483648.0
    else:
        raise ValueError(f"{path}: unsupported format tag {tag} with {bits} bits")
    frames = len(x) // channels
    return x[: frames * channels].reshape(frames, channels), rate


def db(value):
    return 20.0 * np.log10(max(value, 1e-12))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("check", choices=["level", "bands", "silent", "delayed", "rendered"])
    parser.add_argument("file")
    parser.add_argument("freqs", nargs="*", type=float)
    parser.add_argument("--min-rms", type=float, default=-60.0)
    parser.add_argument("--max-peak", type=float, default=0.0)
    parser.add_argument("--skip", type=float, default=0.0)
    parser.add_argument("--skip-frames", type=int, default=0, help="frames skipped after --skip")
    parser.add_argument("--width", type=float, default=12.0)
    parser.add_argument("--share", type=float, default=0.9)
    parser.add_argument("--source", type=int, default=0)
    parser.add_argument("--output", type=int, default=1)
    parser.add_argument("--delay", type=int, default=0)
    parser.add_argument("--channels", default="", help="comma-separated channel indices (default: all)")
    parser.add_argument("--period", type=int, default=0, help="the host's block size, for --glitches")
    parser.add_argument("--glitches", type=float, default=0.0, help="share of periods allowed to differ")
    parser.add_argument("--renderer", default="")
    parser.add_argument("--preset", default="")
    args = parser.parse_intermixed_args()
    if args.check == "rendered":
        return rendered(args)

    x, rate = read_wav(args.file)
    x = x[int(args.skip * rate) + args.skip_frames:]
    if args.channels and args.check != "delayed":
        x = x[:, [int(c) for c in args.channels.split(",")]]
    if len(x) == 0:
        print(f"{args.file}: no audio")
        return 1

    if args.check == "level":
        peak, rms = float(np.max(np.abs(x))), float(np.sqrt(np.mean(x ** 2)))
        ok = db(rms) >= args.min_rms and db(peak) <= args.max_peak
        print(f"{args.file}: peak {db(peak):.2f} dBFS (limit {args.max_peak}), rms {db(rms):.2f} dBFS (floor {args.min_rms})")
        return 0 if ok else 1

    if args.check == "bands":
        # Share of the power (all channels) that lies within +-width/2 of the given frequencies.
        spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))[:, None], axis=0)) ** 2
        power = spectrum.sum(axis=1)
        bins = np.fft.rfftfreq(len(x), 1.0 / rate)
        inside = np.zeros_like(power, dtype=bool)
        for f in args.freqs:
            inside |= np.abs(bins - f) <= args.width / 2
        share = float(power[inside].sum() / max(power.sum(), 1e-30))
        strongest = bins[np.argsort(power)[-4:]][::-1]
        print(f"{args.file}: {share:.4f} of the power within {args.width} Hz of {args.freqs} "
              f"(need {args.share}); strongest bins {np.round(strongest, 1).tolist()} Hz")
        return 0 if share >= args.share else 1

    if args.check == "silent":
        peak = float(np.max(np.abs(x)))
        print(f"{args.file}: largest sample {peak!r} ({len(x)} frames)")
        return 0 if peak == 0.0 else 1

    # delayed: the output channel is the source channel, `delay` samples later, bit for bit. A
    # real-time host on a busy machine may miss a period now and then; with --period and
    # --glitches, that share of whole periods (counted on the recording's own periods, which the
    # recorder writes whole) may differ, and every other sample must match.
    src, out = x[:, args.source], x[:, args.output]
    n = len(x) - args.delay
    start = np.flatnonzero(src[:n])
    if len(start) == 0:
        print(f"{args.file}: the source is silent")
        return 1
    first = start[0]
    a, b = src[first:n], out[first + args.delay:n + args.delay]
    where = np.flatnonzero(a != b)
    differing = len(where)
    span = f" (from {where[0]} to {where[-1]})" if differing else ""
    periods = len(a) // args.period if args.period else 0
    bad = len(np.unique((where + first + args.delay) // args.period)) if args.period else 0
    allowed = int(args.glitches * periods)
    print(f"{args.file}: {differing} of {len(a)} samples differ from the source delayed by {args.delay}{span}"
          + (f"; {bad} of {periods} periods of {args.period} (allowed {allowed})" if args.period else ""))
    if len(a) <= rate // 10:
        return 1
    return 0 if differing == 0 or (args.period and bad <= allowed) else 1

def write_float_wav(path, x, rate):
    channels = x.shape[1]
    body = np.ascontiguousarray(x, dtype="<f4").tobytes()
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * channels * 4, channels * 4, 32))
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def rendered(args):
    """The recording holds the source (channel 0) and the plug-in's two outputs. The host applied a
    preset to the plug-in while it ran at its defaults with a silent input, and the source was
    connected to its inputs some periods later: the stages started afresh at the period after the
    preset, and from there on the outputs must be the renderer's output, with the same preset, for
    that much silence and then the source, bit for bit after the look-ahead. The period where the
    source arrived is where the output stops being silent; each count of silent periods before it
    is tried."""
    x, rate = read_wav(args.file)
    src, out = x[:, 0].astype(np.float32), x[:, 1:3].astype(np.float32)
    period, delay = args.period, args.delay
    # Each input is connected on its own, so each may start to hear the source a period or so
    # apart from the other: each channel's arrival is where its output stops being silent.
    arrivals = []
    for c in range(2):
        loud = np.flatnonzero(out[:, c] != 0.0)
        if len(loud) == 0:
            print(f"{args.file}: output {c + 1} is silent")
            return 1
        arrivals.append((loud[0] - delay) // period * period)
    base = min(arrivals)
    length = max(arrivals) - base + rate
    if base <= 0 or base + length > len(src):
        print(f"{args.file}: the source arrives at samples {arrivals}; the recording must hold its start and a second of it")
        return 1
    best = None
    with tempfile.TemporaryDirectory() as tmp:
        inp, outp = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.wav")
        for silent in range(0, 400):
            lead = silent * period
            channels = [np.concatenate([np.zeros(lead + a - base, dtype=np.float32), src[a:base + length]]) for a in arrivals]
            write_float_wav(inp, np.stack(channels, axis=1), rate)
            subprocess.run([args.renderer, inp, outp, "--preset", args.preset, "--block", str(period), "--float", "-q"],
                           check=True, timeout=120)
            r = read_wav(outp)[0].astype(np.float32)
            # Recording sample base - lead + j is rendered sample j, after the look-ahead.
            first = max(0, lead - base - delay)
            begin = base - lead + delay + first
            n = min(len(r) - first, len(out) - begin)
            a, b = out[begin:begin + n], r[first:first + n]
            where = np.flatnonzero(np.any(a != b, axis=1))
            periods = n // period
            bad = len(np.unique((where + begin) // period))
            if best is None or bad < best[1]:
                best = (silent, bad, periods, len(where), n)
            if bad <= int(args.glitches * periods):
                break
    silent, bad, periods, differing, n = best
    allowed = int(args.glitches * periods)
    print(f"{args.file}: the source arrives at samples {arrivals}; after {silent} silent periods since the preset, "
          f"{differing} of {n} frames differ from {os.path.basename(args.renderer)} --preset {os.path.basename(args.preset)}, "
          f"{delay} samples later; {bad} of {periods} periods of {period} (allowed {allowed})")
    return 0 if bad <= allowed else 1


if __name__ == "__main__":
    sys.exit(main())
