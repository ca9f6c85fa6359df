#!/usr/bin/env python3
"""Sets the quality inside Tessaran's state where a host saved it, as a project saved with the
other quality would hold it: the root attribute quality="clean" of the plug-in's state, or none
(Standard). The quality is not a parameter, so a host can only restore it.

usage: set_quality.py clean|standard FILE
  FILE  an LV2 state (state.ttl: the plug-in's state string) or an Ardour session file
        (*.ardour: the VST3 plug-in's saved preset chunk)
Exits 0 when it changed the state of exactly one instance, 1 otherwise.
"""
import base64
import re
import struct
import sys

# The framework's own base64: its alphabet, the length before a dot, six bits at a time from the
# lowest bit of a little-endian number.
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_decode(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= TABLE.index(c) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def juce_encode(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(TABLE[(value >> (6 * i)) & 63] for i in range(count))


def with_quality(block, quality):
    """The plug-in's framed state ("VC2!", length, XML, zero, then whatever follows) with the
    root's quality attribute set or removed."""
    if block[:4] != b"VC2!":
        raise ValueError("not a Tessaran state block")
    length = struct.unpack("<I", block[4:8])[0]
    xml, rest = block[8 : 8 + length].decode("utf-8"), block[8 + length :]
    start = xml.index("<PARAMETERS")
    end = xml.index(">", start)
    root = re.sub(r'\s+quality="[^"]*"', "", xml[start:end])
    if quality == "clean":
        root = root.replace("<PARAMETERS", '<PARAMETERS quality="clean"', 1)
    xml = (xml[:start] + root + xml[end:]).encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + rest


def lv2_state(text, quality):
    pattern = re.compile(r'(tessaran:StateString>\s*")([0-9]+\.[^"]*)(")')
    found = pattern.findall(text)
    if len(found) != 1:
        raise ValueError("%d state strings" % len(found))
    return pattern.sub(lambda m: m.group(1) + juce_encode(with_quality(juce_decode(m.group(2)), quality)) + m.group(3), text)


def vst3_preset(chunk, quality):
    """A VST3 preset stream (header, component and controller data, chunk list): the component's
    state changed, the list's offsets moved to match."""
    if chunk[:4] != b"VST3":
        raise ValueError("not a VST3 preset chunk")
    list_offset = struct.unpack("<q", chunk[40:48])[0]
    if chunk[list_offset : list_offset + 4] != b"List":
        raise ValueError("no chunk list")
    count = struct.unpack("<i", chunk[list_offset + 4 : list_offset + 8])[0]
    entries = []
    for k in range(count):
        at = list_offset + 8 + 20 * k
        entries.append((chunk[at : at + 4], *struct.unpack("<qq", chunk[at + 4 : at + 20])))
    parts = []
    for ident, offset, size in entries:
        data = chunk[offset : offset + size]
        parts.append((ident, with_quality(data, quality) if ident == b"Comp" else data))
    out = bytearray(chunk[:48])
    listed = []
    for ident, data in parts:
        listed.append((ident, len(out), len(data)))
        out += data
    out[40:48] = struct.pack("<q", len(out))
    out += b"List" + struct.pack("<i", len(listed))
    for ident, offset, size in listed:
        out += ident + struct.pack("<qq", offset, size)
    return bytes(out)


def ardour_session(text, quality):
    # Every base64 text in the session that decodes to a VST3 preset of Tessaran's component.
    changed = 0

    def replace(m):
        nonlocal changed
        try:
            chunk = base64.b64decode(m.group(2), validate=True)
        except ValueError:
            return m.group(0)
        if chunk[:4] != b"VST3" or b"VC2!" not in chunk:
            return m.group(0)
        changed += 1
        return m.group(1) + base64.b64encode(vst3_preset(chunk, quality)).decode("ascii") + m.group(3)

    text = re.sub(r"(>\s*)([A-Za-z0-9+/=\s]{64,})(\s*<)", replace, text)
    if changed != 1:
        raise ValueError("%d VST3 states of Tessaran" % changed)
    return text


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("clean", "standard"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    quality, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    try:
        text = ardour_session(text, quality) if path.endswith(".ardour") else lv2_state(text, quality)
    except ValueError as e:
        print("set_quality: %s: %s" % (path, e), file=sys.stderr)
        return 1
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
