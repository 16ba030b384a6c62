"""HEIF box editing for test fixtures: a property (a turn or a mirror) added to a file's primary image.

As a program: heif_properties.py IN OUT PROPERTY... where each PROPERTY is irot=N (N quarter turns anticlockwise)
or imir=A (A: 0 mirrors top to bottom, 1 left to right), in the order given.
"""
import sys


def boxes(data, start, end):
    """{type: (box start, payload start, box end)} of the boxes in data[start:end] (the first of each type)."""
    out = {}
    at = start
    while at + 8 <= end:
        size = int.from_bytes(data[at:at + 4], "big")
        if size < 8 or at + size > end:
            break
        out.setdefault(bytes(data[at + 4:at + 8]), (at, at + 8, at + size))
        at += size
    return out


def property_count(data, ipco):
    count, at = 0, ipco[1]
    while at + 8 <= ipco[2]:
        at += int.from_bytes(data[at:at + 4], "big")
        count += 1
    return count


def heif_with_property(heif, prop):
    """The HEIF with prop (a whole property box) added to ipco and associated with the primary image: the meta box
    and its parents grow, and the item data behind them (mdat) moves along, so its locations are moved too."""
    data = bytearray(heif)
    meta = boxes(data, 0, len(data))[b"meta"]
    inside = boxes(data, meta[1] + 4, meta[2])  # meta is a full box: version and flags first
    pitm, iloc, iprp = inside[b"pitm"], inside[b"iloc"], inside[b"iprp"]
    primary = int.from_bytes(data[pitm[1] + 4:pitm[1] + 6], "big")  # version 0: a 16-bit item ID
    properties = boxes(data, iprp[1], iprp[2])
    ipco, ipma = properties[b"ipco"], properties[b"ipma"]
    index = property_count(data, ipco) + 1
    # ipma: version, flags (bit 0: 15-bit indices), an entry count, then per item its ID, a count, associations.
    version, wide = data[ipma[1]], data[ipma[1] + 3] & 1
    id_size = 4 if version >= 1 else 2
    at = ipma[1] + 8
    insert_at = None
    for _ in range(int.from_bytes(data[ipma[1] + 4:ipma[1] + 8], "big")):
        item = int.from_bytes(data[at:at + id_size], "big")
        count_at = at + id_size
        at = count_at + 1 + data[count_at] * (2 if wide else 1)
        if item == primary:
            data[count_at] += 1
            insert_at = at
    association = (0x8000 | index).to_bytes(2, "big") if wide else bytes((0x80 | index,))  # essential
    # ipma comes after ipco: insert into it first, so that ipco's end is still where it was.
    data[insert_at:insert_at] = association
    data[ipco[2]:ipco[2]] = prop
    delta = len(association) + len(prop)
    for box_start, grown in ((meta[0], delta), (iprp[0], delta), (ipco[0], len(prop)),
                             (ipma[0] + len(prop), len(association))):
        size = int.from_bytes(data[box_start:box_start + 4], "big") + grown
        data[box_start:box_start + 4] = size.to_bytes(4, "big")
    # iloc (after iprp in a phone's files, so moved along then): file offsets (construction method 0) move by delta
    # with the data; offsets into idat (method 1) stay.
    at = iloc[1] + (delta if iloc[0] > iprp[0] else 0)
    version = data[at]
    at += 4
    offset_size, length_size = data[at] >> 4, data[at] & 15
    base_size, index_size = data[at + 1] >> 4, (data[at + 1] & 15 if version >= 1 else 0)
    at += 2
    count_size = 4 if version == 2 else 2
    item_count = int.from_bytes(data[at:at + count_size], "big")
    at += count_size
    for _ in range(item_count):
        at += 4 if version == 2 else 2
        method = 0
        if version >= 1:
            method = data[at + 1] & 15
            at += 2
        at += 2  # data reference index
        base_at = at
        at += base_size
        extents = int.from_bytes(data[at:at + 2], "big")
        at += 2
        if method == 0 and base_size > 0:
            base = int.from_bytes(data[base_at:base_at + base_size], "big") + delta
            data[base_at:base_at + base_size] = base.to_bytes(base_size, "big")
        for _ in range(extents):
            at += index_size
            if method == 0 and base_size == 0:
                offset = int.from_bytes(data[at:at + offset_size], "big") + delta
                data[at:at + offset_size] = offset.to_bytes(offset_size, "big")
            at += offset_size + length_size
    return bytes(data)


def irot(quarter_turns_anticlockwise):
    return (9).to_bytes(4, "big") + b"irot" + bytes((quarter_turns_anticlockwise,))


def imir(axis):
    return (9).to_bytes(4, "big") + b"imir" + bytes((axis,))


def heif_turned(heif, quarter_turns_anticlockwise):
    """The HEIF with its primary image turned: a phone's files already carry an irot (a second one is refused by
    readers), whose angle is then set in place; other files get one added."""
    data = bytearray(heif)
    meta = boxes(data, 0, len(data))[b"meta"]
    iprp = boxes(data, meta[1] + 4, meta[2])[b"iprp"]
    ipco = boxes(data, iprp[1], iprp[2])[b"ipco"]
    existing = boxes(data, ipco[1], ipco[2]).get(b"irot")
    if existing is None:
        return heif_with_property(heif, irot(quarter_turns_anticlockwise))
    data[existing[1]] = quarter_turns_anticlockwise
    return bytes(data)


def main(argv):
    with open(argv[1], "rb") as f:
        data = f.read()
    for spec in argv[3:]:
        name, value = spec.split("=")
        data = heif_turned(data, int(value)) if name == "irot" else heif_with_property(data, imir(int(value)))
    with open(argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
