#!/usr/bin/env python3
"""Checks that the includes of src/ and tools/ run one way only.

apps -> shell -> subsystems -> contracts -> platform: a folder may include only the folders
listed for it below (and itself). Every quoted include names its folder ("converter/tga.h", not
"tga.h"), and every main() lives in src/apps/ or tools/. Prints each offence and exits 1 when
there is one.

usage: check_include_order.py ROOT   (ROOT holds src/ and tools/)
"""
import re
import sys
from pathlib import Path

MAY_INCLUDE = {
    "platform": set(),
    "contracts": {"platform"},
    "converter": {"platform"},
    "catalogue": {"contracts", "platform"},
    "online": {"contracts", "platform"},
    "previews": {"converter", "contracts", "platform"},
    "details": {"catalogue", "contracts", "platform"},
    "ticked": {"catalogue", "contracts", "platform"},
    "shell": {"catalogue", "details", "previews", "ticked", "online", "converter", "contracts",
              "platform"},
    "apps": {"shell", "catalogue", "details", "previews", "ticked", "online", "converter",
             "contracts", "platform"},
    # Development tools sit beside the product; nothing of the product includes them.
    "sample_maps": {"converter", "platform"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
MAIN = re.compile(r"^\s*int\s+main\s*\(", re.MULTILINE)
SOURCES = ("*.cpp", "*.h")


def folder_of(path: Path, root: Path) -> str:
    parts = path.relative_to(root).parts
    return parts[1]  # src/<folder>/... or tools/<folder>/...


def offences(root: Path):
    for top in ("src", "tools"):
        for pattern in SOURCES:
            for path in sorted((root / top).rglob(pattern)):
                if len(path.relative_to(root).parts) < 3:
                    continue
                folder = folder_of(path, root)
                text = path.read_text(encoding="utf-8", errors="replace")
                where = path.relative_to(root)
                if folder not in MAY_INCLUDE:
                    yield f"{where}: the folder {folder}/ has no place in the layers"
                    continue
                if MAIN.search(text) and folder not in ("apps", "sample_maps"):
                    yield f"{where}: main() outside src/apps/"
                for included in INCLUDE.findall(text):
                    if included.endswith(".moc"):
                        continue
                    target = included.split("/", 1)[0] if "/" in included else None
                    if target is None:
                        yield f'{where}: "{included}" names no folder'
                    elif target != folder and target not in MAY_INCLUDE.get(folder, set()):
                        yield f'{where}: {folder}/ may not include "{included}"'


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = list(offences(Path(sys.argv[1]).resolve()))
    for offence in found:
        print(offence)
    print(f"include order: {len(found)} offence(s)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
