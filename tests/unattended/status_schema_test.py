#!/usr/bin/env python3
"""`vazazezaduz status [--json]` over status files of every kind: the JSON
validates against docs/status-schema.json, and the verdict, the printed exit
code and the process's exit code agree."""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

# The window program hands `status` over to the headless one beside it; both
# are asked, each for one of the two forms.
program, headless_program, schema_path = sys.argv[1], sys.argv[2], sys.argv[3]
schema = json.load(open(schema_path, encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
failures = []
passed = 0


def moment(minutes_ago):
    now = datetime.datetime.now().astimezone()
    return (now - datetime.timedelta(minutes=minutes_ago)).replace(microsecond=0).isoformat()


def module(mid, name, version):
    return {"module": mid, "name": name, "version": version, "date": None}


def stages(*outcomes):
    names = ["Provera sistema", "Preuzimanje novih verzija", "Ažuriranje baza", "Ažuriranje izveštaja", "Kraj"]
    return [{"stage": i + 1, "name": names[i], "outcome": o} for i, o in enumerate(outcomes)]


def record(check=None, run=None):
    return {"format": "vazazezaduz-status", "version": 1,
            "installed": [module(14, "Listograf", "4.2.0.119"), module(99, "Dokumenti", "2.1.0.7")],
            "lastCheck": check, "lastRun": run}


def check(result, minutes_ago=1, offered=(), message=None):
    return {"time": moment(minutes_ago), "result": result, "message": message, "offered": list(offered)}


def run(result, pid=4242, end=True, outcomes=("ok", "ok", "skipped", "skipped", "ok")):
    return {"id": "0123456789abcdef0123456789abcdef", "by": "service", "pid": pid, "start": moment(3),
            "end": moment(2) if end else None, "result": result, "message": None, "stages": stages(*outcomes),
            "installed": [module(14, "Listograf", "4.2.0.120")]}


work = tempfile.mkdtemp(prefix="vz-status-")
try:
    conf = os.path.join(work, "vazazezaduz.conf")
    with open(conf, "w", encoding="utf-8") as f:
        f.write("[Unattended]\nWindow=22:00-05:00\nCheckInterval=30\n")
    # A process that the status takes for a running instance: a program named vazazezaduz.
    fake = os.path.join(work, "vazazezaduz")
    shutil.copy("/bin/sleep", fake)
    living = subprocess.Popen([fake, "60"])
    # The service is the headless program, whose name the kernel cuts to 15 bytes.
    headless_fake = os.path.join(work, "vazazezaduz-headless")
    shutil.copy("/bin/sleep", headless_fake)
    headless = subprocess.Popen([headless_fake, "60"])
    offered = [module(14, "Listograf", "4.2.0.120")]
    cases = [
        ("no status file", None, 12, "cannot-tell", {}),
        ("up to date", record(check("up-to-date")), 0, "up-to-date", {}),
        ("updates offered", record(check("updates-offered", offered=offered)), 10, "updates-offered", {}),
        ("check failed", record(check("failed", message="Greška u preuzimanju podataka za ažuriranje.")), 12,
         "cannot-tell", {}),
        ("check too old", record(check("up-to-date", minutes_ago=3 * 30 + 10)), 12, "cannot-tell", {}),
        ("run succeeded", record(check("up-to-date"), run("succeeded")), 0, "up-to-date", {}),
        ("offer installed by the run", record(check("updates-offered", minutes_ago=4, offered=offered),
                                              run("succeeded")), 0, "up-to-date", {}),
        ("offered again after the run", record(check("updates-offered", minutes_ago=1, offered=offered),
                                               run("succeeded")), 10, "updates-offered", {}),
        ("run failed", record(check("up-to-date"), run("failed", outcomes=("ok", "failed", "skipped", "skipped", "ok"))),
         11, "last-run-failed", {}),
        ("run refused", record(check("updates-offered", offered=offered),
                               run("refused", outcomes=("failed",) + ("not-reached",) * 4)), 11, "last-run-failed", {}),
        ("run in progress", record(check("updates-offered", offered=offered),
                                   run("running", pid=living.pid, end=False,
                                       outcomes=("ok", "ok") + ("not-reached",) * 3)),
         10, "updates-offered", {"runInProgress": True}),
        ("the service's run in progress", record(check("updates-offered", offered=offered),
                                                 run("running", pid=headless.pid, end=False,
                                                     outcomes=("ok", "ok") + ("not-reached",) * 3)),
         10, "updates-offered", {"runInProgress": True}),
        ("run cut short", record(check("updates-offered", offered=offered),
                                 run("running", pid=2 ** 22 + 7, end=False,
                                     outcomes=("ok",) + ("not-reached",) * 4)),
         11, "last-run-failed", {"runInProgress": False}),
        ("not a status file", b"{\"format\": \"other\"}", 12, "cannot-tell", {}),
        ("broken file", b"\xff\xfe not json", 12, "cannot-tell", {}),
    ]
    for name, content, code, verdict, extra in cases:
        state = os.path.join(work, name.replace(" ", "-").replace("'", ""))
        os.mkdir(state)
        if content is not None:
            with open(os.path.join(state, "status.json"), "wb") as f:
                f.write(content if isinstance(content, bytes) else json.dumps(content).encode("utf-8"))
        env = dict(os.environ, VAZAZEZADUZ_STATE_DIR=state, VAZAZEZADUZ_CONF=conf)
        env.pop("DISPLAY", None)
        env.pop("QT_QPA_PLATFORM", None)
        out = subprocess.run([program, "status", "--json"], env=env, capture_output=True, timeout=60)
        text = subprocess.run([headless_program, "status"], env=env, capture_output=True, timeout=60)
        problems = []
        try:
            shown = json.loads(out.stdout)
            for error in validator.iter_errors(shown):
                problems.append("schema: %s at %s" % (error.message, list(error.absolute_path)))
            if shown.get("verdict") != verdict or shown.get("exitCode") != code:
                problems.append("verdict %s/%s, expected %s/%s" % (shown.get("verdict"), shown.get("exitCode"),
                                                                   verdict, code))
            for key, value in extra.items():
                if shown.get(key) != value:
                    problems.append("%s is %r, expected %r" % (key, shown.get(key), value))
            if shown["nextWindow"]["window"] != "22:00-05:00":
                problems.append("nextWindow %r" % shown["nextWindow"])
            if name == "run cut short" and shown["lastRun"]["result"] != "interrupted":
                problems.append("a run whose process is gone shows as %r" % shown["lastRun"]["result"])
            if content is not None and isinstance(content, bytes) and not shown.get("error"):
                problems.append("an unusable file is not said")
        except (ValueError, KeyError, TypeError) as error:
            problems.append("output not as expected (%s): %r" % (error, out.stdout[:300]))
        if out.returncode != code or text.returncode != code:
            problems.append("exit codes %d (json) and %d (text), expected %d" % (out.returncode, text.returncode, code))
        if ("Ocena: %s (izlazni kod %d)" % (verdict, code)).encode() not in text.stdout:
            problems.append("the text does not end in its verdict: %r" % text.stdout[-200:])
        if problems:
            failures.append("%s: %s" % (name, "; ".join(problems)))
        else:
            passed += 1
    for process in (living, headless):
        process.kill()
        process.wait()
finally:
    shutil.rmtree(work)

for failure in failures:
    print("FAILED " + failure)
print("%d passed, %d failed" % (passed, len(failures)))
sys.exit(1 if failures else 0)
