#!/usr/bin/env python3
"""Fills the AppStream releases of the metainfo template from the Debian
changelog, newest first, each with its date and its change items.

    metainfo-releases.py TEMPLATE CHANGELOG OUTPUT

dpkg-parsechangelog reads the changelog, so its format has one parser only.
"""
import datetime
import email.parser
import re
import subprocess
import sys
from xml.sax.saxutils import escape


def entries(changelog):
    text = subprocess.run(["dpkg-parsechangelog", "-l", changelog, "--all", "--format", "rfc822"],
                          check=True, capture_output=True, text=True).stdout
    for block in re.split(r"\n\s*\n", text.strip()):
        yield email.parser.Parser().parsestr(block + "\n")


def items(changes):
    """The "  * ..." items of an entry's changes, each joined into one line."""
    result = []
    for line in changes.splitlines()[1:]:
        line = line.strip()
        if line.startswith("* "):
            result.append(line[2:])
        elif line not in ("", ".") and result:
            result[-1] += " " + line
    return result


def release(entry):
    date = datetime.datetime.fromtimestamp(int(entry["Timestamp"]), datetime.timezone.utc).date()
    lis = "".join("\n          <li>%s</li>" % escape(i) for i in items(entry["Changes"]))
    if not lis:
        sys.exit("changelog entry %s lists no changes" % entry["Version"])
    return ('    <release version="%s" date="%s">\n      <description>\n        <ul>%s\n        </ul>\n'
            '      </description>\n    </release>' % (escape(entry["Version"]), date.isoformat(), lis))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    template, changelog, output = sys.argv[1:]
    releases = "\n".join(release(e) for e in entries(changelog))
    text = open(template, encoding="utf-8").read()
    if text.count("@NIMBO_RELEASES@") != 1:
        sys.exit("%s: no single @NIMBO_RELEASES@ to fill" % template)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text.replace("@NIMBO_RELEASES@", releases))


if __name__ == "__main__":
    main()
