#!/usr/bin/python3
"""Builds the emoji image resource from Debian's Noto Color Emoji font.

Every emoji of the Unicode emoji test data up to EMOJI_VERSION becomes a
72 x 72 PNG named after its code points (lower-case hex joined with "-").
Sequences without a zero-width joiner are named without U+FE0F, joined
sequences keep every code point as listed; keycaps get both forms, since
typed text may carry either. The bitmaps come from the font's colour
bitmap table, found through its character map and ligatures. Writes the
PNGs, a .qrc listing them under /images/twemojis and the licence notice
under /notices.
"""
import argparse
import io
import multiprocessing
import os
import re
import sys

from fontTools.ttLib import TTFont
from PIL import Image

EMOJI_VERSION = 12.1
IMAGE_SIZE = 72
ZWJ, VS16, KEYCAP = 0x200D, 0xFE0F, 0x20E3
STATUSES = ('fully-qualified', 'minimally-qualified', 'unqualified', 'component')
# A 64-colour palette keeps the images at about a third of their full-colour
# size with no difference visible at the sizes they are drawn.
PALETTE_COLOURS = 64

_font = None


def emoji_names(test_path, extra_names):
    names = set(extra_names)
    for line in open(test_path, encoding='utf-8'):
        if not line.strip() or line.startswith('#'):
            continue
        codes, rest = line.split(';', 1)
        status, comment = rest.split('#', 1)
        status = status.strip()
        version = re.search(r'E(\d+\.\d+)', comment)
        if status not in STATUSES or not version or float(version.group(1)) > EMOJI_VERSION:
            continue
        cps = [int(c, 16) for c in codes.split()]
        if ZWJ in cps:
            # A joined sequence is one name only in its full form; a shorter
            # one would end the parse early and split the sequence.
            if status == 'fully-qualified':
                names.add(name_of(cps))
            continue
        names.add(name_of([c for c in cps if c != VS16]))
        if KEYCAP in cps:
            names.add(name_of(cps))
    return sorted(names)


def name_of(cps):
    return '-'.join('%x' % c for c in cps)


def load_font(font_path):
    global _font
    font = TTFont(font_path)
    ligatures = {}
    for lookup in font['GSUB'].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            if sub.LookupType != 4:
                continue
            for first, ligs in sub.ligatures.items():
                for lig in ligs:
                    ligatures[(first,) + tuple(lig.Component)] = lig.LigGlyph
    _font = (font.getBestCmap(), ligatures, font['CBDT'].strikeData[0])


def bitmap_for(name):
    cmap, ligatures, strike = _font
    cps = [int(c, 16) for c in name.split('-') if int(c, 16) != VS16]
    if any(c not in cmap for c in cps):
        return None
    glyphs = tuple(cmap[c] for c in cps)
    glyph = glyphs[0] if len(glyphs) == 1 else ligatures.get(glyphs)
    bitmap = strike.get(glyph) if glyph else None
    return bitmap.imageData if bitmap else None


def write_image(job):
    name, out_dir = job
    data = bitmap_for(name)
    if data is None:
        return name, False
    image = Image.open(io.BytesIO(data)).convert('RGBA')
    side = max(image.width, image.height)
    square = Image.new('RGBA', (side, side), (0, 0, 0, 0))
    square.paste(image, ((side - image.width) // 2, (side - image.height) // 2))
    small = square.resize((IMAGE_SIZE, IMAGE_SIZE), Image.LANCZOS)
    small = small.quantize(colors=PALETTE_COLOURS, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
    small.save(os.path.join(out_dir, name + '.png'), 'PNG', optimize=True)
    return name, True


def write_notice(path, sources):
    with open(path, 'w', encoding='utf-8') as out:
        out.write('The emoji images are made from the Noto Color Emoji font as Debian\n'
                  'ships it (package fonts-noto-color-emoji).\n\n')
        for source in sources:
            out.write(open(source, encoding='utf-8').read())
            out.write('\n')


def write_qrc(path, names):
    with open(path, 'w', encoding='utf-8') as out:
        out.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/images/twemojis">\n')
        for name in names:
            out.write('  <file alias="%s.png">png/%s.png</file>\n' % (name, name))
        out.write('</qresource>\n<qresource prefix="/notices">\n')
        out.write('  <file alias="emoji-images.txt">emoji-images-notice.txt</file>\n')
        out.write('</qresource>\n</RCC>\n')


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--emoji-test', required=True)
    parser.add_argument('--font', required=True)
    parser.add_argument('--licence', action='append', required=True)
    parser.add_argument('--extra-name', action='append', default=[])
    parser.add_argument('--jobs', type=int, default=6)
    parser.add_argument('--out-dir', required=True)
    args = parser.parse_args()

    png_dir = os.path.join(args.out_dir, 'png')
    os.makedirs(png_dir, exist_ok=True)
    names = emoji_names(args.emoji_test, args.extra_name)
    with multiprocessing.Pool(args.jobs, load_font, (args.font,)) as pool:
        results = pool.map(write_image, [(n, png_dir) for n in names], chunksize=64)
    missing = [n for n, ok in results if not ok]
    if missing:
        sys.exit('make_emoji_images: the font has no image for ' + ', '.join(missing))
    write_notice(os.path.join(args.out_dir, 'emoji-images-notice.txt'), args.licence)
    write_qrc(os.path.join(args.out_dir, 'emojiimages.qrc'), names)


if __name__ == '__main__':
    main()
