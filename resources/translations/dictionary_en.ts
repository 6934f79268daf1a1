<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="dictionary.error.notADictionary">
            <source>dictionary.error.notADictionary</source>
            <translation>This file is not a dictionary export: it needs "promptTerms" and "replacements", and every replacement needs "id", "from" and "to". Nothing was changed.</translation>
        </message>
        <message id="dictionary.error.notAFile %1">
            <source>dictionary.error.notAFile %1</source>
            <translation>“%1” is not a regular file (a pipe or a device, say), so it was not read. Nothing was changed.</translation>
        </message>
        <message id="dictionary.error.tooLarge %1 %2">
            <source>dictionary.error.tooLarge %1 %2</source>
            <translation>“%1” is larger than %2 MB, too large for a dictionary, so it was not imported. Nothing was changed.</translation>
        </message>
        <message id="dictionary.error.unreadable %1">
            <source>dictionary.error.unreadable %1</source>
            <translation>The file could not be read (%1).</translation>
        </message>
        <message id="dictionary.error.writeFailed %1">
            <source>dictionary.error.writeFailed %1</source>
            <translation>The dictionary could not be exported (%1). A file already there was left as it was.</translation>
        </message>
        <message id="dictionary.export">
            <source>dictionary.export</source>
            <translation>Export…</translation>
        </message>
        <message id="dictionary.exportPanel.title">
            <source>dictionary.exportPanel.title</source>
            <translation>Export Dictionary</translation>
        </message>
        <message id="dictionary.import">
            <source>dictionary.import</source>
            <translation>Import…</translation>
        </message>
        <message id="dictionary.import.skipped %1">
            <source>dictionary.import.skipped %1</source>
            <translation>Imported. Replacements without text to find were skipped: %1.</translation>
        </message>
        <message id="dictionary.importPanel.title">
            <source>dictionary.importPanel.title</source>
            <translation>Import Dictionary</translation>
        </message>
        <message id="dictionary.promptTerms.add">
            <source>dictionary.promptTerms.add</source>
            <translation>Add term</translation>
        </message>
        <message id="dictionary.promptTerms.description">
            <source>dictionary.promptTerms.description</source>
            <translation>Words and names the recogniser should expect, such as product names and jargon.</translation>
        </message>
        <message id="dictionary.promptTerms.placeholder">
            <source>dictionary.promptTerms.placeholder</source>
            <translation>Parlanscribe, Kubernetes, PostgreSQL…</translation>
        </message>
        <message id="dictionary.promptTerms.remove">
            <source>dictionary.promptTerms.remove</source>
            <translation>Remove term</translation>
        </message>
        <message id="dictionary.promptTerms.title">
            <source>dictionary.promptTerms.title</source>
            <translation>Prompt terms</translation>
        </message>
        <message id="dictionary.replacements.add">
            <source>dictionary.replacements.add</source>
            <translation>Add replacement</translation>
        </message>
        <message id="dictionary.replacements.description">
            <source>dictionary.replacements.description</source>
            <translation>Text that is replaced in every recognised result, for words the recogniser keeps getting wrong.</translation>
        </message>
        <message id="dictionary.replacements.find">
            <source>dictionary.replacements.find</source>
            <translation>Find</translation>
        </message>
        <message id="dictionary.replacements.fromPlaceholder">
            <source>dictionary.replacements.fromPlaceholder</source>
            <translation>parla scribe</translation>
        </message>
        <message id="dictionary.replacements.fromRequired">
            <source>dictionary.replacements.fromRequired</source>
            <translation>A replacement needs text to find. Leave the field to keep the previous text, or remove the replacement.</translation>
        </message>
        <message id="dictionary.replacements.remove">
            <source>dictionary.replacements.remove</source>
            <translation>Remove replacement</translation>
        </message>
        <message id="dictionary.replacements.replaceWith">
            <source>dictionary.replacements.replaceWith</source>
            <translation>Replace with</translation>
        </message>
        <message id="dictionary.replacements.title">
            <source>dictionary.replacements.title</source>
            <translation>Replacements</translation>
        </message>
        <message id="dictionary.replacements.toPlaceholder">
            <source>dictionary.replacements.toPlaceholder</source>
            <translation>Parlanscribe</translation>
        </message>
        <message id="dictionary.stats %lld %lld">
            <source>dictionary.stats %lld %lld</source>
            <translation>Terms: %1 · Replacements: %2</translation>
        </message>
        <message id="window.dictionary.title">
            <source>window.dictionary.title</source>
            <translation>Dictionary</translation>
        </message>
    </context>
</TS>
