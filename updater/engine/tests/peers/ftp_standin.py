#!/usr/bin/python3
"""A stand-in for the sensor's FTP server, for the updater's FTP client.

pyftpdlib over a folder (argv[2]) whose subfolders stand for the sensor's
volumes, on 127.0.0.1 (a free port, printed as "PORT <n>"), user "target"
with the password argv[3]. Folder listings are written in the sensor's
form (header, rule, "size date time name", "<DIR>" after folders) with the
lines a VxWorks server adds: "." and ".." folders; names are found without
regard to case. Behaviour by argv[1]:
  normal      as above
  droplist    drops the control connection when a LIST arrives
  logoutlist  answers a LIST with 530 (the session is no longer logged in)
  strayreply  answers the first RETR it gets with "150", "425" and one reply
              too many ("226"), then serves as normal: the client's control
              connection is one reply behind from then on
Ends when killed or after 120 s.
"""
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

mode, root, password = sys.argv[1], sys.argv[2], sys.argv[3]

HEADER = "size          date       time       name\r\n"
RULE = "--------       ------     ------    --------\r\n"


def line(size, mtime, name, folder):
    stamp = time.strftime("%b-%d-%Y  %H:%M:%S", time.localtime(mtime)).upper()
    text = "%8d    %s  %s" % (size, stamp, name)
    if folder:
        text += " " * max(1, 18 - len(name)) + "<DIR>"
    return (text + "\r\n").encode("latin-1")


class SensorListingFS(AbstractedFS):
    # Names are found without regard to case, as on the sensor's volumes.
    def ftp2fs(self, ftppath):
        path = AbstractedFS.ftp2fs(self, ftppath)
        found = self.root
        for name in os.path.relpath(path, self.root).split(os.sep):
            if name == ".":
                continue
            exact = os.path.join(found, name)
            if not os.path.exists(exact) and os.path.isdir(found):
                for entry in os.listdir(found):
                    if entry.lower() == name.lower():
                        exact = os.path.join(found, entry)
                        break
            found = exact
        return found

    def format_list(self, basedir, listing, ignore_err=True):
        yield (HEADER + RULE).encode("latin-1")
        yield line(512, 0, ".", True)
        yield line(512, 0, "..", True)
        for name in listing:
            try:
                st = os.stat(os.path.join(basedir, name))
            except OSError:
                continue
            folder = os.path.isdir(os.path.join(basedir, name))
            yield line(0 if folder else st.st_size, st.st_mtime, name, folder)


class StandInHandler(FTPHandler):
    abstracted_fs = SensorListingFS
    auth_failed_timeout = 0.1
    stray_replies_left = 1 if mode == "strayreply" else 0

    def ftp_RETR(self, file):
        if StandInHandler.stray_replies_left > 0:
            StandInHandler.stray_replies_left -= 1
            self._shutdown_connecting_dtp()
            if self.data_channel is not None:
                self.data_channel.close()
            self.respond("150 File status okay.\r\n425 Can't open data connection.\r\n226 Transfer complete.")
            return
        return FTPHandler.ftp_RETR(self, file)

    def ftp_LIST(self, path):
        if mode == "droplist":
            self.close()
            return
        if mode == "logoutlist":
            self.respond("530 Not logged in.")
            return
        return FTPHandler.ftp_LIST(self, path)


logging.basicConfig(level=logging.WARNING)
authorizer = DummyAuthorizer()
authorizer.add_user("target", password, root, perm="elradfmw")
StandInHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), StandInHandler)
print("PORT %d" % server.socket.getsockname()[1], flush=True)
threading.Timer(120, server.close_all).start()
server.serve_forever(handle_exit=True)
