#!/usr/bin/python3
"""Compares every plane our host delivers with psd-tools' decode of the same
channel, for every document of a corpus that psd-tools can open: the merged
image and each layer the chooser offers.

    /usr/bin/python3 tests/corpus/compare_psd_tools.py [--quick] [--list] [--recompress] BUILD CORPUS

A read is identical when the module delivers as many planes as psd-tools
decodes and each plane psd-tools decodes has the module's digest; it differs
otherwise. Reads psd-tools gives nothing to compare with are skipped, with the
reason. The summary counts all reads, and apart the reads of layered 16- and
32-bit documents and of ZIP channel data. --list prints each differing and
skipped read; --quick takes only the documents under real/. --recompress adds,
for each document psd-tools can open and write again, two copies whose colour
and transparency channels and merged image psd-tools has stored again as ZIP
and as ZIP with prediction (in a temporary folder): more ZIP data of every
mode and depth than the corpus holds. A read the module refuses (its read
start does not answer 0: a damaged layer record it skips) is counted apart.
Exits 1 when a read differs or a run of the host meets a sanitizer report or
dies of a signal.
"""
import collections
import concurrent.futures
import json
import logging
import os
import re
import subprocess
import sys
import tempfile

from psd_tools.constants import Compression
from psd_tools.psd import PSD

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import psd_tools_planes  # noqa: E402

SANITIZER = re.compile(rb"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:")
ZIP = (2, 3)


def documents(corpus, quick):
    found = []
    for folder in (["real"] if quick else ["real", "damaged", "generated", "mutated"]):
        top = os.path.join(corpus, folder)
        for root, _, files in os.walk(top):
            for name in files:
                if name.lower().endswith((".psd", ".psb")):
                    found.append(os.path.relpath(os.path.join(root, name), corpus))
    return sorted(found)


def recompress(source, target, compression):
    """Stores the document again with its colour and transparency channels
    and its merged image in `compression`; False when psd-tools can't."""
    try:
        with open(source, "rb") as f:
            psd = PSD.read(f)
        header = psd.header
        if compression == Compression.ZIP_WITH_PREDICTION and header.depth == 1:
            return False
        info = psd_tools_planes.layer_info(psd)
        records = [] if info is None or info.layer_records is None else \
            zip(info.layer_records, info.channel_image_data)
        for layer, channels in records:
            width, height = layer.right - layer.left, layer.bottom - layer.top
            for channel_info, channel in zip(layer.channel_info, channels):
                if int(channel_info.id) < -1 or width <= 0 or height <= 0:
                    continue    # masks keep their size and data
                data = channel.get_data(width, height, header.depth, header.version)
                channel.compression = compression
                channel.set_data(data, width, height, header.depth, header.version)
        merged = psd.image_data.get_data(header)
        psd.image_data.compression = compression
        psd.image_data.set_data(merged, header)
        with open(target, "wb") as f:
            psd.write(f)
        psd_tools_planes.open_document(target)
        return True
    except Exception:  # psd-tools meets a document it can't store again
        return False


def recompressed(corpus, docs, folder):
    """The copies of recompress() that psd-tools could write, as paths
    relative to the corpus."""
    made = []
    for document in docs:
        base = document.replace("/", "_")
        for compression, tag in ((Compression.ZIP, "zip"),
                                 (Compression.ZIP_WITH_PREDICTION, "zip-prediction")):
            name, ext = os.path.splitext(base)
            target = os.path.join(folder, "%s.%s%s" % (name, tag, ext))
            if recompress(os.path.join(corpus, document), target, compression):
                made.append(os.path.relpath(target, corpus))
    return made


def module_layer_count(build, path):
    done = subprocess.run([os.path.join(build, "psd-report"), path], capture_output=True)
    for line in done.stdout.decode("latin-1").splitlines():
        if line.endswith(" layers:"):
            return int(line.split()[0])
    return 0


def host_read(build, path, choice):
    """The record.json of one read, or None, and a fault: a sanitizer report
    or a death by signal."""
    with tempfile.TemporaryDirectory(prefix="laminor-compare-") as planes:
        done = subprocess.run([os.path.join(build, "laminor"), "--planes", planes,
                               "--layer", str(choice), path], capture_output=True)
        fault = None
        if SANITIZER.search(done.stderr):
            fault = "sanitizer report"
        elif done.returncode < 0:
            fault = "killed by signal %d" % -done.returncode
        try:
            with open(os.path.join(planes, "record.json")) as f:
                return json.load(f), fault
        except (OSError, ValueError):
            return None, fault


def of_interest(record, choice):
    """A read like those of our bar: a layer of a 16- or 32-bit document, or
    a read of ZIP channel data."""
    if choice == 0:
        return record.image_data.compression in ZIP
    if record.header.depth in (16, 32):
        return True
    channels = psd_tools_planes.layer_records(record)[choice - 1][1]
    return any(c.compression in ZIP for c in channels)


