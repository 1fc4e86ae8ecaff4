# SPDX-License-Identifier: MIT
# The JSON Schemas of the export and the patch (rastdat/schema/) against
# what rastdat writes: the importers' and the patch reader's seed corpora,
# and the export and the patches of every generated variant (names as hex,
# the tail, bytes of every block), each naming its schema by "$schema".
# Texts that break the shape (a member too many, a figure that is text, a
# header one byte short, a record missing) must be refused by them.
#   check_schemas.py RASTDAT MKRAST SCHEMA-DIR CORPUS-DIR...
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

rastdat, mkrast, schema_dir = sys.argv[1:4]
corpora = sys.argv[4:]
variants = ["sound", "boosters", "longname", "truncated", "trailing", "empty", "short", "zeroname"]
failures = []


def schema(name):
    with open(os.path.join(schema_dir, name)) as f:
        s = json.load(f)
    jsonschema.Draft7Validator.check_schema(s)
    return s


export_schema = schema("rastdat-export-1.schema.json")
patch_schema = schema("rastdat-patch-1.schema.json")


def check(what, doc):
    s = export_schema if doc.get("format") == "rastdat" else patch_schema
    if doc.get("$schema") != s["$id"]:
        failures.append(f"{what}: $schema is {doc.get('$schema')!r}, not {s['$id']!r}")
    for e in jsonschema.Draft7Validator(s).iter_errors(doc):
        failures.append(f"{what}: {'/'.join(map(str, e.path))}: {e.message}")


def run(*args, ok=(0,)):
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode not in ok:
        sys.exit(f"{' '.join(args)}: status {r.returncode}: {r.stderr}")
    return r.stdout


seen = {"export": 0, "patch": 0}
for d in corpora:
    for name in sorted(os.listdir(d)):
        if name.endswith(".json"):
            with open(os.path.join(d, name)) as f:
                doc = json.load(f)
            check(name, doc)
            seen["export" if doc.get("format") == "rastdat" else "patch"] += 1

with tempfile.TemporaryDirectory() as tmp:
    base = os.path.join(tmp, "base.dat")
    run(mkrast, "--variant", "sound", "--seed", "1", base)
    for v in variants:
        for seed in (1, 2, 3):
            f = os.path.join(tmp, f"{v}-{seed}.dat")
            run(mkrast, "--variant", v, "--seed", str(seed), f)
            check(f"export of {v}-{seed}", json.loads(run(rastdat, "export", f)))
            check(f"patch to {v}-{seed}", json.loads(run(rastdat, "diff", "--patch", base, f, ok=(0, 1))))
            check(f"patch from {v}-{seed}", json.loads(run(rastdat, "diff", "--patch", f, base, ok=(0, 1))))
            seen["export"] += 1
            seen["patch"] += 2
    # A name that is no text, in the export and in a patch: name_hex.
    named = os.path.join(tmp, "named.dat")
    export = json.loads(run(rastdat, "export", base))
    export["records"][2].pop("name", None)
    export["records"][2]["name_hex"] = "41014243"
    src = os.path.join(tmp, "named.json")
    with open(src, "w") as f:
        json.dump(export, f)
    run("cp", base, named)
    run(rastdat, "import", src, named)
    check("export with name_hex", json.loads(run(rastdat, "export", named)))
    check("patch of a name_hex", json.loads(run(rastdat, "diff", "--patch", base, named, ok=(1,))))

    # What the schemas must refuse.
    good_export = json.loads(run(rastdat, "export", base))
    changed = os.path.join(tmp, "changed.dat")
    run("cp", base, changed)
    run(rastdat, "set", changed, "american:1", "SAFETY=3")
    with open(changed, "ab") as f:
        f.write(b"\x01\x02")
    good_patch = json.loads(run(rastdat, "diff", "--patch", base, changed, ok=(1,)))
    check("patch of a figure and the tail", good_patch)

    def broken(doc, edit):
        d = copy.deepcopy(doc)
        edit(d)
        return d

    refused = [
        ("an export member too many", export_schema, broken(good_export, lambda d: d.update(comment="x"))),
        ("a figure that is text", export_schema,
         broken(good_export, lambda d: d["records"][0].update({"UNIT COST": "15"}))),
        ("a header one byte short", export_schema, broken(good_export, lambda d: d.update(header=d["header"][2:]))),
        ("a record missing", export_schema, broken(good_export, lambda d: d["records"].pop())),
        ("a side that is neither", export_schema, broken(good_export, lambda d: d["records"][0].update(side="lunar"))),
        ("both name and name_hex", export_schema, broken(good_export, lambda d: d["records"][0].update(name_hex="41"))),
        ("the patch's format wrong", patch_schema, broken(good_patch, lambda d: d.update(format="rastdat"))),
        ("a range without old", patch_schema, broken(good_patch, lambda d: d["tail"].pop("old"))),
        ("a change that is no pair", patch_schema,
         broken(good_patch, lambda d: d["records"][0]["changes"].update({"SAFETY": 3}))),
    ]
    for what, s, doc in refused:
        if jsonschema.Draft7Validator(s).is_valid(doc):
            failures.append(f"{what}: taken by the schema")

for f in failures:
    print(f)
print(f"{seen['export']} exports and {seen['patch']} patches checked")
if seen["export"] < 10 or seen["patch"] < 10:
    sys.exit("too few texts checked")
sys.exit(1 if failures else 0)
