#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The GitHub Actions workflows in .github/workflows/ parse, and do only
what the project's own commands do: every push runs .ci/run in a debian:12
container; on a tag v*, once that job has passed, a job runs tools/release
--tag with the tag's name in one, attaches dist/ to the release, and the
page is deployed to GitHub Pages. No run step builds anything itself (no
cmake, cpack, compiler, dpkg-deb, gzip or tar): what is released is what
tools/release makes.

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


def needs(job):
    n = job.get("needs") or []
    return [n] if isinstance(n, str) else n


def main():
    src = sys.argv[1]
    files = sorted(glob.glob(os.path.join(src, ".github/workflows/*.yml")) +
                   glob.glob(os.path.join(src, ".github/workflows/*.yaml")))
    if not files:
        bad("no workflow in .github/workflows")
    ci, release, deploys = [], [], []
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
        push = on.get("push") if "push" in on else False
        # Pushes of every branch and tag: no filter.
        every_push = push is None or (isinstance(push, dict) and not any(
            k in push for k in ("branches", "tags", "branches-ignore", "tags-ignore", "paths", "paths-ignore")))
        jobs = doc["jobs"]
        for job_name, job in jobs.items():
            where = f"{name}: job {job_name}"
            for r in runs(job):
                if BUILDERS.search(r):
                    bad(f"{where} builds in a run step of its own: {r!r}")
            condition = str(job.get("if", ""))
            on_tag = re.search(r"startsWith\(github\.ref, *'refs/tags/v'\)", condition)
            if every_push and not condition and job.get("container") == "debian:12" and ".ci/run" in runs(job):
                ci.append((name, job_name))
            if every_push and on_tag and job.get("container") == "debian:12" and any(
                    re.fullmatch(r'tools/release --tag "?\$(GITHUB_REF_NAME|\{\{ *github.ref_name *\}\})"?', r)
                    for r in runs(job)):
                release.append((name, job_name, job, jobs))
            if "actions/deploy-pages" in uses(job):
                deploys.append((name, job_name, job))
        print(f"{name}: parses; on {sorted(map(str, on))}, jobs {sorted(jobs)}")

    if not ci:
        bad("no job on every push that runs .ci/run in a debian:12 container")
    if not release:
        bad("no job on a tag v... that runs tools/release --tag with the tag's name in a debian:12 container")
    for name, job_name, job, jobs in release:
        w = f"{name}: job {job_name}"
        if not any((name, n) in ci for n in needs(job)):
            bad(f"{w} does not wait for the job that runs .ci/run")
        if "softprops/action-gh-release" not in uses(job) or not any(
                (s.get("with") or {}).get("files") == "dist/*" for s in steps(job)):
            bad(f"{w}: dist/* is not attached to the release")
        if "actions/upload-pages-artifact" not in uses(job):
            bad(f"{w}: no page uploaded for GitHub Pages")
        print(f"{w}: tools/release on a tag v..., after .ci/run; dist/* attached, page uploaded")
    if not any(any((name, n) == (r[0], r[1]) for r in release for n in needs(job)) for name, _, job in deploys):
        bad("nothing deploys the released page to GitHub Pages")
    for name, job_name in ci:
        print(f"{name}: job {job_name}: .ci/run on every push")
    sys.exit(1 if failed else 0)


main()
