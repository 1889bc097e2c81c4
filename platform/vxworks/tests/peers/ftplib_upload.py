#!/usr/bin/python3
"""An upload by Python's ftplib, written as its documentation shows, that
either runs to its end or is cancelled by its progress callback midway.

usage: ftplib_upload.py PORT FORM
FORM: "with" (with ftplib.FTP() as f:), "finally" (try: ... finally:
f.quit()), "whole" (the with form, not cancelled).
Uploads 1 MiB to /Tffs0/target.bin and prints the reply the upload ended
with, or the exception that left the script."""
import ftplib
import io
import sys

PORT, FORM = int(sys.argv[1]), sys.argv[2]
PAYLOAD = bytes(i * 7 % 256 for i in range(1 << 20))
CANCEL_AT = 64 * 1024  # bytes sent when the callback cancels
BOUND_S = 30.0  # a hang guard: the server answers at once


class Cancelled(Exception):
    pass


def progress():
    sent = 0

    def callback(block):
        nonlocal sent
        sent += len(block)
        if FORM != "whole" and sent >= CANCEL_AT:
            raise Cancelled()

    return callback


def upload(ftp):
    ftp.connect("127.0.0.1", PORT, timeout=BOUND_S)
    ftp.login("target", "quillmark")
    return ftp.storbinary("STOR /Tffs0/target.bin", io.BytesIO(PAYLOAD), callback=progress())


try:
    if FORM == "finally":
        ftp = ftplib.FTP()
        try:
            print(upload(ftp))
        finally:
            ftp.quit()
    else:
        with ftplib.FTP() as ftp:
            print(upload(ftp))
except Exception as error:  # what the user of the script would see
    print(type(error).__name__ + ": " + str(error))
