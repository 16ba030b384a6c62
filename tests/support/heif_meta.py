"""HEIF item editing for test fixtures: a file's meta box read into its items (types, locations, property
associations, references), changed, and written back, with the data behind the meta box moved along.

As a program: heif_meta.py IN OUT EDIT... where each EDIT is one of (ITEM is an item ID, or "primary"):
  grid=ROWSxCOLUMNS:TILE,TILE,...   the primary grid made of these tiles, row by row (a tile may come again); its
                                    output size (and ispe) is the tiles' size times the rows and columns
  compact                           only the primary and its tiles kept, their data packed into one mdat box
  primary=ITEM                      ITEM the primary image, shown (a phone hides its tiles)
  ipma-wide                         the first ipma box written with 15-bit property indices
  ipma-entry=ITEM:INDEX,...         another entry for ITEM in the first ipma box (15-bit when an index needs it)
  ipma-box=ITEM:INDEX,...[:wide]    another ipma box after the first, with one entry for ITEM (15-bit when an index
                                    needs it or when asked)
  iloc-repeat=ITEM:TIMES[:EXTENTS]  TIMES more iloc entries naming ITEM: copies of its entry, or EXTENTS extents
                                    each over all the data after the meta box
  extents=ITEM:TIMES                ITEM's extent repeated TIMES in its one entry
  extent-past=ITEM                  ITEM's extent one byte longer than the file (or idat) it lies in
  iref-again=ITEM                   another dimg reference from ITEM after its own, to its tiles in reverse order
  infe-before=ITEM:TYPE             another item info entry for ITEM, of TYPE, before its own
  property=ITEM:TYPE:HEX             a property box of TYPE holding HEX added to ipco, and associated with ITEM after its own
  base-wrap=ITEM                    ITEM's location given as a base offset and an extent offset whose 64-bit sum
                                    wraps around to where the data lies
"""
import struct
import sys


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def children(data, start, end):
    """[(type, payload start, box end)] of the boxes in data[start:end]; sizes 1 (64-bit) and 0 (to the end) read."""
    out = []
    at = start
    while at + 8 <= end:
        size, kind, header = int.from_bytes(data[at:at + 4], "big"), bytes(data[at + 4:at + 8]), 8
        if size == 1:
            size, header = int.from_bytes(data[at + 8:at + 16], "big"), 16
        elif size == 0:
            size = end - at
        if size < header or at + size > end:
            raise ValueError("damaged box at %d" % at)
        out.append((kind, at + header, at + size))
        at += size
    return out


def number(data, at, size):
    return int.from_bytes(data[at:at + size], "big"), at + size


