#!/usr/bin/env python3
"""The naming check on sources of its own: each name our own code may not
write in PascalCase is reported, and a source with only camelCase names, types,
constants and given names passes."""
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
CHECK = ROOT / "tools" / "check-names.py"

BAD = """namespace vz {
class Parser {
public:
    bool ReadHeader(const char* data);
    int LineCount = 0;
};
int ParseWidget(int widgetCount);
void helper(int WidgetCount);
void local()
{
    int Counted = 0;
    (void)Counted;
}
}
"""

GOOD = """namespace vz {
class Parser {
public:
    static constexpr int MaxLines = 10;
    bool readHeader(const char* data);
    int lineCount = 0;
};
using Lines = int;
enum class Kind { Plain, Quoted };
void parseWidget(int widgetCount)
{
    const int Limit = 3;
    (void)Limit;
    (void)widgetCount;
}
void SendRemoteLog();
}
"""


def run(text):
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "Probe.cpp"
        path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(CHECK), str(path)], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = []
    status, output = run(BAD)
    if status != 1:
        failures.append(f"own PascalCase names passed (exit {status}):\n{output}")
    for name in ("ReadHeader", "LineCount", "ParseWidget", "WidgetCount", "Counted"):
        if f"'{name}'" not in output:
            failures.append(f"'{name}' not reported:\n{output}")
    status, output = run(GOOD)
    if status != 0:
        failures.append(f"camelCase, types, constants and a given name were refused (exit {status}):\n{output}")
    if failures:
        print("\n".join(failures))
        return 1
    print("naming check: reports own PascalCase names, passes the rest")
    return 0


if __name__ == "__main__":
    sys.exit(main())
