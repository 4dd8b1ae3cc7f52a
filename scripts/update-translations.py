#!/usr/bin/env python3
"""Keeps translations/qelo_en.ts in step with the program's texts.

    scripts/devroot.sh run python3 scripts/update-translations.py            re-scan src/ with lupdate
    scripts/devroot.sh run python3 scripts/update-translations.py apply F    set English texts from a JSON
        object {source text: English}; a key "context|source" words one context on its own, and a text with
        %n takes a list [singular, plural]

    scripts/devroot.sh run python3 scripts/update-translations.py check      list the texts still without
        English, and fail when there is any

A re-scan keeps every English text whose context and source are still found. lupdate cannot see the few
files that translate through a small local helper, so their texts are moved to the helper's context (or
added) here.
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS = os.path.join(ROOT, "translations", "qelo_en.ts")
LUPDATE = "/usr/lib/qt6/bin/lupdate"
LCONVERT = "/usr/lib/qt6/bin/lconvert"

# Files whose tr() is a local helper translating in another context than lupdate guesses.
HELPER_CONTEXTS = {
    "src/ui/subtitles/EditorDialogs.cpp": "SubtitleEditor",
    "src/ui/subtitles/CueWarning.cpp": "SubtitleEditor",
    "src/ui/subtitles/EditorToolbarState.cpp": "SubtitleEditor",
    "src/ui/subtitles/SubtitleExportName.cpp": "SubtitleEditor",
    "src/ui/settings/AboutTexts.cpp": "qelo::ui::settings::SettingsDecisions",
    "src/ui/settings/HotkeyRows.cpp": "qelo::ui::settings::SettingsDecisions",
    "src/ui/settings/LanguageRows.cpp": "qelo::ui::settings::SettingsDecisions",
    "src/ui/settings/SettingsSections.cpp": "qelo::ui::settings::SettingsDecisions",
    "src/ui/settings/TrayPopoverState.cpp": "qelo::ui::settings::SettingsDecisions",
    "src/ui/settings/Credits.cpp": "qelo::ui::settings::AboutSettings",
    "src/speech/SpeechModelCatalog.cpp": "SpeechModelCatalog",
    "src/speech/WhisperCppRecognizer.cpp": "WhisperEngine",
    "src/audio/SystemAudioTap.cpp": "SystemAudioTap",
}
# Helpers with another name than tr(), which lupdate does not scan at all: file -> (call, context).
EXTRA_HELPERS = {
    "src/dictation/CapsuleView.cpp": (r'\btext\("((?:[^"\\]|\\.)*)"\)', "CapsuleView"),
}


def key(context, message):
    comment = message.findtext("comment") or ""
    return (context, message.findtext("source"), comment)


def location_files(message):
    return {os.path.normpath(os.path.join("translations", loc.get("filename")))
            for loc in message.findall("location")}


def scan():
    fresh = os.path.join(ROOT, "translations", ".scan.ts")
    try:
        subprocess.run([LUPDATE, "-recursive", "src", "-source-language", "zh_TW", "-target-language", "en",
                        "-locations", "absolute", "-no-obsolete", "-silent", "-ts", fresh],
                       cwd=ROOT, check=True)
        return ET.parse(fresh)
    finally:
        if os.path.exists(fresh):
            os.remove(fresh)


def regroup(tree):
    """Moves texts to the contexts the program really asks for, and adds the texts of other helpers."""
    root = tree.getroot()
    contexts = {c.findtext("name"): c for c in root.findall("context")}

    def context_element(name):
        if name not in contexts:
            element = ET.SubElement(root, "context")
            ET.SubElement(element, "name").text = name
            contexts[name] = element
        return contexts[name]

    for name, context in list(contexts.items()):
        for message in list(context.findall("message")):
            files = {f.replace("\\", "/") for f in (loc.get("filename") for loc in message.findall("location"))}
            for path, helper_context in HELPER_CONTEXTS.items():
                if any(f.endswith(path) for f in files) and name != helper_context:
                    source = open(os.path.join(ROOT, path), encoding="utf-8").read()
                    if f'"{name}"' in source:
                        continue  # an explicit translate() in that context
                    context.remove(message)
                    target = context_element(helper_context)
                    if not any(m.findtext("source") == message.findtext("source") for m in target.findall("message")):
                        target.append(message)
                    break
    for path, (pattern, helper_context) in EXTRA_HELPERS.items():
        text = open(os.path.join(ROOT, path), encoding="utf-8").read()
        target = context_element(helper_context)
        known = {m.findtext("source") for m in target.findall("message")}
        for match in re.finditer(pattern, text):
            source = match.group(1).encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
            if source in known:
                continue
            known.add(source)
            message = ET.SubElement(target, "message")
            line = text.count("\n", 0, match.start()) + 1
            ET.SubElement(message, "location", filename="../" + path, line=str(line))
            ET.SubElement(message, "source").text = source
            ET.SubElement(message, "translation", type="unfinished")
    for name, context in list(contexts.items()):
        if not context.findall("message"):
            root.remove(context)
    root[:] = sorted(root, key=lambda c: c.findtext("name"))
    for loc in root.iter("location"):
        loc.set("filename", loc.get("filename").replace("\\", "/"))


def carry_over(tree, old_tree):
    old = {}
    for context in old_tree.getroot().findall("context"):
        for message in context.findall("message"):
            old[key(context.findtext("name"), message)] = message.find("translation")
    for context in tree.getroot().findall("context"):
        for message in context.findall("message"):
            previous = old.get(key(context.findtext("name"), message))
            if previous is not None:
                message.remove(message.find("translation"))
                message.append(previous)


def write(tree):
    # The stored file names no source lines: they change with every edit and would make every change to the
    # program's code a conflict in this file.
    for message in tree.getroot().iter("message"):
        for location in message.findall("location"):
            message.remove(location)
    ET.indent(tree, space="    ")
    body = ET.tostring(tree.getroot(), encoding="unicode")
    with open(TS, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' + body + "\n")
    # Linguist's own layout, so that Linguist and lupdate leave the file as it is.
    subprocess.run([LCONVERT, "-locations", "none", "-i", TS, "-o", TS], check=True)


def apply(path):
    english = json.load(open(path, encoding="utf-8"))
    tree = ET.parse(TS)
    for context in tree.getroot().findall("context"):
        for message in context.findall("message"):
            source = message.findtext("source")
            # "Context|source" gives one context its own wording; a bare source applies everywhere.
            text = english.get(context.findtext("name") + "|" + source, english.get(source))
            if not text:
                continue
            translation = message.find("translation")
            translation.attrib.pop("type", None)
            if message.get("numerus") == "yes":
                # English has a singular and a plural: give both as a list.
                for form in list(translation):
                    translation.remove(form)
                for form in text if isinstance(text, list) else [text, text]:
                    ET.SubElement(translation, "numerusform").text = form
            else:
                translation.text = text
    write(tree)


def check():
    """Lists the program's texts that have no English translation yet; fails when there is any."""
    tree = scan()
    regroup(tree)
    carry_over(tree, ET.parse(TS))
    missing = []
    for context in tree.getroot().findall("context"):
        for message in context.findall("message"):
            translation = message.find("translation")
            forms = translation.findall("numerusform") or [translation]
            if translation.get("type") == "unfinished" or not all((f.text or "").strip() for f in forms):
                missing.append(f'{context.findtext("name")} | {message.findtext("source")}')
    for line in missing:
        print(line)
    print(f"{len(missing)} text(s) without an English translation")
    return 1 if missing else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "apply":
        apply(sys.argv[2])
        return 0
    if len(sys.argv) == 2 and sys.argv[1] == "check":
        return check()
    tree = scan()
    regroup(tree)
    if os.path.exists(TS):
        carry_over(tree, ET.parse(TS))
    write(tree)
    return 0


if __name__ == "__main__":
    sys.exit(main())
