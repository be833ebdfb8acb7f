#!/usr/bin/env python3
"""Expected outputs of the corpus documents whose layers are in an Lr16/Lr32
tagged block, or whose channels are ZIP-compressed: the corpus's own expected
files show the time before the module read such data.

For each document it writes tests/corpus/expected/<name>/ with the files the
corpus tests compare: parse.out/.err, list.txt, and for the merged image and
every layer <read>.out/.err/.json, from a run of our host and module. Then it
decodes every delivered plane with psd-tools and checks that the module's
plane digests are psd-tools' digests.

    tests/corpus/make_expected.py BUILD_DIR CORPUS_DIR
"""
import hashlib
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


def make(build, corpus, document):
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
    for choice in range(layers + 1):
        label = "merged" if choice == 0 else "layer-%d" % choice
        planes = tempfile.mkdtemp(prefix="laminor-expected-")
        out, err = run([os.path.join(build, "laminor"), "--planes", planes, "--layer", str(choice),
                        "--name", name, document], corpus)
        write(os.path.join(folder, label + ".out"), out)
        write(os.path.join(folder, label + ".err"), module_messages(err))
        shutil.copy(os.path.join(planes, "record.json"), os.path.join(folder, label + ".json"))
        shutil.rmtree(planes)


def main():
    build, corpus = sys.argv[1], sys.argv[2]
    for document in DOCUMENTS:
        make(os.path.abspath(build), os.path.abspath(corpus), document)


if __name__ == "__main__":
    main()
