#!/usr/bin/env python3
"""Writes an LV2 state folder (manifest.ttl, state.ttl) such as a host saves for the plug-in, so
that jalv -l can load a state without Ardour having saved one: the plug-in's block in the
framework's own text form under its StateString key, holding the given parameter values (the
others keep a fresh instance's values, as the plug-in loads a block that does not name them).

usage: lv2_state.py FOLDER PLUGIN_URI ID=VALUE...
"""
import os
import struct
import sys

DIGITS = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def framework_base64(data):
    # The size in decimal, a '.', then six bits per character from the lowest bit of the first byte.
    bits = len(data) * 8
    out = [str(len(data)), "."]
    for at in range(0, bits, 6):
        value = 0
        for b in range(6):
            if at + b < bits:
                value |= ((data[(at + b) // 8] >> ((at + b) % 8)) & 1) << b
        out.append(DIGITS[value])
    return "".join(out)


def state_block(values):
    params = "".join('<PARAM id="%s" value="%s"/>' % (k, v) for k, v in values)
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<PARAMETERS zorvStateVersion="2">%s</PARAMETERS>' % params).encode()
    return struct.pack("<II", 0x21324356, len(xml)) + xml + b"\0"


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    folder, uri = sys.argv[1], sys.argv[2]
    values = []
    for arg in sys.argv[3:]:
        key, _, value = arg.partition("=")
        float(value)  # a number, or this fails
        values.append((key, value))
    os.makedirs(folder, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(folder, "manifest.ttl"), "w") as f:
        f.write(prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <state.ttl> .\n" % uri)
    with open(os.path.join(folder, "state.ttl"), "w") as f:
        f.write(prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n"
                % (uri, uri, framework_base64(state_block(values))))
    print(os.path.join(folder, "state.ttl"))


if __name__ == "__main__":
    main()
