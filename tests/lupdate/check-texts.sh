#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt's string extractor must find every window text under the form's context
# "MainWin": each tr("…") and QT_TR_NOOP("…") of the form and the cleaning
# run, and no other.
set -euo pipefail
src=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! command -v lupdate >/dev/null; then
    echo "SKIP: lupdate_finds_window_texts: lupdate is missing (qttools5-dev-tools; scripts/test installs it)"
    exit 77
fi
lupdate -silent -no-obsolete -I "$src" "$src/form" "$src/cleaning" -ts "$out/dusquill.ts" >/dev/null
# The sources of the MainWin context, one a line, entities read back.
python3 - "$out/dusquill.ts" >"$out/extracted" <<'PY'
import sys, xml.etree.ElementTree as ET
for context in ET.parse(sys.argv[1]).getroot().iter('context'):
    if context.findtext('name') == 'MainWin':
        for message in context.iter('message'):
            print(message.findtext('source').replace('\n', '\\n'))
PY
# A text may be written as adjacent literals over several lines, as the
# compiler and lupdate join them.
python3 - "$src"/form/*.cpp "$src"/cleaning/*.cpp <<'PY' | sort -u >"$out/called"
import re, sys
call = re.compile(r'\b(?:tr\(|QT_TR_NOOP\(|QT_TRANSLATE_NOOP\("MainWin",\s*)\s*((?:"(?:[^"\\]|\\.)*"\s*)+)')
piece = re.compile(r'"((?:[^"\\]|\\.)*)"')
for name in sys.argv[1:]:
    for found in call.finditer(open(name, encoding='utf-8').read()):
        print(''.join(piece.findall(found.group(1))).replace('\\\\', '\\'))
PY
sort -u "$out/extracted" >"$out/extracted.sorted"
if ! diff -u "$out/called" "$out/extracted.sorted"; then
    echo "lupdate's MainWin context differs from the texts the code translates" >&2
    exit 1
fi
for text in "确定" "清理完成" "本次共清理文件" "这些文件和文件夹共占用 %1，清空回收站后即可释放。"; do
    grep -qxF "$text" "$out/extracted.sorted" || { echo "lupdate lacks \"$text\"" >&2; exit 1; }
done
echo "lupdate finds all $(wc -l <"$out/called") window texts under MainWin"
