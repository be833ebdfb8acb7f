"""Reads a document's merged image with psd-tools and decodes its data.

    python3 psd_tools_merged.py FILE

Prints the seconds the open and the decode took in this process, and the
bytes of the planes decoded, as name=value fields. It decodes the merged
image data itself, not a picture composed from the layers.
"""
import sys
import time

from psd_tools import PSDImage


def main():
    start = time.perf_counter()
    psd = PSDImage.open(sys.argv[1])
    planes = psd._record.image_data.get_data(psd._record.header)
    seconds = time.perf_counter() - start
    print("seconds=%.6f bytes=%d" % (seconds, sum(len(plane) for plane in planes)))


if __name__ == "__main__":
    main()
