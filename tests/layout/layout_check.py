#!/usr/bin/env python3
"""Checks every quoted include under src/ against the README's layout table: a folder (or top-level file)
may include only its own folder and what its row lists. A listed folder such as `platform/` admits all
below it; a deeper one such as `platform/windows/supervisor/` admits only what is below that. A sentence
"`<file>` includes nothing of `<folder>/`" in a row's Owns cell forbids that folder to that one file of
the row. Prints each include that breaks the table and exits 1 when there is one; a folder of src/ missing
from the table, or a row or file rule naming nothing that exists, is a break too, so the table cannot drift
from the tree."""
import pathlib
import re
import sys

MODULES = ["discovery/", "registry/", "vendors/"]  # what the table calls "modules"
FILE_RULE = re.compile(r"`([\w.]+\.(?:h|cpp))` includes nothing of `([\w/]+)`")


def folder(text):
    return text.rstrip("/") + "/"


def read_table(readme):
    """{owner: (allowed include prefixes, {file: forbidden prefixes})} from the Layout section's table."""
    text = readme.read_text(encoding="utf-8")
    section = text.split("\n## Layout", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        owner = cells[0].strip("`").rstrip("/")
        allowed = {folder(m) for m in re.findall(r"`([^`]+)`", cells[2])}
        if re.search(r"\bmodules\b", cells[2]):
            allowed.update(MODULES)
        forbidden = {}
        for name, banned in FILE_RULE.findall(cells[1]):
            forbidden.setdefault(name, set()).add(folder(banned))
        rows[owner] = (allowed, forbidden)
    return rows


def owner_of(rel):
    """The table row a source file answers to: its top folder, or the file itself at the top."""
    parts = rel.parts
    return parts[0] if len(parts) > 1 else rel.name


def includes(path):
    """(line number, path) of each quoted include that names a folder."""
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if m and "/" in m.group(1):  # else a file beside this one, or a generated header of the build
            yield n, m.group(1)


def check(root):
    src = root / "src"
    rows = read_table(root / "README.md")
    faults = []
    tops = {p.name for p in src.iterdir() if p.is_dir()} | {p.name for p in src.glob("*.cpp")}
    for top in sorted(tops - rows.keys()):
        faults.append(f"src/{top}: no row in the README's layout table")
    for owner in sorted(rows.keys() - tops):
        faults.append(f"README's layout table: row {owner} names nothing under src/")
    for owner, (_, forbidden) in sorted(rows.items()):
        for name in sorted(forbidden):
            if not (src / owner / name).is_file():
                faults.append(f"README's layout table: row {owner} has a rule for {name}, which is not there")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        owner = owner_of(rel)
        allowed, forbidden = rows.get(owner, (set(), {}))
        if len(rel.parts) > 1:
            allowed = allowed | {folder(owner)}
        banned = forbidden.get(rel.name, set()) if len(rel.parts) == 2 else set()
        for n, target in includes(path):
            if any(target.startswith(b) for b in banned):
                faults.append(f"src/{rel}:{n}: includes {target}, but the table says {rel.name} includes "
                              f"nothing of {', '.join(sorted(banned))}")
            elif not any(target.startswith(a) for a in allowed):
                faults.append(f"src/{rel}:{n}: includes {target}, but {owner} may include only "
                              f"{', '.join(sorted(allowed))}")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    faults = check(root)
    for f in faults:
        print(f)
    print(f"layout: {len(faults)} break(s) of the README's table")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
