#!/usr/bin/env python3
"""Checks the trainer's guide against the program it describes.

- Every page renders with pandoc without a warning.
- Every picture it shows exists and is one that scripts/screenshots.sh makes.
- Every link to another page (and its #anchor) or file of the sources exists.
- Every command it names (`Name`, `Name=Value`, --command [@MS:]Name[=Value], Set_Name/Get_Name)
  exists in `kordavex3 --list-commands`, with a value of its enumeration where it has one.
- Every option it names exists in the --help of the program it belongs to (kordavex3,
  kx-classroomd or classroom-db.sh).
- Every menu item it names as **Menu → Item** exists in that menu of the main window.

Usage: check_guide.py --guide DIR --program KORDAVEX3 [--classroomd KX-CLASSROOMD]
       --menus MainMenus.cpp --form MainForm.cpp --db-script classroom-db.sh
       --screenshots screenshots.sh --pandoc PANDOC -- PANDOC-OPTIONS...
"""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

ARROW = "\u2192"
TOP_MENUS = ["File", "Parameters", "Rhythms", "Blocks", "Interface", "Macro", "Classroom", "Demos", "Help"]
MENU_TABLES = {"KParameters": "Parameters", "KParameterDialogs": "Parameters", "KRhythms": "Rhythms",
               "KBlocks": "Blocks", "KDemos": "Demos", "KInterfaceDialogs": "Interface",
               "KMacroItems": "Macro", "KClassroomItems": "Classroom"}
FORM_MENUS = {"FFileMenu": "File", "FReopenMenu": "File", "FHelpMenu": "Help", "FParametersMenu": "Parameters"}
CMD_SPAN = re.compile(r"^([A-Z][A-Za-z0-9_]*)(?:=(\S+))?$")
CMD_OPTION = re.compile(r"--command[ =](?:@\d+:)?([A-Za-z][A-Za-z0-9_]*)(?:=([^\s\\]+))?")
SET_GET = re.compile(r"\b[SG]et_([A-Za-z][A-Za-z0-9_]*)")
OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z0-9-]*)")


def caption(text):
    return text.replace("&&", "\0").replace("&", "").replace("\0", "&").strip()


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def load_commands(program):
    out = run([program, "--list-commands"]).stdout.splitlines()
    commands = {}
    for line in out[1:]:
        cols = line.split("\t")
        if len(cols) < 5:
            continue
        values = set(cols[4].split(",")) if re.match(r"^[a-zA-Z]", cols[4]) else None
        for name in (cols[1], cols[2]):
            if name != "-":
                commands[name] = values
    if not commands:
        sys.exit("no commands from %s --list-commands" % program)
    return commands


def help_options(args):
    res = run(args)
    return set(OPTION.findall(res.stdout + res.stderr))


def load_menus(menus_file, form_file):
    menus = {m: set() for m in TOP_MENUS}
    text = open(menus_file, encoding="utf-8").read()
    for table, body in re.findall(r"constexpr std::array(?:<[^>]*>)?\s+(K\w+)\{(.*?)\};", text, re.S):
        menu = MENU_TABLES.get(table)
        if not menu:
            continue
        rows = re.findall(r"TMenuCommand\{[^,]+,\s*\"[^\"]*\",\s*\"([^\"]*)\"", body)
        rows += re.findall(r"TMenuDialog\{\s*\"[^\"]*\",\s*\"([^\"]*)\"", body)
        if not rows:
            rows = re.findall(r"\"([^\"]*)\"", body)
        menus[menu].update(caption(r) for r in rows if r)
    form = open(form_file, encoding="utf-8").read()
    for var, cap in re.findall(r"Add\((F\w+Menu),\s*\"[^\"]*\",\s*QStringLiteral\(\"([^\"]*)\"\)", form):
        if var in FORM_MENUS:
            menus[FORM_MENUS[var]].add(caption(cap))
    for cap in re.findall(r"FFileMenu->addMenu\(QStringLiteral\(\"([^\"]*)\"\)\)", form):
        menus["File"].add(caption(cap))
    help_table = re.search(r"\} Help\[\] = \{(.*?)\};", form, re.S)
    if help_table:
        menus["Help"].update(caption(c) for c in re.findall(r"\{\"mnu\w+\",\s*\"([^\"]*)\"", help_table.group(1)))
    return menus


