#!/usr/bin/env python3
"""Writes the small TrueType fonts the font tests load, with the standard library only.

Every fixture is the face F (1000 units per em, ascender 800, descender -200, x-height 500,
cap height 700) of rectangle glyphs, or a variant of it:
  F.ttf            the face itself
  NoHyphen.ttf     without U+002D
  NoEllipsis.ttf   without U+2026
  GdefOnly.ttf     with a GDEF table and neither GSUB nor GPOS
  CmapPastEnd.ttf  'Z' mapped to a glyph past the glyph count
  TruncatedGlyf.ttf  the glyf table cut after its first glyph, loca left pointing past it
  F-liga.ttf       own glyphs for f and i, and a GSUB liga feature for ff, fi and ffi
  F-noliga.ttf     U+FB00 to U+FB03 (not U+FB04) mapped to glyphs of their own, no GSUB
  F-c2sc.ttf       a GSUB c2sc feature without lookups, and no smcp

Run it from any folder: python3 make_fixtures.py writes the files beside itself.
"""
import os
import struct

UPEM = 1000

# Glyphs: name, advance, rectangle (x0, y0, x1, y1) or None for an empty glyph.
GLYPHS = [
    ('.notdef', 700, (100, 0, 600, 700)),
    ('space', 250, None),
    ('hyphen', 500, (100, 200, 400, 300)),
    ('ellipsis', 1000, (100, 0, 900, 100)),
    ('capital', 600, (100, 0, 500, 700)),
    ('small', 600, (100, 0, 500, 500)),
]


def base_cmap():
    cmap = {0x20: 1, 0x2D: 2, 0x2026: 3}
    for c in range(ord('A'), ord('Z') + 1):
        cmap[c] = 4
    for c in range(ord('0'), ord('9') + 1):
        cmap[c] = 4
    for c in range(ord('a'), ord('z') + 1):
        cmap[c] = 5
    return cmap


def pad4(data):
    return data + b'\0' * (-len(data) % 4)


