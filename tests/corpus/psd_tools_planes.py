"""The planes a read delivers, as psd-tools decodes them: the judge of the
module's layer and merged planes.

A layer's planes follow the channels in file order: a channel of id k gives
plane k, transparency (-1) the plane after the colour planes of the mode, the
layer mask (-2) none, and when two channels give the same plane the later one
supplies it. The merged image's plane k is its channel k.

Each function answers, per delivered plane, the SHA-256 digest of psd-tools'
decode, or None with the reason psd-tools gives none.
"""
import hashlib

from psd_tools import PSDImage
from psd_tools.compression import decompress

# Colour channels of each image mode: also the plane of a transparency channel.
COLOUR_CHANNELS = [1, 1, 1, 3, 4, 3, 3, 0, 1, 3, 1, 3, 3, 4, 0, 1]

LAYER_MASK = -2


class Unreadable(Exception):
    """psd-tools cannot open the document."""


def open_document(path):
    try:
        return PSDImage.open(path)._record
    except Exception as error:  # psd-tools raises whatever its parse meets
        raise Unreadable("%s: %s" % (type(error).__name__, str(error)[:80]))


def layer_info(record):
    """The layer info whose records are the document's layers: the one of the
    layer and mask section, or, when that holds no layers, the one of the
    first Lr16 or Lr32 tagged block."""
    section = record.layer_and_mask_information
    info = section.layer_info
    if info is not None and info.layer_count:
        return info
    blocks = section.tagged_blocks
    if blocks is not None:
        for key in blocks.keys():
            if key.value in (b"Lr16", b"Lr32"):
                return blocks.get_data(key)
    return info


def layer_records(record):
    """The layer records and their channel data, in file order."""
    info = layer_info(record)
    if info is None or info.layer_records is None:
        return []
    return list(zip(info.layer_records, info.channel_image_data))


def digest(data):
    return hashlib.sha256(data).hexdigest()


def plane_bytes(record, width, height):
    depth = record.header.depth
    return height * ((width * depth + 7) // 8)


def decode_width(record, width):
    # psd-tools takes rows of width * depth / 8 bytes, rounded down, and at
    # 1 bit a raw channel of width * height bytes: give it the row's whole
    # bytes as the width and keep the plane's bytes of what it returns.
    if record.header.depth == 1:
        return (width + 7) // 8 * 8
    return width


def decode(channel_data, record, width, height):
    size = plane_bytes(record, width, height)
    if size == 0:
        return digest(b""), None
    try:
        data = channel_data.get_data(decode_width(record, width), height, record.header.depth,
                                     record.header.version)
    except Exception as error:
        return None, "psd-tools: %s: %s" % (type(error).__name__, str(error)[:60])
    if len(data) < size:
        return None, "psd-tools: %d of %d bytes" % (len(data), size)
    return digest(data[:size]), None


def not_chosen(record, choice):
    """Why the chooser offers no read of layer `choice`, or None: a layer of
    zero width or height has no row in it."""
    if choice == 0:
        return None
    layer = layer_records(record)[choice - 1][0]
    if layer.right == layer.left or layer.bottom == layer.top:
        return "a layer of zero width or height is not in the chooser"
    return None


def layer_planes(record, choice):
    """The delivered planes of layer `choice` (1 = the first record)."""
    records = layer_records(record)
    layer, channels = records[choice - 1]
    width = layer.right - layer.left
    height = layer.bottom - layer.top
    mode = int(record.header.color_mode)
    transparency = COLOUR_CHANNELS[mode] if mode < len(COLOUR_CHANNELS) else None
    plane_map = {}
    planes = 0
    for k, info in enumerate(layer.channel_info):
        cid = int(info.id)
        if cid == LAYER_MASK:
            continue
        planes += 1
        plane = transparency if cid == -1 else cid
        if plane is not None and 0 <= plane < 64:
            plane_map[plane] = k
    result = []
    for plane in range(planes):
        k = plane_map.get(plane)
        if k is None:
            result.append((None, "no channel of the layer gives plane %d" % plane))
            continue
        result.append(decode(channels[k], record, width, height))
    return result


def merged_planes(record):
    header = record.header
    size = plane_bytes(record, header.width, header.height)
    try:
        # One stream of all channels' rows: ImageData.get_data, with the width
        # of decode_width.
        data = decompress(record.image_data.data, record.image_data.compression,
                          decode_width(record, header.width), header.height * header.channels,
                          header.depth, header.version)
    except Exception as error:
        reason = "psd-tools: %s: %s" % (type(error).__name__, str(error)[:60])
        return [(None, reason)] * header.channels
    result = []
    for k in range(header.channels):
        plane = data[k * size:(k + 1) * size]
        if len(plane) < size:
            result.append((None, "psd-tools: %d of %d bytes" % (len(plane), size)))
        else:
            result.append((digest(plane), None))
    return result


def planes(record, choice):
    return merged_planes(record) if choice == 0 else layer_planes(record, choice)
