#!/usr/bin/env python3
"""Checks of what a user's machine gets: the installed files (staged with cmake --install), the desktop entry and
the AppStream metainfo as the freedesktop.org validators see them, the icons, the window class a desktop matches
the menu entry with, and the Debian package built by CPack.

    check_package.py stage CMAKE BUILD STAGE ID
    check_package.py desktop-entry STAGE ID
    check_package.py metainfo STAGE ID VERSION
    check_package.py icons STAGE ID
    check_package.py wm-class STAGE ID
    check_package.py deb CPACK BUILD WORK ID VERSION

STAGE is an install prefix's root: the files are under STAGE/usr. Exits non-zero with the reasons on any failure.
"""
import configparser
import io
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import xml.etree.ElementTree as ElementTree

ICON_SIZES = (16, 32, 48, 64, 128, 256)
PROGRAMS = ("tessaly-collect", "tessaly-cli")
PACKAGE = "tessaly-collect"


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def run(args, **kwargs):
    """Runs a program; its output is the result, and a non-zero exit a failure that shows what it printed."""
    done = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise CheckFailed("%s exited with %d:\n%s%s" % (" ".join(args), done.returncode, done.stdout, done.stderr))
    return done.stdout


COMPOSITION_TYPE = "application/x-tessaly-composition"


