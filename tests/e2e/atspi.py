#!/usr/bin/python3
"""Reads and drives the programs' windows as a screen reader does, through AT-SPI.

Used by accessibility.sh, with the check's session bus and display. Each command waits for the
application named (the program's application title) to show on the accessibility bus. Every
command exits 1 with a message on standard error when what it looks for is not there.

  tree APP                      prints APP's tree, one node a line: depth, role, "name"; fails
                                when a node that has an action has no name
  check APP EXPECTED            checks APP's tree against EXPECTED (below)
  press APP ROLE NAME...        runs the press action of the node of ROLE named NAME (further
                                ROLE NAME pairs: the node of that role and name below it)
  describe APP ROLE NAME...     prints the description of that node
  text APP ROLE NAME...         prints the text of that node
  set-text APP TEXT ROLE NAME...
                                replaces the text of that node, as the user's typing would
  gone APP ROLE NAME...         succeeds once no such node is there or it no longer shows
  await-description APP NAME PREFIX READY
                                listens for a change of the description of the node named NAME
                                to one that starts with PREFIX; writes READY once it listens

EXPECTED is lines of: ROLE|NAME|ACTIONS|LABELLED-BY, where ACTIONS is a comma-separated list that
the node must offer (may be empty) and LABELLED-BY the name of the label it is labelled by (may
be empty). Each line must match a node of APP's tree.
"""

import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The binding calls each interface's getter deprecated, and the one that replaces it is not in
# every version; the getters still work.
warnings.simplefilter("ignore", DeprecationWarning)

DEADLINE = 20  # seconds that any one awaited thing may take


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def application(name):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    fail("no application named \"%s\" on the accessibility bus" % name)


def nodes(root, depth=0):
    yield depth, root
    for i in range(root.get_child_count()):
        child = root.get_child_at_index(i)
        if child is not None:
            yield from nodes(child, depth + 1)


def actions(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def labelled_by(node):
    names = []
    for relation in node.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            names += [relation.get_target(i).get_name() for i in range(relation.get_n_targets())]
    return names


def below(root, path):
    """The first node below `root` that matches the (role, name) pairs of `path` in turn."""
    if not path:
        return root
    (role, name), rest = path[0], path[1:]
    for _, node in nodes(root):
        if node.get_role_name() == role and node.get_name() == name:
            match = below(node, rest)
            if match is not None:
                return match
    return None


def pairs(words):
    return list(zip(words[0::2], words[1::2]))


def find(app_name, words, wait=True):
    deadline = time.monotonic() + (DEADLINE if wait else 0)
    while True:
        node = below(application(app_name), pairs(words))
        if node is not None or time.monotonic() >= deadline:
            return node
        time.sleep(0.2)


def found(app_name, *words):
    node = find(app_name, words)
    if node is None:
        fail("%s has no %s" % (app_name, " in ".join(reversed(
            ["%s \"%s\"" % pair for pair in pairs(words)]))))
    return node


def tree(app_name):
    unnamed = []
    for depth, node in nodes(application(app_name)):
        role, name = node.get_role_name(), node.get_name()
        print("%s%s \"%s\"" % ("  " * depth, role, name))
        if actions(node) and not name:
            unnamed.append("%s with %s" % (role, ", ".join(actions(node))))
    if unnamed:
        fail("%s has unnamed nodes with actions: %s" % (app_name, "; ".join(unnamed)))


def check(app_name, expected):
    everything = [node for _, node in nodes(application(app_name))]
    for line in expected.strip().splitlines():
        role, name, wanted, label = line.split("|")
        matches = [n for n in everything if n.get_role_name() == role and n.get_name() == name]
        if not matches:
            fail("%s has no %s named \"%s\"" % (app_name, role, name))
        node = matches[0]
        for action in filter(None, wanted.split(",")):
            if action not in actions(node):
                fail("%s \"%s\" offers %s, not %s" % (role, name, actions(node), action))
        if label and label not in labelled_by(node):
            fail("%s \"%s\" is labelled by %s, not \"%s\"" % (role, name, labelled_by(node), label))


def press(app_name, *words):
    node = found(app_name, *words)
    names = actions(node)
    if "Press" not in names:
        fail("\"%s\" offers %s, no Press" % (node.get_name(), names))
    node.get_action_iface().do_action(names.index("Press"))


def await_description(app_name, name, prefix, ready):
    application(app_name)
    heard = []

    def changed(event):
        source = event.source
        if source.get_name() == name and source.get_description().startswith(prefix):
            heard.append(source.get_description())
            Atspi.event_quit()

    listener = Atspi.EventListener.new(changed)
    listener.register("object:property-change:accessible-description")
    GLib.timeout_add_seconds(DEADLINE, lambda: Atspi.event_quit() or False)
    with open(ready, "w") as f:
        f.write("listening\n")
    Atspi.event_main()
    if not heard:
        fail("no change of the description of \"%s\" to \"%s...\" was heard" % (name, prefix))
    print(heard[0])


def main(argv):
    command, arguments = argv[1], argv[2:]
    if command == "tree":
        tree(*arguments)
    elif command == "check":
        check(*arguments)
    elif command == "press":
        press(*arguments)
    elif command == "describe":
        print(found(*arguments).get_description())
    elif command == "text":
        text = found(*arguments).get_text_iface()
        print(text.get_text(0, text.get_character_count()))
    elif command == "set-text":
        app_name, value, words = arguments[0], arguments[1], arguments[2:]
        found(app_name, *words).get_editable_text_iface().set_text_contents(value)
    elif command == "gone":
        app_name, words = arguments[0], arguments[1:]
        deadline = time.monotonic() + DEADLINE
        while True:
            node = find(app_name, words, wait=False)
            if node is None or not node.get_state_set().contains(Atspi.StateType.SHOWING):
                break
            if time.monotonic() >= deadline:
                fail("%s is still there" % " ".join(words))
            time.sleep(0.2)
    elif command == "await-description":
        await_description(*arguments)
    else:
        fail("no command " + command)


if __name__ == "__main__":
    main(sys.argv)
