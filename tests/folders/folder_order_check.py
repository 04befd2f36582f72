#!/usr/bin/env python3
"""The order between the top source folders (docs/architecture.md, "Folders and libraries"): a
folder includes only folders below it, and the core folders include no Qt header outside their
qt/ subfolder. Prints each offending include and exits with 1 when there is one.

Usage: folder_order_check.py <source folder>
"""
import pathlib
import re
import sys

# Lower numbers lie lower; folders of the same rank stand side by side and include neither other.
RANK = {"mylib": 0, "capture": 1, "imaging": 2, "media": 3, "settings": 4, "help": 4,
        "app": 5, "cli": 5, "main": 6}
QT_FREE = ["mylib", "capture", "imaging", "media", "settings"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def sources(folder):
    return sorted(p for p in folder.rglob("*") if p.suffix in (".h", ".cpp"))


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for top, rank in RANK.items():
        for path in sources(root / top):
            inside_qt = "qt" in path.relative_to(root / top).parts[:-1]
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quote, name = m.groups()
                where = f"{path.relative_to(root)}:{number}: {name}"
                target = name.split("/")[0]
                if quote == '"' and target in RANK and target != top and RANK[target] >= rank:
                    faults.append(f"{where}: {top}/ may not include {target}/")
                if (quote == "<" and top in QT_FREE and not inside_qt
                        and re.match(r"Q[A-Za-z]", name)):
                    faults.append(f"{where}: {top}/ outside {top}/qt/ is free of Qt")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"folder order kept in {len(RANK)} folders")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
