#!/usr/bin/python3
# A stand-in for the desktop portal's Screenshot.PickColor on a private session bus, for the portal picker's
# tests. Usage: fake_portal.py MODE, where MODE is one of
#   pick R G B     answers with the colour (response 0)
#   cancel         the user cancelled (response 1)
#   fail           the portal failed (response 2)
#   silent         never answers: the caller must close the request or give up
#   spoofed R G B  another client sends a white "pick" on the request's path first, then the portal answers
# Prints "ready" once it owns the portal's name, "PickColor <parent window> <token> <path>" per call and
# "closed" when a request is closed.
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

REQUEST = "org.freedesktop.portal.Request"
mode = sys.argv[1:]


def say(line):
    print(line, flush=True)


class Request(dbus.service.Object):
    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        say("closed")
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, response, results):
        pass


def color(values):
    return {"color": dbus.Struct([float(v) for v in values], signature="ddd")}


def spoof(path):
    other = dbus.SessionBus(private=True)
    message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
    message.append(dbus.UInt32(0), color([1, 1, 1]), signature="ua{sv}")
    other.send_message(message)
    other.flush()
    return False


def answer(request):
    if mode[0] in ("pick", "spoofed"):
        request.Response(dbus.UInt32(0), color(mode[1:4]))
    elif mode[0] == "cancel":
        request.Response(dbus.UInt32(1), {})
    elif mode[0] == "fail":
        request.Response(dbus.UInt32(2), {})
    return False


class Screenshot(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Screenshot", in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def PickColor(self, parent_window, options, sender):
        token = str(options["handle_token"])
        path = "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)
        say("PickColor %s %s %s" % (parent_window or "-", token, path))
        request = Request(self.connection, path)
        if mode[0] == "spoofed":
            GLib.timeout_add(20, spoof, path)
        if mode[0] != "silent":
            GLib.timeout_add(100, answer, request)
        return dbus.ObjectPath(path)


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
portal = Screenshot(bus, "/org/freedesktop/portal/desktop")
say("ready")
GLib.MainLoop().run()