def screenshot_names(script):
    text = open(script, encoding="utf-8").read()
    pattern = re.search(r"NAME=(\S+)", text).group(1)
    names = set()
    for w, h, s in re.findall(r"^shot (\d+) (\d+) (\d+)\s*$", text, re.M):
        names.add(pattern.replace("$1", w).replace("$2", h).replace("$3", s) + ".png")
    return names


def headless_lines(code):
    """The `kordavex3 --headless ...` command lines of fenced code, continuation lines joined."""
    lines, current = [], ""
    for line in code:
        current += " " + line.strip().rstrip("\\")
        if line.rstrip().endswith("\\"):
            continue
        words = current.split()
        if words and os.path.basename(words[0]) == "kordavex3" and "--headless" in words:
            lines.append(current.strip())
        current = ""
    return lines


SKIPPED = ("--classroom", "--macro", "--load-state", "--export", "--rec-info")
FILE_OPTIONS = ("--dump-ecg", "--save-state", "--record")


def run_headless(program, line, scratch):
    """Runs a shown command line for 100 simulated ms; None when it started, else the reason."""
    words = shlex.split(line)[1:]
    if any(w in SKIPPED for w in words):
        return None
    args, i = [program], 0
    while i < len(words):
        w = words[i]
        if w in FILE_OPTIONS and i + 1 < len(words):
            args += [w, os.path.join(scratch, os.path.basename(words[i + 1]))]
            i += 2
        elif w in ("--duration", "--speed") and i + 1 < len(words):
            i += 2
        else:
            args.append(w)
            i += 1
    args += ["--duration", "100", "--speed", "max", "Datapath=" + scratch]
    res = run(args, timeout=60)
    return None if res.returncode == 0 else "exit %d: %s" % (res.returncode, res.stderr.strip()[-300:])


def split_page(text):
    """(prose paragraphs, fenced code lines) of a Markdown page."""
    paragraphs, code, current, fence = [], [], [], False
    for line in text.split("\n"):
        if line.lstrip().startswith("```"):
            fence = not fence
            continue
        if fence:
            code.append(line)
        elif line.strip():
            current.append(line)
        elif current:
            paragraphs.append("\n".join(current))
            current = []
    if current:
        paragraphs.append("\n".join(current))
    return paragraphs, code


