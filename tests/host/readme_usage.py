#!/usr/bin/python3
"""The README's usage section is the host's own --help, word for word: the
fenced block after the line that names `laminor --help` must be what
`LAMINOR --help` prints. With --write the block is made so.

    /usr/bin/python3 tests/host/readme_usage.py [--write] LAMINOR README.md
"""
import subprocess
import sys

MARKER = "<!-- The output of `laminor --help`"


def usage_block(text):
    """(start, end) of the block's lines between its fences."""
    at = text.index(MARKER)
    start = text.index("```\n", at) + 4
    end = text.index("```\n", start)
    return start, end


def main():
    args = sys.argv[1:]
    write = args[:1] == ["--write"]
    if write:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    laminor, readme = args
    helped = subprocess.run([laminor, "--help"], capture_output=True, text=True, check=True).stdout
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start, end = usage_block(text)
    if text[start:end] == helped:
        return
    if write:
        with open(readme, "w", encoding="utf-8") as f:
            f.write(text[:start] + helped + text[end:])
        return
    shown = text[start:end].splitlines()
    for number, (ours, theirs) in enumerate(zip(shown, helped.splitlines()), 1):
        if ours != theirs:
            sys.exit("README.md's usage differs from --help at its line %d:\n  README: %s\n  --help: %s\n"
                     "(tests/host/readme_usage.py --write LAMINOR README.md makes them agree)"
                     % (number, ours, theirs))
    sys.exit("README.md's usage has %d lines, --help %d" % (len(shown), len(helped.splitlines())))


if __name__ == "__main__":
    main()