class Heif:
    def __init__(self, data):
        self.data = bytes(data)
        top = children(self.data, 0, len(self.data))
        meta = next(b for b in top if b[0] == b"meta")
        self.meta_start, self.meta_end = meta[1] - 8, meta[2]
        self.meta_header = self.data[meta[1]:meta[1] + 4]
        self.tail = self.data[self.meta_end:]
        self.boxes = []  # [type, payload] in order; the ones edited here are parsed below
        for kind, start, end in children(self.data, meta[1] + 4, meta[2]):
            payload = self.data[start:end]
            self.boxes.append([kind, payload])
            if kind == b"pitm":
                self.primary = number(payload, 4, 2 if payload[0] == 0 else 4)[0]
            elif kind == b"iinf":
                self._read_iinf(payload)
            elif kind == b"iloc":
                self._read_iloc(payload)
            elif kind == b"iref":
                self._read_iref(payload)
            elif kind == b"iprp":
                self._read_iprp(payload)
            elif kind == b"idat":
                self.idat = payload

    # --- reading

    def _read_iinf(self, p):
        self.iinf_version = p[0]
        at = 4 + (2 if p[0] == 0 else 4)
        self.infe = []  # [(item ID, whole infe box)]
        for kind, start, end in children(p, at, len(p)):
            self.infe.append((number(p, start + 4, 2 if p[start] == 2 else 4)[0], bytes(p[start - 8:end])))

    def _read_iloc(self, p):
        self.iloc_version = p[0]
        self.offset_size, self.length_size = p[4] >> 4, p[4] & 15
        self.base_size = p[5] >> 4
        self.index_size = p[5] & 15 if p[0] >= 1 else 0
        count, at = number(p, 6, 2 if p[0] < 2 else 4)
        self.locations = []  # {id, method, reference, base, extents: [[index, offset, length]]}
        for _ in range(count):
            item, at = number(p, at, 2 if p[0] < 2 else 4)
            method = 0
            if p[0] >= 1:
                method, at = number(p, at, 2)
                method &= 15
            reference, at = number(p, at, 2)
            base, at = number(p, at, self.base_size)
            extent_count, at = number(p, at, 2)
            extents = []
            for _ in range(extent_count):
                index, at = number(p, at, self.index_size)
                offset, at = number(p, at, self.offset_size)
                length, at = number(p, at, self.length_size)
                extents.append([index, offset, length])
            self.locations.append({"id": item, "method": method, "reference": reference, "base": base,
                                   "extents": extents})

    def _read_iref(self, p):
        self.iref_version = p[0]
        size = 2 if p[0] == 0 else 4
        self.references = []  # [type, from, [to]]
        for kind, start, end in children(p, 4, len(p)):
            source, at = number(p, start, size)
            count, at = number(p, at, 2)
            targets = []
            for _ in range(count):
                target, at = number(p, at, size)
                targets.append(target)
            self.references.append([kind, source, targets])

    def _read_iprp(self, p):
        self.iprp = []  # ["ipco", [[type, payload]]] | ["ipma", {version, flags, entries}] | [type, payload]
        for kind, start, end in children(p, 0, len(p)):
            if kind == b"ipco":
                self.iprp.append([kind, [[k, bytes(p[s:e])] for k, s, e in children(p, start, end)]])
            elif kind == b"ipma":
                version, flags = p[start], int.from_bytes(p[start + 1:start + 4], "big")
                count, at = number(p, start + 4, 4)
                entries = []  # [item ID, [(essential, index)]]
                for _ in range(count):
                    item, at = number(p, at, 2 if version < 1 else 4)
                    associations = []
                    for _ in range(p[at]):
                        value, _ = number(p, at + 1 + len(associations) * (2 if flags & 1 else 1),
                                          2 if flags & 1 else 1)
                        top = 0x8000 if flags & 1 else 0x80
                        associations.append((bool(value & top), value & (top - 1)))
                    at += 1 + len(associations) * (2 if flags & 1 else 1)
                    entries.append([item, associations])
                self.iprp.append([kind, {"version": version, "flags": flags, "entries": entries}])
            else:
                self.iprp.append([kind, bytes(p[start:end])])

    # --- looking up

    def properties(self):
        return next(value for kind, value in self.iprp if kind == b"ipco")

    def ipmas(self):
        return [value for kind, value in self.iprp if kind == b"ipma"]

    def location(self, item):
        return next(entry for entry in self.locations if entry["id"] == item)

    def associations(self, item):
        return next(entry[1] for entry in self.ipmas()[0]["entries"] if entry[0] == item)

    def tiles(self):
        return next(r[2] for r in self.references if r[0] == b"dimg" and r[1] == self.primary)

    def item(self, name):
        return self.primary if name == "primary" else int(name)

    def source_size(self, entry):
        """The size of what an entry's offsets count in: idat, or the file as written."""
        return len(self.idat) if entry["method"] == 1 else self.meta_end + len(self.tail)

    # --- edits

    def make_grid(self, rows, columns, tiles):
        properties = self.properties()
        ispe = next(properties[i - 1][1] for _, i in self.associations(tiles[0]) if properties[i - 1][0] == b"ispe")
        tile_width, tile_height = struct.unpack(">II", ispe[4:12])
        width, height = columns * tile_width, rows * tile_height
        grid = self.location(self.primary)
        assert grid["method"] == 1 and width < 65536 and height < 65536
        self.idat = bytes((0, 0, rows - 1, columns - 1)) + struct.pack(">HH", width, height)
        grid["extents"] = [[0, 0, len(self.idat)]]
        next(r for r in self.references if r[0] == b"dimg" and r[1] == self.primary)[2] = list(tiles)
        # The grid's own ispe: changed in place when no other item has it, otherwise a new one.
        users = {}
        for ipma in self.ipmas():
            for item, associations in ipma["entries"]:
                for _, index in associations:
                    users.setdefault(index, set()).add(item)
        own = self.associations(self.primary)
        for n, (essential, index) in enumerate(own):
            if index and properties[index - 1][0] == b"ispe":
                payload = properties[index - 1][1][:4] + struct.pack(">II", width, height)
                if users[index] == {self.primary}:
                    properties[index - 1][1] = payload
                else:
                    properties.append([b"ispe", payload])
                    own[n] = (essential, len(properties))

    def make_primary(self, item):
        self.primary = item
        at = next(n for n, (i, _) in enumerate(self.infe) if i == item)
        infe = bytearray(self.infe[at][1])
        infe[11] &= 0xFE  # flags: not hidden
        self.infe[at] = (item, bytes(infe))

    def compact(self):
        keep = {self.primary, *self.tiles()}
        self.infe = [(item, infe) for item, infe in self.infe if item in keep]
        self.locations = [entry for entry in self.locations if entry["id"] in keep]
        for ipma in self.ipmas():
            ipma["entries"] = [entry for entry in ipma["entries"] if entry[0] in keep]
        self.references = [r for r in self.references if r[1] in keep and all(t in keep for t in r[2])]
        packed = bytearray()
        for entry in self.locations:
            if entry["method"] != 0:
                continue
            for extent in entry["extents"]:
                start = entry["base"] + extent[1]
                extent[1] = self.meta_end + 8 + len(packed) - entry["base"]
                packed += self.data[start:start + extent[2]]
        self.tail = box(b"mdat", bytes(packed))

    def widen_ipma(self):
        self.ipmas()[0]["flags"] |= 1

    def add_ipma_entry(self, item, indices):
        ipma = self.ipmas()[0]
        if max(indices) > 127:
            self.widen_ipma()
        ipma["entries"].append([item, [(True, i) for i in indices]])

    def add_ipma_box(self, item, indices, wide=False):
        entries = [[item, [(True, i) for i in indices]]]
        ipma = {"version": 0, "flags": 1 if wide or max(indices) > 127 else 0, "entries": entries}
        at = max(n for n, (kind, _) in enumerate(self.iprp) if kind == b"ipma")
        self.iprp.insert(at + 1, [b"ipma", ipma])

    def repeat_reference(self, item):
        at, reference = next((n, r) for n, r in enumerate(self.references) if r[0] == b"dimg" and r[1] == item)
        self.references.insert(at + 1, [b"dimg", item, reference[2][::-1]])

    def info_before(self, item, kind):
        at, infe = next((n, infe) for n, (i, infe) in enumerate(self.infe) if i == item)
        version = infe[8]
        id_end = 12 + (2 if version == 2 else 4)
        other = infe[8:id_end] + b"\0\0" + kind.encode("ascii") + b"\0"
        self.infe.insert(at, (item, box(b"infe", other)))

    def add_property(self, item, kind, payload):
        properties = self.properties()
        properties.append([kind, payload])
        self.associations(item).append((True, len(properties)))

    def repeat_location(self, item, times, extents=0):
        first = self.location(item)
        for _ in range(times):
            if extents:
                whole = [0, self.meta_end, len(self.tail)]
                self.locations.append({"id": item, "method": 0, "reference": 0, "base": 0,
                                       "extents": [list(whole) for _ in range(extents)]})
            else:
                self.locations.append({**first, "extents": [list(e) for e in first["extents"]]})

    def repeat_extent(self, item, times):
        entry = self.location(item)
        entry["extents"] = [list(entry["extents"][0]) for _ in range(times)]

    def extent_past(self, item):
        entry = self.location(item)
        extent = entry["extents"][0]
        extent[2] = self.source_size(entry) - entry["base"] - extent[1] + 1

    def wrap_base(self, item):
        self.offset_size = self.base_size = 8
        entry = self.location(item)
        entry["base"] = (1 << 64) - (1 << 40)
        entry["extents"][0][1] += 1 << 40

    # --- writing

    def _iloc(self, shift):
        v = self.iloc_version
        out = [bytes((v, 0, 0, 0, self.offset_size << 4 | self.length_size, self.base_size << 4 | self.index_size)),
               len(self.locations).to_bytes(2 if v < 2 else 4, "big")]
        for entry in self.locations:
            out.append(entry["id"].to_bytes(2 if v < 2 else 4, "big"))
            if v >= 1:
                out.append(entry["method"].to_bytes(2, "big"))
            out.append(entry["reference"].to_bytes(2, "big"))
            out.append(entry["base"].to_bytes(self.base_size, "big") + len(entry["extents"]).to_bytes(2, "big"))
            for index, offset, length in entry["extents"]:
                # Data in the file after the meta box moves with it (the base offset may wrap around).
                if entry["method"] == 0 and (entry["base"] + offset) % (1 << 64) >= self.meta_end:
                    offset += shift
                out.append(index.to_bytes(self.index_size, "big") + offset.to_bytes(self.offset_size, "big") +
                           length.to_bytes(self.length_size, "big"))
        return b"".join(out)

    def _ipma(self, ipma):
        wide = ipma["flags"] & 1
        out = bytes((ipma["version"],)) + ipma["flags"].to_bytes(3, "big") + len(ipma["entries"]).to_bytes(4, "big")
        for item, associations in ipma["entries"]:
            out += item.to_bytes(2 if ipma["version"] < 1 else 4, "big") + bytes((len(associations),))
            for essential, index in associations:
                top = 0x8000 if wide else 0x80
                assert index < top
                out += ((top if essential else 0) | index).to_bytes(2 if wide else 1, "big")
        return out

    def _meta(self, shift):
        out = b""
        for kind, payload in self.boxes:
            if kind == b"iinf":
                count = len(self.infe).to_bytes(2 if self.iinf_version == 0 else 4, "big")
                payload = payload[:4] + count + b"".join(infe for _, infe in self.infe)
            elif kind == b"iloc":
                payload = self._iloc(shift)
            elif kind == b"iref":
                size = 2 if self.iref_version == 0 else 4
                payload = payload[:4] + b"".join(
                    box(r[0], r[1].to_bytes(size, "big") + len(r[2]).to_bytes(2, "big") +
                        b"".join(t.to_bytes(size, "big") for t in r[2])) for r in self.references)
            elif kind == b"iprp":
                payload = b""
                for child, value in self.iprp:
                    if child == b"ipco":
                        payload += box(child, b"".join(box(k, p) for k, p in value))
                    elif child == b"ipma":
                        payload += box(child, self._ipma(value))
                    else:
                        payload += box(child, value)
            elif kind == b"idat":
                payload = self.idat
            elif kind == b"pitm":
                payload = payload[:4] + self.primary.to_bytes(2 if payload[0] == 0 else 4, "big")
            out += box(kind, payload)
        return box(b"meta", self.meta_header + out)

    def bytes(self):
        # The meta box's size does not depend on the offsets in it: written once to learn it, then for good.
        shift = len(self._meta(0)) - (self.meta_end - self.meta_start)
        return self.data[:self.meta_start] + self._meta(shift) + self.tail


