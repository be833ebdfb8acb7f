#!/usr/bin/python3
"""Damaged copies of the corpus documents with ZIP data or layers in an
Lr16/Lr32 block, and of their copies that psd-tools stores again as ZIP, read
whole by our host: every read must end without a sanitizer report, a death by
signal or a hang (300 s; a damaged layer of 10^7 rows takes about a minute
under the sanitizers). Use it with a build made with -DLAMINOR_SANITIZE=ON.

    /usr/bin/python3 tests/corpus/damaged_variants.py [--cuts N] BUILD CORPUS

Each document gets N cuts (the file ends there), N single bytes overwritten
and N runs of 16 bytes zeroed, at places spread over the file; each is read
for the merged image, its first eight layers and the composite, on one thread
and on seven, which must give the same exit status, report, messages and
planes. Prints the reads made and each fault, and exits 1 on any.
"""
import concurrent.futures
import logging
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compare_psd_tools  # noqa: E402
from compare_psd_tools import SANITIZER, module_layer_count  # noqa: E402
from psd_tools.constants import Compression  # noqa: E402
from make_expected import DOCUMENTS  # noqa: E402


def variants(data, count):
    """(name, bytes) of the damaged copies; places skip the 26-byte header."""
    size = len(data)
    places = sorted({26 + (size - 26) * i // (count + 1) for i in range(1, count + 1)})
    for at in places:
        yield "cut-%d" % at, data[:at]
        yield "byte-%d" % at, data[:at] + bytes([data[at] ^ 0xA5]) + data[at + 1:]
        yield "zeros-%d" % at, data[:at] + bytes(min(16, size - at)) + data[at + 16:]


def run_read(build, choice, threads, planes, path):
    """One read into `planes`: (completed process, seconds), or None on a hang."""
    began = time.monotonic()
    try:
        done = subprocess.run([os.path.join(build, "laminor"), "--threads", str(threads),
                               "--planes", planes] + choice + [path],
                              capture_output=True, timeout=300)
    except subprocess.TimeoutExpired:
        return None, 300
    return done, time.monotonic() - began


def folder_bytes(folder):
    """Every file of a --planes folder, by name."""
    found = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def read_fault(done):
    """What a finished read did wrong, or None."""
    if SANITIZER.search(done.stderr):
        report = done.stderr.decode("latin-1")
        start = max(report.find("ERROR:"), report.find("runtime error:"))
        return report[start:start + 300]
    if done.returncode < 0:
        return "killed by signal %d" % -done.returncode
    return None


def read_all(build, path):
    """The faults of every read of one document: each is made on one thread
    and on seven, which must report, say and deliver the same."""
    faults = []
    reads = 0
    # A damaged layer count can claim thousands: the merged image and the
    # first eight layers, and the composite where there are layers.
    layers = module_layer_count(build, path)
    choices = [["--layer", str(c)] for c in range(min(layers, 8) + 1)]
    if layers > 0:
        choices.append(["--compose"])
    for choice in choices:
        reads += 1
        label = " ".join(choice)
        runs = []
        with tempfile.TemporaryDirectory(prefix="laminor-damaged-") as folder:
            for threads in (1, 7):
                planes = os.path.join(folder, str(threads))
                os.mkdir(planes)
                done, seconds = run_read(build, choice, threads, planes, path)
                if done is None:
                    faults.append("%s, %d threads: no end within 300 s" % (label, threads))
                    break
                if seconds > 10:
                    print("slow: %s, %s: %.0f s" % (os.path.basename(path), label, seconds),
                          flush=True)
                fault = read_fault(done)
                if fault:
                    faults.append("%s, %d threads: %s" % (label, threads, fault))
                    break
                runs.append((done.returncode, done.stdout, done.stderr, folder_bytes(planes)))
        if len(runs) == 2:
            for what, one, seven in zip(("exit status", "standard output", "standard error",
                                         "planes"), runs[0], runs[1]):
                if one != seven:
                    faults.append("%s: its %s on 7 threads differs from 1's" % (label, what))
    return reads, faults


def main():
    logging.disable(logging.CRITICAL)   # psd-tools' notes on damaged documents
    args = sys.argv[1:]
    count = 12
    if args[:1] == ["--cuts"]:
        count = int(args[1])
        args = args[2:]
    if len(args) != 2:
        sys.exit(__doc__)
    build, corpus = (os.path.abspath(a) for a in args)
    work = tempfile.TemporaryDirectory(prefix="laminor-variants-")
    sources = [os.path.join(corpus, d) for d in DOCUMENTS]
    for document in DOCUMENTS:
        for compression, tag in ((Compression.ZIP, "zip"),
                                 (Compression.ZIP_WITH_PREDICTION, "zip-prediction")):
            target = os.path.join(work.name, "%s.%s" % (os.path.basename(document), tag))
            if compare_psd_tools.recompress(os.path.join(corpus, document), target, compression):
                sources.append(target)
    paths = []
    for source in sources:
        with open(source, "rb") as f:
            data = f.read()
        for name, damaged in variants(data, count):
            path = os.path.join(work.name, "%s.%s" % (os.path.basename(source), name))
            with open(path, "wb") as f:
                f.write(damaged)
            paths.append(path)
    reads = 0
    faults = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for path, (n, found) in zip(paths, pool.map(lambda p: read_all(build, p), paths)):
            reads += n
            faults += ["%s, %s" % (os.path.basename(path), f) for f in found]
    work.cleanup()
    for fault in faults:
        print("FAULT " + fault)
    print("%d sources, %d damaged copies, %d reads, %d faults"
          % (len(sources), len(paths), reads, len(faults)))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
