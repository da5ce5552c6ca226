#!/usr/bin/python3
"""Writes the emoji short-code file: one line per emoji image that has a
short code, "short_code name" ended by CR LF, sorted by the emoji name
(code points in lower-case hex joined with "-", as the images are named).

The short codes come from Debian's python3-emoji: the traditional alias
where there is one ("grin", "thumbsup"), else the emoji's English name;
flags are "flag_" and the region's name. Short codes are lower case and
each is used once.
"""
import argparse
import os
import sys

import emoji

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_emoji_images import emoji_names  # noqa: E402

VS16 = 0xFE0F
REGIONAL = range(0x1F1E6, 0x1F200)


def data_of(cps):
    """The python3-emoji record of the sequence, with or without its U+FE0F."""
    forms = [cps, [c for c in cps if c != VS16], cps[:1] + [VS16] + cps[1:]]
    for form in forms:
        record = emoji.EMOJI_DATA.get(''.join(chr(c) for c in form))
        if record:
            return record
    return None


def short_code(cps, record):
    name = record['en'].strip(':')
    if len(cps) == 2 and all(c in REGIONAL for c in cps):
        return 'flag_' + name.lower()
    for alias in record.get('alias', []):
        alias = alias.strip(':')
        if not alias.startswith('flag_for_'):
            return alias.lower()
    return name.lower()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--emoji-test', required=True)
    parser.add_argument('--extra-name', action='append', default=[])
    parser.add_argument('--out', required=True)
    args = parser.parse_args()

    used = set()
    lines = []
    for name in sorted(emoji_names(args.emoji_test, args.extra_name)):
        cps = [int(c, 16) for c in name.split('-')]
        record = data_of(cps)
        if not record:
            continue
        code = short_code(cps, record).replace(' ', '_')
        if code in used:
            continue
        used.add(code)
        lines.append(f'{code} {name}\r\n')
    with open(args.out, 'w', encoding='utf-8', newline='') as out:
        out.writelines(lines)
    qrc = os.path.join(os.path.dirname(args.out), 'emojishortcodes.qrc')
    with open(qrc, 'w', encoding='utf-8') as out:
        out.write('<RCC>\n<qresource prefix="/images/twemojis">\n')
        out.write(f'<file alias="emojidata.txt">{os.path.basename(args.out)}</file>\n')
        out.write('</qresource>\n</RCC>\n')


if __name__ == '__main__':
    main()
