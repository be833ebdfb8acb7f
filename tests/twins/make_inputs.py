#!/usr/bin/env python3
"""Writes the twin replay's inputs into OUT, one document per file, named by
number: the corpus documents, damaged copies of each (cut short, runs of bytes
overwritten, the same on every run), the kept crashers and the fuzz corpus,
whose inputs carry the chooser's answer in their first byte (taken off here).

    make_inputs.py OUT CORPUS CRASHERS [--variants N] [--sample N] [FUZZ_DIR...]

--sample N keeps every k-th input, about N in all, and beside them every
document of the corpus's compose/ folder as stored, whose layers the twins
compose. Prints the number written, and the number left out for the size of
their picture.
"""
import os
import random
import sys


def files_under(top, suffixes=None):
    found = []
    for root, dirs, names in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d != "expected")
        for name in sorted(names):
            if name.startswith(".") or name.endswith((".md", ".tsv")):
                continue
            if suffixes and not name.endswith(suffixes):
                continue
            found.append(os.path.join(root, name))
    return found


# Documents whose merged image needs more memory than this are left out: a
# 32-bit module can't have what a 64-bit one can, so there the two differ by
# design, and the planes alone would fill a disk.
LARGEST_PICTURE = 32 << 20


def picture_bytes(data):
    """What the merged image's read takes as the header claims it: each
    channel's rows, and the file position of each of its rows (8 bytes),
    which count even where a row holds no byte. 0 without a header."""
    if len(data) < 26:
        return 0
    channels = int.from_bytes(data[12:14], "big")
    rows = int.from_bytes(data[14:18], "big")
    cols = int.from_bytes(data[18:22], "big")
    depth = int.from_bytes(data[22:24], "big")
    return channels * rows * ((cols * depth + 7) // 8 + 8)


def damaged(data, rng):
    if rng.random() < 0.4:
        return data[: rng.randrange(len(data))]
    out = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        at = rng.randrange(len(out))
        for k in range(at, min(len(out), at + rng.randint(1, 16))):
            out[k] = rng.randrange(256)
    return bytes(out)


def main(argv):
    args, fuzz_dirs, variants, sample = [], [], 48, 0
    i = 0
    while i < len(argv):
        if argv[i] == "--variants":
            variants = int(argv[i + 1]); i += 2
        elif argv[i] == "--sample":
            sample = int(argv[i + 1]); i += 2
        else:
            args.append(argv[i]); i += 1
    out, corpus, crashers = args[:3]
    fuzz_dirs = args[3:]
    inputs, left_out = [], 0
    # Where the documents of compose/ are among the inputs.
    composed = set()
    rng = random.Random(20261222)
    compose_folder = os.path.join(corpus, "compose") + os.sep

    def add(data):
        nonlocal left_out
        if picture_bytes(data) > LARGEST_PICTURE:
            left_out += 1
            return False
        inputs.append(data)
        return True

    for path in files_under(corpus, (".psd", ".psb")):
        data = open(path, "rb").read()
        if not add(data):
            continue
        if path.startswith(compose_folder):
            composed.add(len(inputs) - 1)
        for _ in range(variants):
            for _ in range(8):
                if add(damaged(data, rng)):
                    break
    for top in [crashers] + fuzz_dirs:
        for path in files_under(top):
            add(open(path, "rb").read()[1:])
    if sample and len(inputs) > sample:
        step = len(inputs) / sample
        kept = sorted(set(int(k * step) for k in range(sample)) | composed)
        inputs = [inputs[k] for k in kept]
    os.makedirs(out, exist_ok=True)
    for k, data in enumerate(inputs):
        with open(os.path.join(out, "%05d.psd" % k), "wb") as f:
            f.write(data)
    print(len(inputs), left_out)


if __name__ == "__main__":
    main(sys.argv[1:])
