"""Backups and restore in the real window: a backup made from the Backup tab
into a folder and listed, a restore of it queued from the real file dialog,
the program quit and started again on the restored books."""

import os

from harness import Program, answer_open_dialog, caller, expect_equal, wait_until
from ui import button, fresh_data_dir, text_on_page, wait_for_frame


def customer_names(call):
    return sorted(c["name"] for c in call("customers.Service.List", {"includeArchived": True, "search": ""}))


def test_a_backup_made_and_restored_from_the_window_brings_the_books_back():
    data_dir = fresh_data_dir("backup", (1280, 800))
    folder = fresh_data_dir("backup-folder")
    call = caller(data_dir)
    call("settings.Service.SaveCompany", {"name": "Northwind Studio"})
    call("settings.Service.MarkOnboardingComplete")
    call("customers.Service.Create", {"name": "Kept Customer"})
    call("backup.Service.SaveConfig", {"folder": folder, "schedule": "off", "retainCount": 30})

    with Program(data_dir=data_dir, name="backup", cwd=folder) as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", "#/settings?tab=backup")
        wait_until(lambda: text_on_page(program, "Back up now"), 20, "the Backup tab")
        button(program, "Back up now").click()
        wait_until(lambda: text_on_page(program, "Backup written"), 60, "the backup notice")
        archives = [n for n in os.listdir(folder) if n.endswith(".zip")]
        expect_equal(len(archives), 1, f"archives in the folder ({os.listdir(folder)})")
        wait_until(lambda: text_on_page(program, "1 existing backup in this folder"), 20, "the backup listed")
        config = call("backup.Service.GetConfig")
        assert config["lastVerifiedAt"], f"no verified backup recorded: {config}"
        wait_until(lambda: text_on_page(program, "Last verified backup"), 10, "the last verified backup shown")

        call("customers.Service.Create", {"name": "Added After The Backup"})
        button(program, "Choose backup to restore…").click()
        answer_open_dialog("Choose backup file to restore", os.path.join(folder, archives[0]))
        wait_until(lambda: program.session.execute("return !!document.querySelector('[role=alertdialog]');"), 10,
                   "the restore confirmation")
        button(program, "Queue restore", within="[role=alertdialog]").click()
        wait_until(lambda: text_on_page(program, "A restore is queued for the next launch."), 20, "the queued state")
        expect_equal(call("main.App.HasPendingRestore"), True, "a restore pending")
        program.screenshot("backup-restore-queued")
        button(program, "Quit Ledgora").click()
        program.wait_exit()

    with Program(data_dir=data_dir, name="backup-restored") as program:
        wait_for_frame(program)
        program.session.execute("location.hash = arguments[0];", "#/customers")
        wait_until(lambda: text_on_page(program, "Kept Customer"), 20, "the restored customer")
        assert not text_on_page(program, "Added After The Backup"), "a customer from after the backup survived"
        expect_equal(customer_names(call), ["Kept Customer"], "customers after the restore")
        expect_equal(call("main.App.HasPendingRestore"), False, "a restore still pending")
        assert 'msg="pending restore applied successfully"' in program.log_text(), "the restore was not logged"
        assert os.path.exists(os.path.join(data_dir, "ledgora.db.pre-restore")), "the old books were not kept aside"
