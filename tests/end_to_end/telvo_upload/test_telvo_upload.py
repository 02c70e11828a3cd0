"""The owner for the command line, used the way a person uses it."""

import json
import os
import pathlib
import shutil
import signal

import pytest

import owner as owners
import processes
import scripted_server as scripts
import tree as trees
from tool import login


def children(pid):
    return [int(child) for child in pathlib.Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]


def helper_of(tool_process):
    def find():
        for child in children(tool_process.pid):
            if pathlib.Path(f"/proc/{child}/comm").read_text().strip() == "TelvoFTPHelper":
                return child
        return None
    return processes.wait_until(find, what="the helper to be started")


def is_running(pid):
    try:
        return pathlib.Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_it_prints_a_summary_and_succeeds(tool, scripted, small_tree):
    arguments = ("--user", "telvo", small_tree.path, scripted.address)
    assert tool.run(*arguments, **login(scripted)) == (0, "3 sent.\n", "")
    assert scripted.files == {"/Site/a.txt": b"a", "/Site/b.txt": b"b"}


def test_verbose_prints_a_line_for_each_item(tool, scripted, small_tree):
    status, output, error = tool.run("--verbose", small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert (status, error) == (0, "")
    first, *files, summary = output.splitlines()
    assert first == f"1 of 3 {small_tree.path}: sent"
    assert [line.partition(" /")[0] for line in files] == ["2 of 3", "3 of 3"]
    assert summary == "3 sent."


def test_quiet_prints_nothing_but_failures(tool, scripted, small_tree):
    scripted.on("STOR", scripts.reply(b"553 not today"))
    arguments = ("--quiet", "--no-cache", small_tree.path, f"telvo@{scripted.address}")
    status, output, error = tool.run(*arguments, **login(scripted))
    assert (status, output) == (1, "")
    assert error.startswith("telvo-upload: 1 of 3 did not arrive:\n") and "553 not today" in error


def test_json_tells_every_event(tool, scripted, small_tree):
    scripted.on("STOR", scripts.reply(b"553 not \"today\""))
    status, output, _ = tool.run("--json", small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert status == 1
    events = [json.loads(line) for line in output.splitlines()]
    assert events[0]["event"] == "ready" and events[0]["version"]
    items = [event for event in events if event["event"] == "item"]
    assert [item["nth"] for item in items] == [1, 2, 3]
    assert [item["outcome"] for item in items] == ["sent", "failed", "sent"]
    assert items[1]["errorCode"] == 553 and 'not "today"' in items[1]["error"]
    assert events[-1] == {"event": "end", "status": 1, "sent": 2, "removed": 0, "notArrived": 1}


def test_what_failed_is_listed_with_the_servers_words_and_sent_by_the_next_run(tool, scripted, small_tree):
    scripted.on("STOR", scripts.reply(b"553 not today"))
    status, output, error = tool.run(small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert status == 1
    assert output.startswith("2 sent")
    assert "did not arrive" in error and "553 not today" in error
    status, output, error = tool.run(small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert (status, error) == (0, "")
    assert output.startswith("1 sent")
    assert scripted.files == {"/Site/a.txt": b"a", "/Site/b.txt": b"b"}


@pytest.mark.parametrize("options", [(), ("--no-cache",)], ids=["cache", "no cache"])
def test_what_is_in_a_folder_that_cannot_be_looked_into_has_not_arrived(tool, scripted, tmp_path, options):
    source = trees.Tree(tmp_path / "Site")
    source.file("closed/inside", b"1")
    source.file("other", b"2")
    (source.path / "closed").chmod(0)
    arguments = (*options, source.path, f"telvo@{scripted.address}")
    assert tool.run(*arguments, prefix=processes.BOUND_BY_PERMISSIONS, **login(scripted)) == (
        1, "2 sent.\n", f"telvo-upload: 1 of 3 did not arrive:\n  {source.path}/closed: Permission denied\n")
    (source.path / "closed").chmod(0o755)
    assert tool.run(*arguments, **login(scripted))[0] == 0
    assert scripted.files == {"/Site/closed/inside": b"1", "/Site/other": b"2"}


def test_a_source_whose_contents_cannot_be_listed_is_no_empty_one(tool, scripted, small_tree):
    small_tree.path.chmod(0)
    status, output, error = tool.run(f"{small_tree.path}/", f"telvo@{scripted.address}",
                                     prefix=processes.BOUND_BY_PERMISSIONS, **login(scripted))
    assert (status, output) == (1, "")
    assert error == f"telvo-upload: 1 of 1 did not arrive:\n  {small_tree.path}: Permission denied\n"


def test_a_passing_failure_is_tried_again(tool, scripted, small_tree):
    scripted.on("STOR", scripts.reply(b"452 come back later"))
    status, _, error = tool.run(small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert (status, error) == (0, "")
    assert len(scripted.files) == 2


def test_without_retries_it_is_not(tool, scripted, small_tree):
    scripted.on("STOR", scripts.reply(b"452 come back later"))
    status, _, error = tool.run("--retries", "0", small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert status == 1
    assert "452 come back later" in error


def test_it_uploads_to_a_real_server(tool, server, sample_tree):
    status, _, _ = tool.run("--user", server.username, sample_tree.path, server.address,
                            TELVO_PASSWORD=server.password)
    assert status == 0
    assert sample_tree.differences(server.root, names_as_they_are=True) == []


def test_relative_paths_are_understood(tool, scripted, small_tree):
    assert tool.run("--user", "telvo", "./Site/../Site", scripted.address, **login(scripted))[0] == 0
    assert scripted.folders == {"/", "/Site"}


def test_a_slash_at_the_end_stands_for_the_contents(tool, scripted, small_tree):
    assert tool.run("--user", "telvo", "./Site//", scripted.address, **login(scripted))[0] == 0
    assert scripted.files == {"/a.txt": b"a", "/b.txt": b"b"}


@pytest.mark.parametrize("target", ["telvo@%s/public/html/", "ftp://telvo@%s/public/html"])
def test_the_target_names_user_and_folder(tool, scripted, small_tree, target):
    assert tool.run(small_tree.path, target % scripted.address, **login(scripted))[0] == 0
    assert scripted.files == {"/public/html/Site/a.txt": b"a", "/public/html/Site/b.txt": b"b"}


def test_patterns_leave_out(tool, scripted, small_tree, tmp_path):
    (tmp_path / "patterns").write_text("# of a file\n*.log\n")
    small_tree.file("x.log")
    small_tree.file("y.tmp")
    assert tool.run("--exclude", "*.tmp", "--exclude-from", tmp_path / "patterns", "--exclude", "b.*", small_tree.path,
                    f"telvo@{scripted.address}", **login(scripted))[0] == 0
    assert scripted.files == {"/Site/a.txt": b"a"}


def test_a_dry_run_tells_why_and_does_nothing(tool, scripted, small_tree):
    arguments = (small_tree.path, f"telvo@{scripted.address}")
    status, output, _ = tool.run("--dry-run", *arguments, **login(scripted))
    assert status == 0
    assert sorted(output.splitlines()) == sorted([f"new {small_tree.path}", f"new {small_tree.path}/a.txt",
                                                  f"new {small_tree.path}/b.txt", "3 to send."])
    assert scripted.connections == 0
    assert tool.run(*arguments, **login(scripted))[0] == 0
    os.utime(small_tree.path / "a.txt", (1_000_000_000, 1_000_000_000))
    (small_tree.path / "b.txt").unlink()
    status, output, _ = tool.run("--dry-run", "--delete", *arguments, **login(scripted))
    assert sorted(output.splitlines()) == sorted([f"changed {small_tree.path}/a.txt", f"gone {small_tree.path}/b.txt",
                                                  "1 to send, 1 to remove."])


def test_delete_removes_what_an_earlier_run_has_sent(tool, any_server, small_tree):
    arguments = (small_tree.path, f"{any_server.username}@{any_server.address}")
    assert tool.run(*arguments, TELVO_PASSWORD=any_server.password)[0] == 0
    (any_server.root / "Site" / "other.txt").write_text("somebody else's")
    (small_tree.path / "b.txt").unlink()
    status, output, _ = tool.run("--delete", *arguments, TELVO_PASSWORD=any_server.password)
    assert (status, output) == (0, "1 removed.\n")
    assert sorted(path.name for path in (any_server.root / "Site").iterdir()) == ["a.txt", "other.txt"]


@pytest.mark.parametrize("option, temporary", [("--atomic", 3), ("--in-place", 0), (None, 1)])
def test_temporary_names_are_for_all_files_for_none_and_by_default_for_large_ones(tool, scripted, small_tree, option,
                                                                                 temporary):
    small_tree.file("large", bytes(600_000))
    scripted.always("RNFR", scripts.reply(b"350 go on"))
    scripted.always("RNTO", scripts.reply(b"250 done"))
    tool.run(*filter(None, [option]), small_tree.path, f"telvo@{scripted.address}", **login(scripted))
    assert scripted.verbs().count("RNTO") == temporary


def test_the_second_run_has_nothing_to_send(tool, scripted, small_tree, tmp_path):
    for cache in ((), ("--cache", tmp_path / "cache.plist")):
        arguments = ("--user", "telvo", *cache, small_tree.path, scripted.address)
        assert tool.run(*arguments, **login(scripted))[1].startswith("3 sent")
        assert tool.run(*arguments, **login(scripted)) == (0, "Nothing to send.\n", "")
        os.utime(small_tree.path / "a.txt", (1_000_000_000, 1_000_000_000 + len(cache)))
        assert tool.run(*arguments, **login(scripted)) == (0, "1 sent.\n", "")


def test_what_could_not_be_removed_is_told(tool, any_server, small_tree):
    small_tree.file("folder/ours")
    arguments = ("--delete", small_tree.path, f"{any_server.username}@{any_server.address}")
    assert tool.run(*arguments, TELVO_PASSWORD=any_server.password)[0] == 0
    (any_server.root / "Site" / "folder" / "theirs").touch()
    shutil.rmtree(small_tree.path / "folder")
    status, output, error = tool.run(*arguments, TELVO_PASSWORD=any_server.password)
    assert (status, output) == (1, "1 removed.\n")
    assert f"  {small_tree.path}/folder: not removed there: 550 " in error


@pytest.mark.parametrize("slash", ["", "/"])
def test_a_source_that_is_gone_is_removed_when_that_is_meant(tool, scripted, small_tree, slash):
    arguments = ("--delete", f"{small_tree.path}{slash}", f"telvo@{scripted.address}/www")
    assert tool.run(*arguments, **login(scripted))[0] == 0
    shutil.rmtree(small_tree.path)
    assert tool.run(*arguments, **login(scripted))[0] == 2
    removed = "2 removed.\n" if slash else "3 removed.\n"
    assert tool.run("--allow-empty-source", *arguments, **login(scripted)) == (0, removed, "")
    assert (scripted.files, scripted.folders) == ({}, {"/", "/www"})
    assert tool.run("--allow-empty-source", *arguments, **login(scripted)) == (0, "Nothing to send.\n", "")


def test_without_a_cache_everything_is_sent_again(tool, scripted, small_tree):
    for _ in range(2):
        status, output, _ = tool.run("--no-cache", small_tree.path, f"telvo@{scripted.address}", **login(scripted))
        assert (status, output) == (0, "3 sent.\n")


def test_it_does_not_wait_for_the_helpers_last_30_seconds_and_leaves_none_behind(tool, scripted, small_tree):
    scripted.on("STOR", scripts.delayed(0.5, scripts.usual("STOR")))
    process = tool.start("--debug", "--user", "telvo", small_tree.path, scripted.address, **login(scripted))
    helper = helper_of(process)
    _, error = process.communicate(timeout=120)
    assert process.returncode == 0
    assert not is_running(helper)
    assert "... it's our owner!" in error
    assert " terminating the helper" not in error.replace("finished; terminating the helper", "")


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_stops_the_upload(tool, scripted, small_tree, signal_number):
    scripted.on("STOR", scripts.silence)
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, **login(scripted))
    processes.wait_until(lambda: "STOR" in scripted.verbs(), what="the second item")
    helper = helper_of(process)
    process.send_signal(signal_number)
    output, error = process.communicate(timeout=60)
    assert (process.returncode, error) == (130, "telvo-upload: stopped in item 2 of 3\n")
    assert output == "1 sent.\n"
    assert not is_running(helper)
    assert scripted.verbs().count("STOR") == 1


def test_a_stop_in_the_last_item_is_a_stop(tool, scripted, small_tree):
    scripted.on("STOR", None, scripts.silence)
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, **login(scripted))
    processes.wait_until(lambda: scripted.verbs().count("STOR") == 2, what="the third item")
    process.send_signal(signal.SIGINT)
    _, error = process.communicate(timeout=60)
    assert (process.returncode, error) == (130, "telvo-upload: stopped in item 3 of 3\n")


def test_a_helper_that_ends_early_is_a_failure(tool, scripted, small_tree):
    scripted.on("STOR", scripts.silence)
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, **login(scripted))
    processes.wait_until(lambda: "STOR" in scripted.verbs(), what="the second item")
    os.kill(helper_of(process), signal.SIGKILL)
    output, error = process.communicate(timeout=60)
    assert process.returncode == 1
    assert "the helper ended before the upload did" in error


def test_the_helper_ends_when_the_tool_is_killed(tool, scripted, small_tree):
    scripted.on("STOR", scripts.silence)
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, **login(scripted))
    processes.wait_until(lambda: "STOR" in scripted.verbs(), what="the second item")
    helper = helper_of(process)
    process.kill()
    processes.wait_until(lambda: not is_running(helper), what="the helper's end")


def test_without_a_session_bus_it_starts_one_for_the_run(tool, scripted, small_tree):
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, address=None, **login(scripted))
    helper_of(process)
    started = children(process.pid)
    output, error = process.communicate(timeout=120)
    assert (process.returncode, output, error) == (0, "3 sent.\n", "")
    assert len(scripted.files) == 2
    processes.wait_until(lambda: not any(is_running(child) for child in started), what="the end of helper and bus")


def test_the_bus_that_is_started_has_a_group_of_its_own_and_no_password(tool, scripted, small_tree):
    scripted.on("STOR", scripts.silence)
    process = tool.start("--user", "telvo", small_tree.path, scripted.address, address=None, **login(scripted))
    processes.wait_until(lambda: "STOR" in scripted.verbs(), what="the second item")
    started = children(process.pid)
    names = {pathlib.Path(f"/proc/{child}/comm").read_text().strip() for child in started}
    assert names == {"dbus-daemon", "TelvoFTPHelper"}
    for child in started:
        assert os.getpgid(child) == child
        assert b"TELVO_PASSWORD" not in pathlib.Path(f"/proc/{child}/environ").read_bytes()
    process.send_signal(signal.SIGTERM)
    assert process.wait(60) == 130


def test_without_a_user_the_login_is_anonymous(tool, scripted, small_tree):
    assert tool.run(small_tree.path, scripted.address)[0] == 0
    assert scripted.commands[0].line == b"USER anonymous"
    assert len(scripted.files) == 2


def test_mistakes_are_told_before_anything_is_started(tool, scripted, small_tree, tmp_path):
    for arguments in ((), (small_tree.path,), (tmp_path / "nowhere", scripted.address), (small_tree.path, ""),
                      ("--unknown", small_tree.path, scripted.address), (small_tree.path, "host:abc"),
                      (small_tree.path, "sftp://host"), (small_tree.path, "ftp://telvo:secret@host"),
                      (small_tree.path, f"telvo:secret@{scripted.address}"),
                      ("--delete", "--no-cache", small_tree.path, scripted.address),
                      ("--atomic", "--in-place", small_tree.path, scripted.address),
                      ("--json", "--quiet", small_tree.path, scripted.address),
                      ("--limit-rate", "fast", small_tree.path, scripted.address)):
        status, output, error = tool.run(*arguments)
        assert (status, output) == (2, "")
        assert error != ""
    assert scripted.connections == 0


def test_debug_shows_the_helpers_log(tool, scripted, small_tree):
    status, _, error = tool.run("--debug", small_tree.path, scripted.address)
    assert status == 0
    assert f"helper launched for {small_tree.path}" in error
    assert "progress: 100%" in error


def test_it_is_an_owner_like_any_other(tool, bus, scripted, small_tree):
    with owners.Application(bus) as listener:
        def progress():
            return [heard for heard in listener.heard if heard.name == owners.PROGRESS]
        tool.run(small_tree.path, scripted.address)
        listener.wait_until(lambda: len(progress()) == 3)
        assert progress()[-1].is_last
        assert len({heard.object for heard in listener.heard}) == 1
