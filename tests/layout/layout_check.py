#!/usr/bin/env python3
"""Checks every quoted include under src/ against the README's layout table: a folder (or top-level file)
may include only its own folder and the folders its row lists. Prints each include that breaks the table
and exits 1 when there is one; a folder of src/ missing from the table, or a row naming no folder that
exists, is a break too, so the table cannot drift from the tree."""
import pathlib
import re
import sys

MODULES = ["discovery", "registry", "vendors"]  # what the table calls "modules"


def read_table(readme):
    """{owner: set of allowed top-level folders} from the Layout section's table."""
    text = readme.read_text(encoding="utf-8")
    section = text.split("\n## Layout", 1)[1].split("\n## ", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        owner = cells[0].strip("`").rstrip("/")
        allowed = {m.rstrip("/").split("/")[0] for m in re.findall(r"`([^`]+)`", cells[2])}
        if re.search(r"\bmodules\b", cells[2]):
            allowed.update(MODULES)
        rows[owner] = allowed
    return rows


def owner_of(rel):
    """The table row a source file answers to: its top folder, or the file itself at the top."""
    parts = rel.parts
    return parts[0] if len(parts) > 1 else rel.name


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    src = root / "src"
    rows = read_table(root / "README.md")
    faults = []
    tops = {p.name for p in src.iterdir() if p.is_dir()} | {p.name for p in src.glob("*.cpp")}
    for top in sorted(tops - rows.keys()):
        faults.append(f"src/{top}: no row in the README's layout table")
    for owner in sorted(rows.keys() - tops):
        faults.append(f"README's layout table: row {owner} names nothing under src/")
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        rel = path.relative_to(src)
        owner = owner_of(rel)
        allowed = rows.get(owner, set()) | {owner}
        for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m or "/" not in m.group(1):
                continue  # a file beside this one, or a generated header of the build
            target = m.group(1).split("/")[0]
            if target not in allowed:
                faults.append(f"src/{rel}:{n}: includes {m.group(1)}, but {owner} may include only "
                              f"{', '.join(sorted(allowed))}")
    for f in faults:
        print(f)
    print(f"layout: {len(faults)} break(s) of the README's table")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
