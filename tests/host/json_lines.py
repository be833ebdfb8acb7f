#!/usr/bin/python3
"""Reads what `laminor --json` wrote, as a script would: strict UTF-8, one
JSON object a line, each held to the fields of schema version 1 (README.md,
"The report for scripts"). Prints each value as PATH=JSON, PATH being the
object's line from 0 and the keys and indexes down to the value, for
example 0/layers/2/folder=7.

    json_lines.py OUT [--list LIST_OUT]

--list: OUT holds one object, and LIST_OUT is what `laminor --list` wrote
for the same document: the chooser's heading and rows in the object must be
those lines, the layers it offers the rows' numbers, and a document without
a chooser must have said so the same way.

Exit status 0 when everything holds, 1 otherwise, with the reason on
standard error."""
import json
import sys

INT, STR, BOOL = "int", "str", "bool"


def nullable(kind):
    return ("null", kind)


RESOURCE = {"id": INT, "name": STR, "size": INT, "position": INT, "damaged": BOOL}
LAYER = {
    "number": INT, "name": STR, "top": INT, "left": INT, "bottom": INT, "right": INT,
    "channels": INT, "blend_mode": STR, "opacity": INT, "fill_opacity": INT,
    "clipping": BOOL, "visible": BOOL, "flags": INT,
    "section": {"layer", "open_folder", "closed_folder", "folder_end"},
    "folder": nullable(INT),
    "kind": {"pixels", "adjustment", "fill", "text", "smart_object", "shape", "3d_or_video"},
    "offered": BOOL, "read_whole": BOOL,
}
ROW = {"number": nullable(INT), "composite": BOOL, "text": STR}
CHOOSER = {"heading": STR, "rows": [ROW]}
PICTURE = {
    "read": {"merged_image", "composite", "layer"},
    "layer": nullable(INT), "written": nullable(STR), "format": nullable({"png", "tiff"}),
}
COMPOSITE = {k: INT for k in ("layers", "adjustments", "effects", "video_3d", "fills",
                              "vector_masks", "unlocated", "unknown_modes",
                              "colour_lookups", "bevels", "satins", "effect_others")}
VERDICT = {
    "damaged": BOOL, "warnings": INT, "warnings_shown": INT, "rows_from_data": INT,
    "rows_without_data": INT, "rows_from_layers": INT, "composite": nullable(COMPOSITE),
}
DOCUMENT = {
    "schema_version": INT, "file": STR, "read_start": nullable(INT), "parsed": nullable(BOOL),
    "format": nullable({"PSD", "PSB"}), "mode": nullable(INT),
    "mode_name": nullable({"bitmap", "grayscale", "indexed", "rgb", "cmyk", "hsl", "hsb",
                           "multichannel", "duotone", "lab"}),
    "depth": nullable(INT), "rows": nullable(INT), "cols": nullable(INT),
    "channels": nullable(INT), "merged_image_is_real": nullable(BOOL),
    "merged_image_is_real_stated": nullable(BOOL), "layers_compose": nullable(BOOL),
    "resources": [RESOURCE], "layers": [LAYER], "chooser": nullable(CHOOSER),
    "picture": nullable(PICTURE), "verdict": nullable(VERDICT), "exit_status": INT,
}


class Invalid(Exception):
    pass


def check(value, kind, path):
    """Raises Invalid unless value is of kind: a name above, a set of the
    strings allowed, ("null", kind), [kind] or {key: kind} with exactly
    those keys."""
    if isinstance(kind, tuple):
        if value is not None:
            check(value, kind[1], path)
    elif kind == INT:
        if type(value) is not int:
            raise Invalid(f"{path}: {value!r} is not an integer")
    elif kind == STR or kind == BOOL:
        if type(value) is not (str if kind == STR else bool):
            raise Invalid(f"{path}: {value!r} is not a {kind}")
    elif isinstance(kind, set):
        if value not in kind:
            raise Invalid(f"{path}: {value!r} is not one of {sorted(kind)}")
    elif isinstance(kind, list):
        if not isinstance(value, list):
            raise Invalid(f"{path}: not a list")
        for i, item in enumerate(value):
            check(item, kind[0], f"{path}/{i}")
    else:
        if not isinstance(value, dict):
            raise Invalid(f"{path}: not an object")
        if set(value) != set(kind):
            raise Invalid(f"{path}: keys {sorted(value)}, not {sorted(kind)}")
        for key, item in value.items():
            check(item, kind[key], f"{path}/{key}")


def unique_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise Invalid(f"a key given twice among {keys}")
    return dict(pairs)


def no_constant(name):
    raise Invalid(f"{name} is not JSON")


def read_objects(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Invalid(f"not UTF-8: {e}")
    # The Windows host's standard output ends its lines with \r\n.
    text = text.replace("\r\n", "\n")
    if text and not text.endswith("\n"):
        raise Invalid("the last line has no line break")
    objects = []
    for n, line in enumerate(text.split("\n")[:-1] if text else []):
        try:
            value = json.loads(line, object_pairs_hook=unique_keys, parse_constant=no_constant)
        except json.JSONDecodeError as e:
            raise Invalid(f"line {n}: {e}")
        check(value, DOCUMENT, str(n))
        if value["schema_version"] != 1:
            raise Invalid(f"line {n}: schema_version {value['schema_version']}")
        objects.append(value)
    return objects


def numbered(row):
    """The row as --list prints it: its number for --layer, + for the composite."""
    mark = "+" if row["composite"] else "" if row["number"] is None else str(row["number"])
    return f"{mark:>4}  {row['text']}"


def same_as_list(document, list_path):
    with open(list_path, "rb") as f:
        listed = f.read().decode("utf-8", errors="replace").replace("\r\n", "\n")
    lines = listed.split("\n")[:-1] if listed else []
    chooser = document["chooser"]
    if chooser is None:
        said = f"{document['file']} has no layers; the merged image is the only picture"
        expected = [said] if document["read_start"] == 0 else []
        if any(layer["offered"] for layer in document["layers"]):
            raise Invalid("layers offered without a chooser")
    else:
        expected = [chooser["heading"]] + [numbered(row) for row in chooser["rows"]]
        rows = [r["number"] for r in chooser["rows"][1:] if r["number"] is not None]
        offered = [layer["number"] for layer in document["layers"] if layer["offered"]]
        if rows != offered:
            raise Invalid(f"the layers offered are {offered}, the rows {rows}")
    if lines != expected:
        raise Invalid(f"--list wrote {lines!r}, the object holds {expected!r}")


def flatten(value, path, out):
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(item, f"{path}/{key}", out)
    elif isinstance(value, list):
        out.append(f"{path}#={len(value)}")
        for i, item in enumerate(value):
            flatten(item, f"{path}/{i}", out)
    else:
        out.append(f"{path}={json.dumps(value)}")


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--list"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        objects = read_objects(argv[1])
        if len(argv) == 4:
            if len(objects) != 1:
                raise Invalid(f"{len(objects)} objects, not one")
            same_as_list(objects[0], argv[3])
    except Invalid as e:
        print(f"json_lines.py: {argv[1]}: {e}", file=sys.stderr)
        return 1
    out = [f"#={len(objects)}"]
    for n, value in enumerate(objects):
        flatten(value, str(n), out)
    sys.stdout.write("".join(line + "\n" for line in out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