def checksum(data):
    data = pad4(data)
    return sum(struct.unpack('>%dI' % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph_bytes(rect):
    if rect is None:
        return b''
    x0, y0, x1, y1 = rect
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    out = struct.pack('>hhhhh', 1, x0, y0, x1, y1)
    out += struct.pack('>HH', 3, 0)  # end of the contour, no instructions
    out += bytes([1, 1, 1, 1])  # on-curve, 16-bit deltas
    px = py = 0
    xs = ys = b''
    for x, y in points:
        xs += struct.pack('>h', x - px)
        ys += struct.pack('>h', y - py)
        px, py = x, y
    return pad4(out + xs + ys)


def cmap_table(cmap):
    chars = sorted(cmap)
    segments = [(c, c, (cmap[c] - c) & 0xFFFF) for c in chars] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 * (1 << (n.bit_length() - 1))
    selector = (n.bit_length() - 1)
    sub = struct.pack('>HHHHHHH', 4, 0, 0, 2 * n, search, selector, 2 * n - search)
    sub += b''.join(struct.pack('>H', e) for _, e, _ in segments) + b'\0\0'
    sub += b''.join(struct.pack('>H', s) for s, _, _ in segments)
    sub += b''.join(struct.pack('>H', d) for _, _, d in segments)
    sub += b'\0\0' * n
    sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
    return struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub


def name_table(family):
    names = [(1, family), (2, 'Regular'), (4, family + ' Regular'), (6, family.replace(' ', '') + '-Regular')]
    records = b''
    strings = b''
    for name_id, text in names:
        data = text.encode('utf-16-be')
        records += struct.pack('>HHHHHH', 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack('>HHH', 0, len(names), 6 + len(records)) + records + strings


def gsub_table(features, ligatures=None):
    """GSUB with the scripts DFLT and latn, whose default language systems list every
    feature; features: (tag, lookup indices); ligatures: first glyph -> [(components after
    it, ligature glyph)] in one ligature lookup."""
    # Scripts: each a Script table with a default LangSys and no other language systems.
    langsys = struct.pack('>HHH', 0, 0xFFFF, len(features)) + b''.join(
        struct.pack('>H', i) for i in range(len(features)))
    script = struct.pack('>HH', 4, 0) + langsys
    tags = [b'DFLT', b'latn']
    script_list = struct.pack('>H', len(tags))
    at = 2 + 6 * len(tags)
    for tag in tags:
        script_list += struct.pack('>4sH', tag, at)
        at += len(script)
    script_list += script * len(tags)
    feature_list = struct.pack('>H', len(features))
    bodies = b''
    at = 2 + 6 * len(features)
    for tag, lookups in features:
        body = struct.pack('>HH', 0, len(lookups)) + b''.join(struct.pack('>H', i) for i in lookups)
        feature_list += struct.pack('>4sH', tag, at + len(bodies))
        bodies += body
    feature_list += bodies
    lookups = []
    if ligatures:
        firsts = sorted(ligatures)
        sets = []
        for first in firsts:
            entries = [struct.pack('>HH', glyph, len(rest) + 1) + b''.join(struct.pack('>H', g) for g in rest)
                       for rest, glyph in ligatures[first]]
            head = struct.pack('>H', len(entries))
            at = 2 + 2 * len(entries)
            offsets = b''
            for entry in entries:
                offsets += struct.pack('>H', at)
                at += len(entry)
            sets.append(head + offsets + b''.join(entries))
        coverage = struct.pack('>HH', 1, len(firsts)) + b''.join(struct.pack('>H', g) for g in firsts)
        at = 6 + 2 * len(sets)
        subtable = struct.pack('>HHH', 1, at, len(sets))
        at += len(coverage)
        for data in sets:
            subtable += struct.pack('>H', at)
            at += len(data)
        subtable += coverage + b''.join(sets)
        lookups.append(struct.pack('>HHHH', 4, 0, 1, 8) + subtable)
    lookup_list = struct.pack('>H', len(lookups))
    at = 2 + 2 * len(lookups)
    for lookup in lookups:
        lookup_list += struct.pack('>H', at)
        at += len(lookup)
    lookup_list += b''.join(lookups)
    at = 10
    header = struct.pack('>HHHHH', 1, 0, at, at + len(script_list), at + len(script_list) + len(feature_list))
    return header + script_list + feature_list + lookup_list


def build(family, cmap, extra=None, truncate_glyf=False, glyphs=GLYPHS):
    glyf = b''
    loca = []
    for _, _, rect in glyphs:
        loca.append(len(glyf))
        glyf += glyph_bytes(rect)
    loca.append(len(glyf))
    if truncate_glyf:
        glyf = glyf[:len(glyph_bytes(glyphs[0][2]))]
    count = len(glyphs)
    tables = {
        b'head': struct.pack('>IIIIHHqqhhhhHHhhh', 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UPEM, 0, 0,
                             0, 0, 900, 700, 0, 8, 2, 1, 0),
        b'hhea': struct.pack('>Ihhh' + 'Hhhh' + 'hhh' + 'hhhh' + 'hH', 0x00010000, 800, -200, 0,
                             1000, 0, 0, 900, 1, 0, 0, 0, 0, 0, 0, 0, count),
        b'maxp': struct.pack('>IHHHHHHHHHHHHHH', 0x00010000, count, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b'OS/2': struct.pack('>HhHHH' + 'h' * 11, 4, 600, 400, 5, 0, 650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0)
        + bytes(10) + struct.pack('>IIII', 1, 0, 0, 0) + b'FLMR'
        + struct.pack('>HHHhhhHHIIhhHHH', 0x40, 0x20, 0x2026, 800, -200, 0, 800, 200, 1, 0, 500, 700, 0, 0x20, 1),
        b'hmtx': b''.join(struct.pack('>Hh', adv, rect[0] if rect else 0) for _, adv, rect in glyphs),
        b'cmap': cmap_table(cmap),
        b'loca': b''.join(struct.pack('>I', o) for o in loca),
        b'glyf': glyf,
        b'post': struct.pack('>IIhhIIIII', 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
        b'name': name_table(family),
    }
    if extra:
        tables.update(extra)
    tags = sorted(tables)
    n = len(tags)
    search = 16 * (1 << (n.bit_length() - 1))
    header = struct.pack('>IHHHH', 0x00010000, n, search, n.bit_length() - 1, 16 * n - search)
    offset = 12 + 16 * n
    directory = b''
    body = b''
    for tag in tags:
        data = tables[tag]
        directory += struct.pack('>4sIII', tag, checksum(data), offset + len(body), len(data))
        body += pad4(data)
    font = bytearray(header + directory + body)
    head_at = offset + sum(len(pad4(tables[t])) for t in tags[:tags.index(b'head')])
    struct.pack_into('>I', font, head_at + 8, (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    cmap = base_cmap()
    no_hyphen = dict(cmap)
    del no_hyphen[0x2D]
    no_ellipsis = dict(cmap)
    del no_ellipsis[0x2026]
    past_end = dict(cmap)
    past_end[ord('Z')] = 40000
    gdef = struct.pack('>HHHHHH', 1, 0, 0, 0, 0, 0)
    # f 700 units wide: 10.5 pixels at 15.
    liga_glyphs = GLYPHS + [('f', 700, (100, 0, 600, 700)), ('i', 300, (100, 0, 200, 500)),
                            ('f_f', 1100, (100, 0, 1000, 700)), ('f_i', 900, (100, 0, 800, 700)),
                            ('f_f_i', 1300, (100, 0, 1200, 700))]
    liga_cmap = dict(cmap)
    liga_cmap[ord('f')] = 6
    liga_cmap[ord('i')] = 7
    liga = gsub_table([(b'liga', [0])], {6: [((6, 7), 10), ((6,), 8), ((7,), 9)]})
    noliga_glyphs = GLYPHS + [('f_f', 1100, (100, 0, 1000, 700)), ('f_i', 900, (100, 0, 800, 700)),
                              ('f_l', 900, (100, 0, 800, 700)), ('f_f_i', 1300, (100, 0, 1200, 700))]
    noliga_cmap = dict(cmap)
    for i, c in enumerate(range(0xFB00, 0xFB04)):
        noliga_cmap[c] = 6 + i
    fixtures = {
        'F.ttf': build('Folimor Test F', cmap),
        'NoHyphen.ttf': build('Folimor Test NoHyphen', no_hyphen),
        'NoEllipsis.ttf': build('Folimor Test NoEllipsis', no_ellipsis),
        'GdefOnly.ttf': build('Folimor Test GdefOnly', cmap, {b'GDEF': gdef}),
        'CmapPastEnd.ttf': build('Folimor Test CmapPastEnd', past_end),
        'TruncatedGlyf.ttf': build('Folimor Test TruncatedGlyf', cmap, truncate_glyf=True),
        'F-liga.ttf': build('Folimor Test F Liga', liga_cmap, {b'GSUB': liga}, glyphs=liga_glyphs),
        'F-noliga.ttf': build('Folimor Test F NoLiga', noliga_cmap, glyphs=noliga_glyphs),
        'F-c2sc.ttf': build('Folimor Test F C2sc', cmap, {b'GSUB': gsub_table([(b'c2sc', [])])}),
    }
    for name, data in fixtures.items():
        with open(os.path.join(here, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    main()