def edited(data, edits):
    heif = Heif(data)
    for edit in edits:
        name, _, value = edit.partition("=")
        args = value.split(":") if value else []
        if name == "grid":
            rows, columns = (int(n) for n in args[0].split("x"))
            heif.make_grid(rows, columns, [int(t) for t in args[1].split(",")])
        elif name == "primary":
            heif.make_primary(heif.item(args[0]))
        elif name == "compact":
            heif.compact()
        elif name == "ipma-wide":
            heif.widen_ipma()
        elif name == "ipma-entry":
            heif.add_ipma_entry(heif.item(args[0]), [int(i) for i in args[1].split(",")])
        elif name == "ipma-box":
            heif.add_ipma_box(heif.item(args[0]), [int(i) for i in args[1].split(",")], args[2:] == ["wide"])
        elif name == "iloc-repeat":
            heif.repeat_location(heif.item(args[0]), int(args[1]), int(args[2]) if len(args) > 2 else 0)
        elif name == "extents":
            heif.repeat_extent(heif.item(args[0]), int(args[1]))
        elif name == "extent-past":
            heif.extent_past(heif.item(args[0]))
        elif name == "iref-again":
            heif.repeat_reference(heif.item(args[0]))
        elif name == "infe-before":
            heif.info_before(heif.item(args[0]), args[1])
        elif name == "property":
            heif.add_property(heif.item(args[0]), args[1].encode("ascii"), bytes.fromhex(args[2]))
        elif name == "base-wrap":
            heif.wrap_base(heif.item(args[0]))
        else:
            raise ValueError("unknown edit " + edit)
        heif = Heif(heif.bytes())
    return heif.bytes()


def main(argv):
    with open(argv[1], "rb") as f:
        data = f.read()
    with open(argv[2], "wb") as f:
        f.write(edited(data, argv[3:]))


if __name__ == "__main__":
    main(sys.argv)