def compare_read(build, corpus, document, record, choice):
    """(verdict, reason, interesting, fault) of one read."""
    interesting = of_interest(record, choice)
    why = psd_tools_planes.not_chosen(record, choice)
    if why:
        return "skipped", why, interesting, None
    judged = psd_tools_planes.planes(record, choice)
    delivered, fault = host_read(build, os.path.join(corpus, document), choice)
    if delivered is None:
        return "differs", "the host wrote no record", interesting, fault
    if delivered["result"] != 0:
        return "refused", "read start answers %d" % delivered["result"], interesting, fault
    digests = delivered["plane_sha256"]
    if len(digests) != len(judged):
        return ("differs", "%d planes delivered, psd-tools decodes %d" % (len(digests), len(judged)),
                interesting, fault)
    reasons = [reason for digest, reason in judged if digest is None]
    if len(reasons) == len(judged) and judged:
        return "skipped", reasons[0], interesting, fault
    wrong = [str(p) for p, (digest, _) in enumerate(judged) if digest and digest != digests[p]]
    if wrong:
        return "differs", "plane " + ", ".join(wrong) + " differ", interesting, fault
    return "identical", "; ".join(sorted(set(reasons))), interesting, fault


def compare_document(build, corpus, document):
    """The reads of one document: (document, label, verdict, reason, interesting, fault)."""
    try:
        record = psd_tools_planes.open_document(os.path.join(corpus, document))
    except psd_tools_planes.Unreadable as error:
        return [(document, "all", "unopened", "psd-tools cannot open it: %s" % error, False, None)]
    results = []
    layers = psd_tools_planes.layer_records(record)
    count = module_layer_count(build, os.path.join(corpus, document))
    choices = [0]
    if count == len(layers):
        choices += range(1, count + 1)
    else:
        results.append((document, "layers", "skipped",
                        "the module lists %d layers, psd-tools %d" % (count, len(layers)),
                        False, None))
    for choice in choices:
        label = "merged" if choice == 0 else "layer-%d" % choice
        try:
            verdict = compare_read(build, corpus, document, record, choice)
        except Exception as error:  # psd-tools' records of a damaged document
            verdict = ("skipped", "psd-tools: %s: %s" % (type(error).__name__, str(error)[:60]),
                       False, None)
        results.append((document, label) + verdict)
    return results


def summary(title, rows):
    reads = [row for row in rows if row[1] not in ("all", "layers")]
    verdicts = collections.Counter(row[2] for row in reads)
    compared = verdicts["identical"] + verdicts["differs"]
    print("%s: %d reads compared, %d identical, %d differing, %d refused by the module,"
          " %d skipped" % (title, compared, verdicts["identical"], verdicts["differs"],
                           verdicts["refused"], verdicts["skipped"]))
    reasons = collections.Counter(row[3] for row in reads if row[2] == "skipped")
    for reason, n in reasons.most_common():
        print("    skipped %4d: %s" % (n, reason))
    unread = [row for row in rows if row[1] == "layers"]
    if unread:
        print("    and the layers of %d documents whose layer count psd-tools reads otherwise"
              % len(unread))


def main():
    logging.disable(logging.CRITICAL)   # psd-tools' notes on damaged documents
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = [a for a in sys.argv[1:] if a.startswith("--")]
    if len(args) != 2 or any(f not in ("--quick", "--list", "--recompress") for f in flags):
        sys.exit(__doc__)
    build, corpus = (os.path.abspath(a) for a in args)
    docs = documents(corpus, "--quick" in flags)
    copies = tempfile.TemporaryDirectory(prefix="laminor-recompressed-")
    if "--recompress" in flags:
        made = recompressed(corpus, docs, copies.name)
        print("%d copies stored again as ZIP by psd-tools" % len(made))
        docs += made
    rows = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for result in pool.map(lambda d: compare_document(build, corpus, d), docs):
            rows.extend(result)
    copies.cleanup()
    unopened = collections.Counter(row[3] for row in rows if row[2] == "unopened")
    print("%d documents, %d that psd-tools cannot open" % (len(docs), sum(unopened.values())))
    if "--list" in flags:
        for reason, n in unopened.most_common():
            print("    unopened %4d: %s" % (n, reason))
        for row in rows:
            if row[2] in ("differs", "skipped", "refused"):
                print("  %-9s %s, %s: %s" % (row[2], row[0], row[1], row[3]))
    for row in rows:
        if row[2] == "differs" and "--list" not in flags:
            print("  differs %s, %s: %s" % (row[0], row[1], row[3]))
    faults = [row for row in rows if row[5]]
    for row in faults:
        print("  FAULT %s, %s: %s" % (row[0], row[1], row[5]))
    summary("all reads", rows)
    summary("layers of 16- and 32-bit documents, and ZIP data", [row for row in rows if row[4]])
    differing = sum(1 for row in rows if row[2] == "differs")
    sys.exit(1 if differing or faults else 0)


if __name__ == "__main__":
    main()
