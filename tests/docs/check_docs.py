#!/usr/bin/env python3
"""Checks the manual against the program it describes.

    check_docs.py options PROGRAM SOURCE_DIR
        every option name that `PROGRAM [COMMAND] --help` lists (--long and
        -s) has an entry in the Options section of that command's page under
        docs/, and every option an entry there names is in the help: a new
        option without a page entry fails, and so does a page entry for an
        option that is gone. Only the names are compared, so the help's
        wording, usage lines and epilogue may change freely.

    check_docs.py links SOURCE_DIR
        README.md stays at most 550 lines, and every relative link and image
        of README.md and docs/*.md names a file that exists and, where it
        names a section of a markdown page, a heading that exists.

Exits 0 when everything holds, 1 after printing each problem on a line.
"""

import re
import subprocess
import sys
from pathlib import Path

# The page of each command, by the words that run it.
PAGES = {
    (): "docs/quorvane.md",
    ("surface",): "docs/surface.md",
    ("route",): "docs/route.md",
    ("map",): "docs/map.md",
    ("merge",): "docs/merge.md",
    ("escapeways",): "docs/escapeways.md",
}
README_MAX_LINES = 550
# The sections every command page has, in this order.
PAGE_SECTIONS = ["Synopsis", "Description", "Options", "Examples", "Exit status"]

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def help_options(program, words):
    """The option names of one command's --help: those of its option groups.

    A group is a heading line ("Options:", or the name of any other group of
    options) followed by indented lines; the positionals and subcommands are
    groups too, but name no options. Anything else unindented (the usage
    line, the epilogue) ends a group.
    """
    text = subprocess.run([program, *words, "--help"], capture_output=True, text=True, check=True).stdout
    names = set()
    in_group = False
    for line in text.splitlines():
        if line and not line[0].isspace():
            heading = re.match(r"^([A-Z][\w ]*):\s*$", line)
            in_group = bool(heading) and heading.group(1) not in ("Positionals", "Subcommands")
            continue
        # An option's own line is indented a little; its description's
        # wrapped lines are indented far more and never count.
        match = re.match(r"^ {1,6}(-\S+)", line) if in_group else None
        if match:
            names.update(name for name in match.group(1).split(",") if name.startswith("-"))
    if not names:
        raise SystemExit(f"no options found in the help of {' '.join([program, *words])}")
    return names


def section(text, title):
    """The lines of the level-two section `title`, up to the next level-two heading."""
    lines = strip_code(text).splitlines()
    for start, line in enumerate(lines):
        if line.strip() == f"## {title}":
            end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
            return lines[start + 1:end]
    return None


def documented_options(page_text):
    """The option names of the entries (### headings) of a page's Options section."""
    lines = section(page_text, "Options")
    if lines is None:
        return None
    names = set()
    for line in lines:
        if line.startswith("### "):
            names.update(OPTION.findall(line[4:]))
    return names


def check_options(program, root):
    problems = []
    for words, page in PAGES.items():
        command = " ".join(["quorvane", *words])
        path = root / page
        if not path.is_file():
            problems.append(f"{page}: missing, the page of `{command}`")
            continue
        text = path.read_text()
        headings = [line[3:].strip() for line in strip_code(text).splitlines() if line.startswith("## ")]
        shown = [heading for heading in headings if heading in PAGE_SECTIONS]
        if shown != PAGE_SECTIONS:
            problems.append(f"{page}: sections {shown}, not {PAGE_SECTIONS}")
        documented = documented_options(text)
        if documented is None:
            problems.append(f"{page}: no '## Options' section")
            continue
        listed = help_options(program, list(words))
        for name in sorted(listed - documented):
            problems.append(f"{page}: `{command} --help` lists {name}, which has no entry under Options")
        for name in sorted(documented - listed):
            problems.append(f"{page}: the entry for {name} names an option `{command} --help` does not list")
    return problems


def strip_code(text):
    """The text with fenced code blocks blanked, so that their lines count but never match."""
    out, fenced = [], False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
            out.append("")
            continue
        out.append("" if fenced else line)
    return "\n".join(out)


def slug(heading):
    """The anchor a heading gets: lower case, punctuation dropped, blanks as hyphens."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    for line in strip_code(path.read_text()).splitlines():
        match = re.match(r"^#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not match:
            continue
        base = slug(match.group(1))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def check_links(root):
    problems = []
    readme = root / "README.md"
    count = len(readme.read_text().splitlines())
    if count > README_MAX_LINES:
        problems.append(f"README.md: {count} lines, more than {README_MAX_LINES}")
    pages = [readme, *sorted((root / "docs").glob("*.md"))]
    for page in pages:
        text = strip_code(page.read_text())
        # Inline code spans may show link syntax without being links.
        text = re.sub(r"`[^`\n]*`", "", text)
        for number, line in enumerate(text.splitlines(), 1):
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue  # a web address or mail link, not a file of the repository
                file_part, _, anchor = target.partition("#")
                linked = (page.parent / file_part).resolve() if file_part else page
                where = f"{page.relative_to(root)}:{number}: {target}"
                if not linked.exists():
                    problems.append(f"{where}: no such file")
                elif anchor and linked.suffix == ".md" and anchor not in anchors(linked):
                    problems.append(f"{where}: no such section in {linked.relative_to(root)}")
    return problems


def main(argv):
    if len(argv) == 4 and argv[1] == "options":
        problems = check_options(argv[2], Path(argv[3]).resolve())
    elif len(argv) == 3 and argv[1] == "links":
        problems = check_links(Path(argv[2]).resolve())
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for problem in problems:
        print(problem)
    print(f"{'ok' if not problems else f'{len(problems)} problems'}: {argv[1]}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
