"""What the tree checks' tests share: a tree planted in a temporary folder, the check run over
it, and the table of (file, text, refused) cases, each refusal naming the file and the line of
the text."""
import os
import subprocess
import sys
import tempfile


def run_check(checker, files, first_line, root_files=None):
    """Plants each file with first_line before its text (and root_files as they are), runs the
    check over the tree and returns its exit code and what it printed."""
    with tempfile.TemporaryDirectory() as root:
        planted = {path: first_line + "\n" + text + "\n" for path, text in files.items()}
        planted.update(root_files or {})
        for path, text in planted.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, checker, root], capture_output=True, text=True)
        return done.returncode, done.stdout


def case_failures(checker, cases, first_line, root_files=None):
    """The failures of a table of (file, text, refused): a case judged the other way, or a
    refusal that does not name the file and the text's line (the second)."""
    failures = []
    for path, text, refused in cases:
        rc, out = run_check(checker, {path: text}, first_line, root_files)
        if (rc != 0) != refused:
            failures.append(f"{path}: {text!r}: expected {'refused' if refused else 'accepted'}, rc {rc}, {out!r}")
        elif refused and f"{path}:2:" not in out:
            failures.append(f"{path}: the report does not name the file and line: {out!r}")
    return failures


def report(failures):
    for f in failures:
        print(f)
    return 1 if failures else 0