def main():
    ap = argparse.ArgumentParser()
    for opt in ("guide", "program", "menus", "form", "db-script", "screenshots", "pandoc"):
        ap.add_argument("--" + opt, required=True)
    ap.add_argument("--classroomd")
    ap.add_argument("--page", action="append", default=[], help="extra page to render (PATH)")
    ap.add_argument("pandoc_options", nargs="*")
    a = ap.parse_args()

    errors = []
    commands = load_commands(a.program)
    tools = {"kordavex3": help_options([a.program, "--help"]),
             "classroom-db.sh": set(OPTION.findall(open(a.db_script, encoding="utf-8").read()))}
    if a.classroomd:
        tools["kx-classroomd"] = help_options([a.classroomd, "--help"])
    menus = load_menus(a.menus, a.form)
    shots = screenshot_names(a.screenshots)
    pages = sorted(os.path.join(a.guide, f) for f in os.listdir(a.guide) if f.endswith(".md"))

    with tempfile.TemporaryDirectory() as out:
        scratch = os.path.join(out, "data")
        os.makedirs(scratch)
        run([a.program, "--create-user-folder", "Datapath=" + scratch])
        rendered = {}
        for page in pages + a.page:
            html = os.path.join(out, os.path.basename(page) + ".html")
            res = run([a.pandoc, "--fail-if-warnings"] + a.pandoc_options + ["-o", html, page])
            if res.returncode != 0 or res.stderr.strip():
                errors.append("%s: pandoc: %s" % (page, res.stderr.strip() or res.returncode))
            elif page in pages:
                rendered[os.path.abspath(page)] = open(html, encoding="utf-8").read()

        for page in pages:
            name = os.path.basename(page)
            text = open(page, encoding="utf-8").read()
            folder = os.path.dirname(page)
            paragraphs, code = split_page(text)

            def fail(what):
                errors.append("%s: %s" % (name, what))

            def check_command(cmd, value, where):
                if cmd not in commands:
                    fail("command %s (%s) is not in --list-commands" % (cmd, where))
                elif value is not None and commands[cmd] is not None and value not in commands[cmd]:
                    fail("%s=%s: %s is no value of the command (%s)" % (cmd, value, value, where))

            def check_options(snippet, context, program=None):
                # A command line is checked against the program it starts; a bare option against
                # the programs its paragraph names (kordavex3 when it names none).
                words = snippet.split()
                if words and words[0] == "sudo":
                    words = words[1:]
                    while words and words[0].startswith("-"):
                        words = words[2:] if words[0] in ("-u", "-g") else words[1:]
                first = os.path.basename(words[0]) if words else ""
                if program is None and not first.startswith("--"):
                    program = first
                if program is not None:
                    if program not in ("kordavex3", "classroom-db.sh", "kx-classroomd"):
                        return program
                    named = [program]
                else:
                    named = [t for t in ("classroom-db.sh", "kx-classroomd") if t in context] or ["kordavex3"]
                    if "kordavex3" in context and "kordavex3" not in named:
                        named.append("kordavex3")
                if any(t not in tools for t in named):
                    return program  # kx-classroomd not built: nothing to compare with
                allowed = set()
                for t in named:
                    allowed |= tools[t]
                for opt in OPTION.findall(snippet):
                    if opt not in allowed:
                        fail("option %s is not in the --help of %s" % (opt, " or ".join(named)))
                return program

            # Fenced code: each line on its own.
            program = None
            for line in code:
                continued = program if line.startswith(" ") else None
                program = check_options(line, line, continued)
                if not line.rstrip().endswith("\\"):
                    program = None
                for cmd, value in CMD_OPTION.findall(line):
                    check_command(cmd, value or None, "--command")
                for cmd in SET_GET.findall(line):
                    check_command(cmd, None, "Set_/Get_")

            for line in headless_lines(code):
                reason = run_headless(a.program, line, scratch)
                if reason:
                    fail("the command line does not start (%s): %s" % (reason, line))

            for para in paragraphs:
                spans = re.findall(r"(?<!`)`([^`\n]+)`(?!`)", para)
                for span in spans:
                    check_options(span, para)
                    m = CMD_SPAN.match(span)
                    if m:
                        check_command(m.group(1), m.group(2), "`%s`" % span)
                    for cmd, value in CMD_OPTION.findall(span):
                        check_command(cmd, value or None, "--command")
                    for cmd in SET_GET.findall(span):
                        check_command(cmd, None, "Set_/Get_")
                prose = re.sub(r"`[^`\n]+`", "", para)
                for menu, item in re.findall(r"\*\*([^*%s]+?)\s*%s\s*([^*]+?)\*\*" % (ARROW, ARROW), prose.replace("\n", " ")):
                    menu, item = menu.strip(), item.strip()
                    if menu not in menus:
                        fail("menu %s does not exist" % menu)
                    elif item not in menus[menu]:
                        fail("menu item %s %s %s does not exist (%s)" % (menu, ARROW, item, ", ".join(sorted(menus[menu]))))
                for alt, target in re.findall(r"(!?)\[[^\]]*\]\(([^)\s]+)\)", prose.replace("\n", " ")):
                    if re.match(r"^[a-z]+:", target):
                        continue
                    path, _, fragment = target.partition("#")
                    full = os.path.normpath(os.path.join(folder, path)) if path else os.path.abspath(page)
                    if alt:
                        if not os.path.isfile(full):
                            fail("picture %s does not exist" % target)
                        elif os.path.basename(full) not in shots or os.path.dirname(path) != "images":
                            fail("picture %s is not one scripts/screenshots.sh makes into images/" % target)
                        continue
                    if not os.path.exists(full):
                        fail("link %s leads nowhere" % target)
                    elif fragment and full.endswith(".md"):
                        html = rendered.get(os.path.abspath(full), "")
                        if 'id="%s"' % fragment not in html:
                            fail("link %s: no heading #%s" % (target, fragment))

    for e in errors:
        print(e)
    print("%d pages, %d commands, %d problems" % (len(pages), len(commands), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