def installed_files(app_id):
    """Every file the install rules put under the prefix, relative to it."""
    icons = ["share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, app_id) for size in ICON_SIZES]
    return {"bin/" + program for program in PROGRAMS} | set(icons) | {
        "share/applications/%s.desktop" % app_id,
        "share/metainfo/%s.metainfo.xml" % app_id,
        "share/icons/hicolor/scalable/apps/%s.svg" % app_id,
        "share/mime/packages/%s.xml" % app_id,
    }


def desktop_entry(stage, app_id):
    entry = configparser.ConfigParser(interpolation=None, delimiters=("=",))
    entry.optionxform = str  # keys are case-sensitive, Name[ko] included
    path = os.path.join(stage, "usr/share/applications", app_id + ".desktop")
    with open(path, encoding="utf-8") as f:
        entry.read_file(f)
    return entry["Desktop Entry"]


def stage(cmake, build, root, app_id):
    shutil.rmtree(root, ignore_errors=True)
    prefix = os.path.join(root, "usr")
    run([cmake, "--install", build, "--prefix", prefix])
    files = {os.path.relpath(os.path.join(folder, name), prefix)
             for folder, _, names in os.walk(prefix) for name in names}
    wanted = installed_files(app_id)
    require(files == wanted, "installed %s more and lacks %s" % (sorted(files - wanted), sorted(wanted - files)))


def check_desktop_entry(root, app_id):
    path = os.path.join(root, "usr/share/applications", app_id + ".desktop")
    run(["desktop-file-validate", path])
    entry = desktop_entry(root, app_id)
    for key in ("Name", "Name[ko]", "Comment", "Comment[ko]", "StartupWMClass"):
        require(entry.get(key, "").strip(), "%s: no %s" % (path, key))
    require(entry.get("Icon") == app_id, "%s: Icon=%s, the icon is installed as %s" % (path, entry.get("Icon"), app_id))
    require("Graphics" in entry.get("Categories", "").split(";"), "%s: not in the Graphics menu" % path)
    # The menu runs the installed program by name; TryExec hides the entry when it is gone.
    for key in ("Exec", "TryExec"):
        program = entry.get(key, "").split()[0]
        require(os.access(os.path.join(root, "usr/bin", program), os.X_OK),
                "%s: %s names %s, which is not installed" % (path, key, program))
    # A saved composition opens with the client: the entry takes the type and a file argument, and the type the
    # package defines is known to shared-mime-info by its name ending and its first bytes.
    require(COMPOSITION_TYPE in entry.get("MimeType", "").split(";"), "%s: no MimeType %s" % (path, COMPOSITION_TYPE))
    require(entry.get("Exec", "").split()[1:] == ["%f"], "%s: Exec takes no file: %s" % (path, entry.get("Exec")))
    database = os.path.join(root, "mime-check")
    shutil.rmtree(database, ignore_errors=True)
    shutil.copytree(os.path.join(root, "usr/share/mime/packages"), os.path.join(database, "packages"))
    run(["update-mime-database", "-V", database])
    with open(os.path.join(database, "globs2"), encoding="utf-8") as f:
        require(any(line.strip().endswith(":%s:*.tessaly" % COMPOSITION_TYPE) for line in f),
                "%s: *.tessaly is not %s" % (database, COMPOSITION_TYPE))
    with open(os.path.join(database, "types"), encoding="utf-8") as f:
        require(COMPOSITION_TYPE in f.read().split(), "%s: no type %s" % (database, COMPOSITION_TYPE))


def check_metainfo(root, app_id, version):
    path = os.path.join(root, "usr/share/metainfo", app_id + ".metainfo.xml")
    run(["appstreamcli", "validate", "--no-net", "--explain", path])
    component = ElementTree.parse(path).getroot()
    require(component.findtext("id") == app_id, "%s: id %s" % (path, component.findtext("id")))
    launchable = component.findtext("launchable[@type='desktop-id']")
    require(launchable == app_id + ".desktop", "%s: launches %s" % (path, launchable))
    require(os.path.isfile(os.path.join(root, "usr/share/applications", launchable)),
            "%s: the desktop entry it launches is not installed" % path)
    lang = "{http://www.w3.org/XML/1998/namespace}lang"
    for tag in ("name", "summary"):
        languages = {element.get(lang) for element in component.findall(tag)}
        require(languages == {None, "ko"}, "%s: <%s> in %s, want English and Korean" % (path, tag, languages))
    binaries = {element.text for element in component.findall("provides/binary")}
    require(binaries == set(PROGRAMS), "%s: provides %s" % (path, sorted(binaries)))
    for binary in binaries:
        require(os.access(os.path.join(root, "usr/bin", binary), os.X_OK), "%s: %s is not installed" % (path, binary))
    # The newest release is this build's version: a version bump without its release entry fails here.
    releases = component.findall("releases/release")
    require(releases and releases[0].get("version") == version,
            "%s: newest release %s, the project is %s" % (path, releases[0].get("version") if releases else None,
                                                          version))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    require(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def check_icons(root, app_id):
    hicolor = os.path.join(root, "usr/share/icons/hicolor")
    for size in ICON_SIZES:
        path = os.path.join(hicolor, "%dx%d/apps/%s.png" % (size, size, app_id))
        require(png_size(path) == (size, size), "%s is %dx%d" % ((path,) + png_size(path)))
    svg = ElementTree.parse(os.path.join(hicolor, "scalable/apps", app_id + ".svg")).getroot()
    require(svg.tag == "{http://www.w3.org/2000/svg}svg", "the scalable icon is not an SVG")


def start_xvfb():
    """A display of our own; Xvfb writes its number once it accepts clients."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while b"\n" not in number and time.monotonic() < deadline:
        if select.select([read_end], [], [], deadline - time.monotonic())[0]:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        server.kill()
        server.wait()
        raise CheckFailed("Xvfb did not start (package xvfb needed)")
    return server, ":" + number.strip().decode()


def window_classes(display):
    """WM_CLASS (instance, class) of every top-level window that has one."""
    env = dict(os.environ, DISPLAY=display)
    tree = run(["xwininfo", "-root", "-children"], env=env)
    classes = {}
    for window in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.MULTILINE):
        prop = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True, env=env).stdout
        match = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', prop)
        if match:
            classes[window] = (match.group(1), match.group(2))
    return classes


def check_wm_class(root, app_id):
    """The desktop groups the window under the menu entry by StartupWMClass: it must be the class the program's
    windows carry, which Qt takes from the application name. The run also shows what the program leaves in the
    user's home: nothing but caches (no settings file nothing reads)."""
    wanted = desktop_entry(root, app_id)["StartupWMClass"]
    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as runtime:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime,
                       # Nothing listens there: the banner page fails at once and nothing leaves the machine.
                       TESSALY_WEB_SERVER="127.0.0.1:9", TESSALY_FTP_SERVER="127.0.0.1:9")
            # A desktop's session bus, the program's own: without one, libdbus (with dbus-x11, as on any desktop)
            # would launch a bus for the display and record it in the home folder, and leave it running. This one
            # ends with the program, as a session's does.
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
            # A user id as the argument: the main window opens without the login dialog.
            with open(os.path.join(home, "output.txt"), "w+") as output:
                program = subprocess.Popen(["dbus-run-session", "--", os.path.join(root, "usr/bin/tessaly-collect"),
                                            "kim"], env=env, stdout=output, stderr=subprocess.STDOUT,
                                           start_new_session=True)
                try:
                    classes = {}
                    deadline = time.monotonic() + 60
                    while not classes and program.poll() is None and time.monotonic() < deadline:
                        time.sleep(0.5)
                        classes = window_classes(display)
                    output.seek(0)
                    require(classes, "no window with a WM_CLASS appeared (exit %s):\n%s" % (program.poll(),
                                                                                       output.read()))
                finally:
                    # The web engine's helper processes are in the program's session: end them all.
                    if program.poll() is None:
                        os.killpg(program.pid, signal.SIGTERM)
                        try:
                            program.wait(timeout=10)
                        except subprocess.TimeoutExpired:
                            os.killpg(program.pid, signal.SIGKILL)
                            program.wait()
            left = sorted(os.path.relpath(os.path.join(folder, name), home)
                          for folder, _, names in os.walk(home) for name in names)
            left = [path for path in left if path != "output.txt" and not path.startswith(".cache" + os.sep)]
            require(not left, "the program left files in the user's home: %s" % left)
    finally:
        server.terminate()
        server.wait()
    print("windows and their WM_CLASS:", classes)
    for window, (instance, window_class) in classes.items():
        require(window_class == wanted,
                "window %s has class %s, the desktop entry says StartupWMClass=%s" % (window, window_class, wanted))
        require(instance == "tessaly-collect", "window %s has instance name %s" % (window, instance))


def package_names(field):
    """The package names of a Depends-like field, alternatives included."""
    return {alternative.split()[0] for item in field.split(",") for alternative in item.split("|") if alternative.strip()}


def check_deb(cpack, build, work, app_id, version):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    run([cpack, "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
    arch = run(["dpkg", "--print-architecture"]).strip()
    deb = os.path.join(work, "%s_%s_%s.deb" % (PACKAGE, version, arch))
    require(os.path.isfile(deb), "no %s among %s" % (deb, os.listdir(work)))

    fields = {}
    for name in ("Package", "Version", "Architecture", "Section", "Maintainer", "Depends", "Recommends"):
        fields[name] = run(["dpkg-deb", "--field", deb, name]).strip()
    print("%s: %d bytes" % (os.path.basename(deb), os.path.getsize(deb)))
    for name, value in fields.items():
        print("%s: %s" % (name, value))
    require(fields["Package"] == PACKAGE and fields["Version"] == version and fields["Architecture"] == arch,
            "package %s %s %s" % (fields["Package"], fields["Version"], fields["Architecture"]))
    require(fields["Section"] == "graphics", "section %s" % fields["Section"])
    require(fields["Maintainer"], "no maintainer")

    # Computed from the programs' libraries (versioned, as dpkg-shlibdeps writes them), plus Qt's translations,
    # which the programs load without linking.
    depends = package_names(fields["Depends"])
    needed = {"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "libqt6webenginewidgets6", "libjpeg62-turbo",
              "libpng16-16", "libx11-6", "qt6-translations-l10n", "libheif1", "libde265-0", "libwebp7", "libwebpdemux2"}
    require(needed <= depends, "Depends lacks %s" % sorted(needed - depends))
    require(re.search(r"libqt6widgets6 \(>= [^)]+\)", fields["Depends"]), "Depends not computed by dpkg-shlibdeps")
    require(not [name for name in depends if name.endswith("-dev")], "Depends names development packages")
    require({"xdg-utils", "www-browser"} <= package_names(fields["Recommends"]), "Recommends %s" % fields["Recommends"])

    # Exactly the programs and the desktop files: nothing of the tests, benchmarks or tools.
    listing = run(["dpkg-deb", "--contents", deb])
    files = set()
    for line in listing.splitlines():
        mode, path = line.split()[0], line.split()[5]
        require(mode[0] in "-d", "%s is a %s, not a file or folder" % (path, mode))
        if mode[0] == "-":
            files.add(path[len("./usr/"):] if path.startswith("./usr/") else path)
    wanted = installed_files(app_id)
    require(files == wanted, "package holds %s more and lacks %s" % (sorted(files - wanted), sorted(wanted - files)))

    # Removing the package takes away all it brought: it runs no maintainer scripts that could make other files,
    # and the programs themselves write nothing into system folders (an installed copy keeps its saved-id file in
    # the user's configuration folder).
    control = subprocess.run(["dpkg-deb", "--ctrl-tarfile", deb], capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(control)) as archive:
        scripts = {os.path.basename(member.name) for member in archive.getmembers() if member.isfile()}
    require(scripts <= {"control", "md5sums"}, "the package has maintainer files %s" % sorted(scripts))

    # The unpacked command-line program runs and says which release it is.
    unpacked = os.path.join(work, "root")
    run(["dpkg-deb", "--extract", deb, unpacked])
    said = run([os.path.join(unpacked, "usr/bin/tessaly-cli"), "--version"])
    require(said == "tessaly-cli %s\n" % version, "tessaly-cli --version said %r" % said)
    for program in PROGRAMS:
        described = run(["file", "--brief", os.path.join(unpacked, "usr/bin", program)])
        require("not stripped" not in described, "%s is not stripped: %s" % (program, described.strip()))


CHECKS = {
    "stage": (stage, 4),
    "desktop-entry": (check_desktop_entry, 2),
    "metainfo": (check_metainfo, 3),
    "icons": (check_icons, 2),
    "wm-class": (check_wm_class, 2),
    "deb": (check_deb, 5),
}


def main(argv):
    if len(argv) < 2 or argv[1] not in CHECKS or len(argv) - 2 != CHECKS[argv[1]][1]:
        sys.stderr.write(__doc__)
        return 2
    try:
        CHECKS[argv[1]][0](*argv[2:])
    except CheckFailed as failure:
        sys.stderr.write("FAILED: %s\n" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
