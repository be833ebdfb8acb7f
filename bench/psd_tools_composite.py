"""Composes a document's layers with psd-tools, as a reference figure for the
composite of the layers.

    python3 psd_tools_composite.py FILE

Prints the seconds the open and composite(force=True) took in this process,
and the picture's size, as name=value fields.
"""
import sys
import time

from psd_tools import PSDImage


def main():
    start = time.perf_counter()
    psd = PSDImage.open(sys.argv[1])
    picture = psd.composite(force=True)
    seconds = time.perf_counter() - start
    print("seconds=%.6f size=%dx%d" % (seconds, picture.width, picture.height))


if __name__ == "__main__":
    main()
