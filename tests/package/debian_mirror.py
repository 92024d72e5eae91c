#!/usr/bin/python3
"""Finds this machine's Debian archive in its apt sources, for a root of the same release.

debian_mirror.py CODENAME SOURCES_OUT
prints the address of the archive that holds CODENAME itself (for debootstrap) on the first
line and its keyring (empty when the sources name none) on the second, and writes to
SOURCES_OUT, in deb822 form, every source of CODENAME and its updates (CODENAME-updates,
CODENAME-security), main component only. Exits 1 when the sources hold no such archive.
"""
import glob
import sys


def one_line_entries(path):
    for line in open(path, encoding="utf-8", errors="replace"):
        words = line.split("#", 1)[0].split()
        if not words or words[0] != "deb":
            continue
        words = words[1:]
        options = {}
        if words and words[0].startswith("["):
            text = []
            while words:
                word = words.pop(0)
                text.append(word)
                if word.endswith("]"):
                    break
            for option in " ".join(text).strip("[]").split():
                key, _, value = option.partition("=")
                options[key.lower()] = value
        if len(words) < 3:
            continue
        yield {"uris": [words[0]], "suites": [words[1]], "components": words[2:],
               "signed-by": options.get("signed-by", "")}


def deb822_entries(path):
    paragraph = {}
    key = None
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines() + [""]
    for line in lines:
        if line.startswith("#"):
            continue
        if not line.strip():
            if paragraph:
                yield paragraph
            paragraph, key = {}, None
        elif line[0] in " \t" and key:
            paragraph[key] += "\n" + line.strip()
        else:
            key, _, value = line.partition(":")
            key = key.strip().lower()
            paragraph[key] = value.strip()


def from_deb822(paragraph):
    if "deb" not in paragraph.get("types", "").split():
        return None
    if paragraph.get("enabled", "yes").lower() == "no":
        return None
    signed_by = paragraph.get("signed-by", "")
    if "\n" in signed_by or "BEGIN PGP" in signed_by:
        signed_by = ""  # a key written inline: the root's own keyring holds Debian's keys
    return {"uris": paragraph.get("uris", "").split(),
            "suites": paragraph.get("suites", "").split(),
            "components": paragraph.get("components", "").split(),
            "signed-by": signed_by}


def entries():
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            yield from one_line_entries(path)
        except OSError:
            pass
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        try:
            for paragraph in deb822_entries(path):
                entry = from_deb822(paragraph)
                if entry:
                    yield entry
        except OSError:
            pass


def main(codename, sources_out):
    wanted = {codename, codename + "-updates", codename + "-security"}
    mirror = None
    stanzas = []
    for entry in entries():
        suites = [suite for suite in entry["suites"] if suite in wanted]
        if not suites or "main" not in entry["components"]:
            continue
        if codename in suites and mirror is None:
            mirror = (entry["uris"][0], entry["signed-by"])
        stanza = ["Types: deb", "URIs: " + " ".join(entry["uris"]),
                  "Suites: " + " ".join(suites), "Components: main"]
        if entry["signed-by"]:
            stanza.append("Signed-By: " + entry["signed-by"])
        stanzas.append("\n".join(stanza))
    if mirror is None:
        print(f"no apt source of this machine serves Debian '{codename}' main", file=sys.stderr)
        return 1
    with open(sources_out, "w", encoding="utf-8") as out:
        out.write("\n\n".join(stanzas) + "\n")
    print(mirror[0])
    print(mirror[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
