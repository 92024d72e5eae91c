#!/usr/bin/python3
"""Validates every part of every kept workbook against the Office Open XML schemas.

    validate_workbooks.py ARCHIVE SCHEMAS

ARCHIVE holds the workbooks the suite kept (NAME.xlsx, as for the LibreOffice check); SCHEMAS
the ECMA-376 transitional schemas. Each part is checked with xmllint against the schema of its
kind; a part of no known kind fails too. The one thing taken out first: xml:space on <t>, which
spreadsheet programs write themselves and the schema leaves undeclared. Without the schemas (a
checkout with no shared data beside it) each part is only checked to be well-formed XML, and
the note says so. Exits 77 (skipped) when xmllint is missing or the archive holds no workbook.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77
PRESERVED_TEXT = re.compile(rb'<t xml:space="preserve">')


def schema_of(member):
    if member == "[Content_Types].xml":
        return "opc-contentTypes.xsd"
    if member.endswith(".rels"):
        return "opc-relationships.xsd"
    if member == "docProps/core.xml":
        return "opc-coreProperties.xsd"
    if member == "docProps/app.xml":
        return "shared-documentPropertiesExtended.xsd"
    if member.startswith("xl/") and member.endswith(".xml"):
        return "sml.xsd"
    return None


def main(arguments):
    archive, schemas = arguments
    with_schemas = os.path.isfile(os.path.join(schemas, "sml.xsd"))
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        print("SKIPPED: xmllint is not installed; scripts/install-deps.sh test installs "
              "libxml2-utils")
        return SKIPPED
    workbooks = sorted(glob.glob(os.path.join(archive, "*.xlsx")))
    if not workbooks:
        print("SKIPPED: no kept workbooks in %s (run the whole test suite first)" % archive)
        return SKIPPED
    if not with_schemas:
        print("SKIPPED in part: no schemas in %s (no shared data beside the checkout), so the "
              "parts are checked to be well-formed XML only" % schemas)

    failures = []
    parts = {}  # schema: [extracted path]
    work = tempfile.mkdtemp(prefix="vantrope-schemas-")
    try:
        for number, path in enumerate(workbooks):
            with zipfile.ZipFile(path) as container:
                for member in container.namelist():
                    if member.endswith("/"):
                        continue  # a folder entry, as zip tools write them
                    schema = schema_of(member)
                    if schema is None:
                        failures.append("%s: %s is no part a schema describes" % (
                            os.path.basename(path), member))
                        continue
                    target = os.path.join(work, str(number), member)
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    with open(target, "wb") as out:
                        out.write(PRESERVED_TEXT.sub(b"<t>", container.read(member)))
                    parts.setdefault(schema, []).append((target, path, member))
        # A few runs per schema side by side: compiling sml.xsd takes longer than checking most
        # parts, so each run takes many.
        runs = []
        slices = max(1, os.cpu_count() or 1)
        for schema, files in sorted(parts.items()):
            for start in range(slices):
                chosen = files[start::slices]
                if not chosen:
                    continue
                against = ["--schema", os.path.join(schemas, schema)] if with_schemas else []
                process = subprocess.Popen(
                    [xmllint, "--noout", "--stream"] + against
                    + [target for target, _, _ in chosen],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                runs.append((schema, chosen, process))
        for schema, chosen, process in runs:
            errors = process.communicate()[1]
            names = {target: "%s: %s" % (os.path.basename(path), member)
                     for target, path, member in chosen}
            reported = False
            for line in errors.splitlines():
                if line.endswith(" validates"):
                    continue
                for target, name in names.items():
                    line = line.replace(target, name)
                failures.append(line)
                reported = True
            if process.returncode != 0 and not reported:
                failures.append("xmllint exit code %d for %s" % (process.returncode, schema))
        print("%s %d parts of %d workbooks" % (
            "validated" if with_schemas else "checked the XML of",
            sum(len(files) for files in parts.values()), len(workbooks)))
        for failure in failures[:200]:
            print("FAIL: " + failure)
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
