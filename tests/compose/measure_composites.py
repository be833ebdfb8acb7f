#!/usr/bin/python3
"""How close Laminor's composite of a document's layers comes to the merged
image the writer stored: the share of pixels whose every colour sample is
within 2 steps at 8 bits, once both are matted onto white where they are
transparent (the stored merged image already is) and brought to 8 bits.

  measure_composites.py BUILD FILE_OR_FOLDER...        a line per document, then per category
  measure_composites.py --index INDEX.tsv BUILD FOLDER  categories and the peers' figures from INDEX
  measure_composites.py --check SHARES.tsv BUILD ROOT   fails where a share drops below its floor
  measure_composites.py --check SHARES.tsv BUILD ROOT DOCUMENT...   the same for these documents

The composite comes from `BUILD/laminor --compose --planes`, the merged image
from `BUILD/laminor --merged --planes`, each from its own process.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy

TOLERANCE = 2

# Colour channels of each mode, and the value of white in each channel as
# the document stores it (CMYK stores ink inverted: 255 is none; Lab's a and
# b have their zero at the middle).
COLOUR_CHANNELS = {1: 1, 3: 3, 4: 4, 8: 1, 9: 3}


def white_of(mode, channels):
    if mode == 9:
        return [1.0, 0.5, 0.5][:channels]
    return [1.0] * channels


def read_planes(host, document, choice, folder):
    """The planes and record of one read, or None when the read gave none."""
    args = [host, "-q", "--planes", folder, choice, document]
    run = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
    path = os.path.join(folder, "record.json")
    if not os.path.exists(path):
        return None, run.stderr.decode("utf-8", "replace")
    with open(path) as f:
        record = json.load(f)
    planes = []
    for p in range(record.get("planes_delivered") or 0):
        with open(os.path.join(folder, "plane_%d.raw" % p), "rb") as f:
            planes.append(f.read())
    return (record, planes), run.stderr.decode("utf-8", "replace")


def as_unit(record, data):
    """One plane as floats 0..1 (32-bit documents: their linear values, clipped)."""
    rows, cols, depth = record["rows"], record["cols"], record["depth"]
    if depth == 8:
        a = numpy.frombuffer(data, dtype=numpy.uint8)[: rows * cols].astype(numpy.float64) / 255
    elif depth == 16:
        a = numpy.frombuffer(data, dtype=">u2")[: rows * cols].astype(numpy.float64) / 65535
    elif depth == 32:
        a = numpy.clip(numpy.frombuffer(data, dtype=">f4")[: rows * cols].astype(numpy.float64), 0, 1)
    else:
        return None
    return a.reshape(rows, cols)


def to_8_bits(unit):
    return numpy.floor(unit * 255 + 0.5).astype(numpy.int32)


def colour_of(read, matte):
    """The colour planes at 8 bits, matted onto white where a transparency plane says so."""
    record, planes = read
    mode = record.get("imageMode")
    if mode is None or record.get("rows") is None or record.get("depth") is None:
        return None
    # The host's 16-bit modes are the 8-bit ones at another depth.
    mode = {10: 1, 11: 3, 12: 9, 13: 4, 15: 8}.get(mode, mode)
    channels = COLOUR_CHANNELS.get(mode)
    if channels is None or len(planes) < channels:
        return None
    colour = [as_unit(record, planes[k]) for k in range(channels)]
    if any(c is None for c in colour):
        return None
    t = record.get("transparency_plane")
    if matte and t is not None and t < len(planes):
        alpha = as_unit(record, planes[t])
        for k, w in enumerate(white_of(mode, channels)):
            colour[k] = colour[k] * alpha + w * (1 - alpha)
    return numpy.stack([to_8_bits(c) for c in colour])


def share_within(a, b):
    if a is None or b is None or a.shape != b.shape:
        return None
    close = numpy.all(numpy.abs(a - b) <= TOLERANCE, axis=0)
    return 100.0 * float(close.mean())


def measure(host, document):
    """(share in percent or None, what the host said about the composite)."""
    with tempfile.TemporaryDirectory() as composite_dir, tempfile.TemporaryDirectory() as merged_dir:
        composite, said = read_planes(host, document, "--compose", composite_dir)
        merged, _ = read_planes(host, document, "--merged", merged_dir)
        if composite is None or merged is None:
            return None, said
        return share_within(colour_of(composite, True), colour_of(merged, False)), said


def documents_under(paths):
    found = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, files in os.walk(path):
                found += [os.path.join(root, f) for f in sorted(files)
                          if f.lower().endswith((".psd", ".psb"))]
        else:
            found.append(path)
    return sorted(found)


def read_index(path):
    rows = {}
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            fields = dict(zip(header, line.rstrip("\n").split("\t")))
            rows[fields["file"]] = fields
    return rows


def figure(value):
    return "   -  " if value is None else "%5.1f%%" % value


def summarise(results, peers):
    """Per category: documents, mean share, documents at 99% or more; the peers' too."""
    categories = {}
    for doc, (share, category) in results.items():
        categories.setdefault(category, []).append((doc, share))
    print()
    print("%-14s %5s  %-16s  %-16s  %-16s" % ("category", "docs", "laminor", "psd-tools", "imagemagick"))
    for category in sorted(categories):
        docs = categories[category]
        cells = []
        for column in (None, "psd-tools", "imagemagick"):
            values = []
            for doc, share in docs:
                if column is None:
                    values.append(share if share is not None else 0.0)
                else:
                    peer = peers.get(doc, {}).get(column, "")
                    if peer != "":
                        values.append(float(peer))
            if not values:
                cells.append("%-16s" % "-")
                continue
            mean = sum(values) / len(values)
            cells.append("%-16s" % ("%5.1f%% (%d)" % (mean, sum(v >= 99.0 for v in values))))
        print("%-14s %5d  %s  %s  %s" % (category, len(docs), *cells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--index", help="index.tsv with each document's category and the peers' figures")
    parser.add_argument("--check", help="a floor per document: FILE<TAB>SHARE; fails below it")
    parser.add_argument("--json", help="write the figures here")
    parser.add_argument("build")
    parser.add_argument("paths", nargs="+")
    options = parser.parse_args()
    host = os.path.join(options.build, "laminor")
    peers = read_index(options.index) if options.index else {}
    root = os.path.dirname(options.index) if options.index else None
    floors = {}
    if options.check:
        with open(options.check) as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, floor = line.rstrip("\n").split("\t")[:2]
                    floors[name] = float(floor)
    results = {}
    failed = []
    # With --check, documents after ROOT are checked alone, each named
    # relative to ROOT as in SHARES: one test per document.
    named = options.check and len(options.paths) > 1
    for document in documents_under(options.paths[1:] if named else options.paths):
        name = os.path.relpath(document, root) if root else document
        if options.check:
            name = os.path.relpath(document, options.paths[0])
            if name not in floors:
                if named:
                    print("no floor for %s in %s" % (name, options.check))
                    failed.append(name)
                continue
        share, said = measure(host, document)
        category = peers.get(name, {}).get("category") or os.path.basename(os.path.dirname(document))
        results[name] = (share, category)
        line = "%s  %s" % (figure(share), name)
        if name in floors:
            ok = share is not None and share + 1e-9 >= floors[name]
            line += "  (floor %.1f%%)%s" % (floors[name], "" if ok else "  BELOW")
            if not ok:
                failed.append(name)
        print(line)
        sys.stdout.flush()
    summarise(results, peers)
    if options.json:
        with open(options.json, "w") as f:
            json.dump({k: v[0] for k, v in results.items()}, f, indent=1, sort_keys=True)
    if failed:
        print("below their floor: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
