#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The GitHub Actions workflows in .github/workflows/ parse, and do only
what the project's own commands do: every push runs .ci/run in a debian:12
container; a tag v* runs tools/release --tag with the tag's name in one,
attaches dist/ to the release and deploys the page to GitHub Pages. No run
step builds anything itself (no cmake, cpack, compiler, dpkg-deb, gzip or
tar): what is released is what tools/release makes.

  check_workflows.py SOURCE_DIR
"""
import glob
import os
import re
import sys

import yaml

BUILDERS = re.compile(r"\b(cmake|cpack|ctest|ninja|make|g\+\+|gcc|clang\+*|em\+\+|emcc|emcmake|dpkg-deb|gzip|tar|sha256sum|strip)\b")
failed = []


def bad(why):
    print("FAIL: " + why)
    failed.append(why)


def triggers(doc):
    # YAML 1.1 reads a bare `on` key as true.
    on = doc.get("on", doc.get(True))
    if isinstance(on, str):
        return {on: None}
    if isinstance(on, list):
        return {t: None for t in on}
    return on or {}


def steps(job):
    return job.get("steps") or []


def runs(job):
    return [s["run"] for s in steps(job) if "run" in s]


def uses(job):
    return [s["uses"].split("@")[0] for s in steps(job) if "uses" in s]


def main():
    src = sys.argv[1]
    files = sorted(glob.glob(os.path.join(src, ".github/workflows/*.yml")) +
                   glob.glob(os.path.join(src, ".github/workflows/*.yaml")))
    if not files:
        bad("no workflow in .github/workflows")
    on_push, on_tag = [], []
    for f in files:
        name = os.path.relpath(f, src)
        try:
            with open(f) as fh:
                doc = yaml.safe_load(fh)
        except yaml.YAMLError as e:
            bad(f"{name} does not parse: {e}")
            continue
        if not isinstance(doc, dict) or not isinstance(doc.get("jobs"), dict):
            bad(f"{name}: no jobs")
            continue
        on = triggers(doc)
        push = on.get("push", None) if "push" in on else False
        tags = (push or {}).get("tags") if isinstance(push, dict) else None
        for job_name, job in doc["jobs"].items():
            where = f"{name}: job {job_name}"
            for r in runs(job):
                if BUILDERS.search(r):
                    bad(f"{where} builds in a run step of its own: {r!r}")
            if push is not False and not tags:
                on_push.append((where, job))
            if tags:
                on_tag.append((where, job, tags))
        print(f"{name}: parses; on {sorted(map(str, on))}, jobs {sorted(doc['jobs'])}")

    ci = [w for w, j in on_push if j.get("container") == "debian:12" and ".ci/run" in runs(j)]
    if not ci:
        bad("no job on every push that runs .ci/run in a debian:12 container")
    release = [(w, j, t) for w, j, t in on_tag if j.get("container") == "debian:12"
               and any(re.fullmatch(r'tools/release --tag "?\$(GITHUB_REF_NAME|\{\{ *github.ref_name *\}\})"?', r)
                       for r in runs(j))]
    if not release:
        bad("no job on a tag that runs tools/release --tag with the tag's name in a debian:12 container")
    for w, j, tags in release:
        if not all(t.startswith("v") for t in tags):
            bad(f"{w}: tags {tags}, expected v...")
        if "softprops/action-gh-release" not in uses(j) or not any(
                (s.get("with") or {}).get("files") == "dist/*" for s in steps(j)):
            bad(f"{w}: dist/* is not attached to the release")
        if "actions/upload-pages-artifact" not in uses(j):
            bad(f"{w}: no page uploaded for GitHub Pages")
        print(f"{w}: tools/release on tags {tags}, dist/* attached, page uploaded")
    deploys = [w for w, j, _ in on_tag if "actions/deploy-pages" in uses(j)]
    if not deploys:
        bad("nothing deploys the page to GitHub Pages on a tag")
    for w in ci:
        print(f"{w}: .ci/run on every push")
    sys.exit(1 if failed else 0)


main()
