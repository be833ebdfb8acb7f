#!/usr/bin/env python3
"""Expected outputs of the corpus documents whose layers are in an Lr16/Lr32
tagged block, or whose channels are ZIP-compressed: the corpus's own expected
files show the time before the module read such data.

For each document it writes tests/corpus/expected/<name>/ with the files the
corpus tests compare: parse.out/.err, list.txt, and for the merged image and
every layer <read>.out/.err/.json, from a run of our host and module.

The plane digests in each .json are psd-tools' decode of the channels that
give the planes (psd_tools_planes.py), not the module's. Where the two differ
the script still writes psd-tools' digests, lists each document, read and
plane that differs, and exits 1. A plane psd-tools gives no decode of (it
cannot open the document, or its decode fails) keeps the module's digest, and
the script says so.

    /usr/bin/python3 tests/corpus/make_expected.py BUILD_DIR CORPUS_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

DOCUMENTS = [
    "real/rgb16-zip-prediction-layers.psd",
    "real/rgba-zip-layers.psd",
    "real/gray16-4x4.psd",
    "real/cmyk16-4x4.psd",
    "real/lab16-4x4.psd",
    "real/gray32-4x4.psd",
    "real/rgb32-5x5.psb",
    "damaged/extra-length-too-long.psd",
]

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import psd_tools_planes  # noqa: E402


def run(argv, cwd):
    done = subprocess.run(argv, cwd=cwd, capture_output=True)
    return done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def module_messages(err):
    cut = err.find("laminor: ")
    return err if cut < 0 else err[:cut]


def write(path, text):
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)


def layer_count(parse_out):
    for line in parse_out.splitlines():
        if line.endswith(" layers:"):
            return int(line.split()[0])
    return 0


def judged_record(text, judged, where, differences, notes):
    """The host's record.json text with each plane digest replaced by
    psd-tools' where psd-tools has one. Only the digest lines change, so the
    file keeps the host's layout."""
    delivered = json.loads(text)["plane_sha256"]
    if judged is not None and len(judged) != len(delivered):
        differences.append("%s: the module delivered %d planes, psd-tools decodes %d"
                           % (where, len(delivered), len(judged)))
    for plane, module_digest in enumerate(delivered):
        if judged is None or plane >= len(judged):
            continue
        digest, reason = judged[plane]
        if digest is None:
            notes.append("%s, plane %d: the module's digest kept (%s)" % (where, plane, reason))
        elif digest != module_digest:
            differences.append("%s, plane %d: module %s, psd-tools %s"
                               % (where, plane, module_digest, digest))
            text = replace_digest(text, plane, digest)
    return text


def replace_digest(text, plane, digest):
    """The record with the digest of `plane` (its line in the list) replaced:
    planes may share a digest, so the line is found by its place."""
    head, sep, rest = text.partition('"plane_sha256": [')
    lines = rest.split("\n")
    line = lines[plane + 1]     # lines[0] is what follows the bracket
    start = line.index('"')
    end = line.index('"', start + 1)
    lines[plane + 1] = line[:start + 1] + digest + line[end:]
    return head + sep + "\n".join(lines)


def psd_tools_record(corpus, document, notes):
    try:
        return psd_tools_planes.open_document(os.path.join(corpus, document))
    except psd_tools_planes.Unreadable as error:
        notes.append("%s: psd-tools cannot open it (%s): every plane keeps the module's digest"
                     % (document, error))
        return None


def make(build, corpus, document, differences, notes):
    name = os.path.basename(document)
    folder = os.path.join(HERE, "expected", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    out, err = run([os.path.join(build, "psd-report"), document], corpus)
    write(os.path.join(folder, "parse.out"), out)
    write(os.path.join(folder, "parse.err"), err)
    layers = layer_count(out)
    listed = ""
    if layers:
        list_out, _ = run([os.path.join(build, "laminor"), "--list", "--name", name, document], corpus)
        listed = list_out[len(out):] if list_out.startswith(out) else list_out
    write(os.path.join(folder, "list.txt"), listed)
    judge = psd_tools_record(corpus, document, notes)
    if judge is not None and len(psd_tools_planes.layer_records(judge)) != layers:
        differences.append("%s: the module lists %d layers, psd-tools %d"
                           % (document, layers, len(psd_tools_planes.layer_records(judge))))
        judge = None
    for choice in range(layers + 1):
        label = "merged" if choice == 0 else "layer-%d" % choice
        planes = tempfile.mkdtemp(prefix="laminor-expected-")
        out, err = run([os.path.join(build, "laminor"), "--planes", planes, "--layer", str(choice),
                        "--name", name, document], corpus)
        write(os.path.join(folder, label + ".out"), out)
        write(os.path.join(folder, label + ".err"), module_messages(err))
        with open(os.path.join(planes, "record.json"), encoding="latin-1", newline="") as f:
            record = f.read()
        shutil.rmtree(planes)
        judged = psd_tools_planes.planes(judge, choice) if judge is not None else None
        where = "%s, %s" % (document, label)
        if judged is not None and psd_tools_planes.not_chosen(judge, choice):
            notes.append("%s: no planes (%s)" % (where, psd_tools_planes.not_chosen(judge, choice)))
            judged = None
        write(os.path.join(folder, label + ".json"),
              judged_record(record, judged, where, differences, notes))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, corpus = sys.argv[1], sys.argv[2]
    differences = []
    notes = []
    for document in DOCUMENTS:
        make(os.path.abspath(build), os.path.abspath(corpus), document, differences, notes)
    for note in notes:
        print("note: " + note)
    if differences:
        for difference in differences:
            print("DIFFERS: " + difference, file=sys.stderr)
        print("make_expected.py: %d planes or reads differ from psd-tools' decode; the expected"
              " files hold psd-tools' digests" % len(differences), file=sys.stderr)
        sys.exit(1)
    print("make_expected.py: every plane psd-tools decodes is the module's")


if __name__ == "__main__":
    main()
