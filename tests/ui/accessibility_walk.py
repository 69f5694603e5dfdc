"""Walks a running program's accessible tree over AT-SPI and lists every control without a name.

Usage: accessibility_walk.py APPLICATION SECONDS
Exit code 0 when every control is named, 1 when one is not, 2 when the program never appeared.
"""
import sys
import time

import pyatspi

# Roles a person reaches with the keyboard or the mouse, and so must hear named.
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_TREE, pyatspi.ROLE_LIST, pyatspi.ROLE_SLIDER, pyatspi.ROLE_SCROLL_BAR,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_SPLIT_PANE, pyatspi.ROLE_IMAGE,
    pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU,
}
# The items of a table or a list are named by the members they show, not by the program.
ITEM_HOLDERS = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE,
                pyatspi.ROLE_LIST}
# Scroll bars belong to the view they scroll; Qt does not let a program name them.
UNNAMEABLE = {pyatspi.ROLE_SCROLL_BAR}


def find_application(name, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            # A window shown is what makes the tree worth walking.
            if app is not None and app.name == name and app.childCount > 0:
                return app
        time.sleep(0.2)
    return None


def walk(node, path, found, seen):
    role = node.getRole()
    states = node.getState()
    name = (node.name or "").strip()
    where = path + [f"{node.getRoleName()} '{name}'" if name else node.getRoleName()]
    interactive = role in CONTROLS or states.contains(pyatspi.STATE_FOCUSABLE)
    if interactive and not name and role not in UNNAMEABLE:
        found.append(" > ".join(where))
    seen.append(node.getRoleName())
    if role in ITEM_HOLDERS:
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, where, found, seen)


def main():
    name, seconds = sys.argv[1], float(sys.argv[2])
    app = find_application(name, seconds)
    if app is None:
        print(f"no application named {name!r} on the accessibility bus", file=sys.stderr)
        return 2
    # The window fills its tree once shown; a second look lets late children in.
    time.sleep(1)
    found, seen = [], []
    walk(app, [], found, seen)
    print(f"walked {len(seen)} objects")
    for role in sorted(set(seen)):
        print(f"  {seen.count(role)} {role}")
    for line in found:
        print(f"unnamed: {line}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
