<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="hotkey.error.alreadyGrabbed">
            <source>hotkey.error.alreadyGrabbed</source>
            <translation>Another application already uses this key combination.</translation>
        </message>
        <message id="hotkey.error.noDisplay">
            <source>hotkey.error.noDisplay</source>
            <translation>The global hotkey needs an X11 display, and none could be reached.</translation>
        </message>
        <message id="hotkey.error.unmappedKey">
            <source>hotkey.error.unmappedKey</source>
            <translation>The hotkey's key does not exist on this keyboard.</translation>
        </message>
        <message id="hotkey.error.waylandSession">
            <source>hotkey.error.waylandSession</source>
            <translation>This Wayland session does not let applications watch the keyboard, so the global hotkey is off. Log in to an X11 session to use it, or start dictation from the menu.</translation>
        </message>
        <message id="paste.error.noDisplay">
            <source>paste.error.noDisplay</source>
            <translation>Cannot paste: no X11 display could be reached. The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.noFocusedWindow">
            <source>paste.error.noFocusedWindow</source>
            <translation>Cannot paste: no application's window has the keyboard focus. The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.noPasteKey">
            <source>paste.error.noPasteKey</source>
            <translation>Cannot paste: no key on this keyboard produces the paste keystroke (Ctrl+V, Ctrl+Shift+V or Shift+Insert). The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.noPrimarySelection">
            <source>paste.error.noPrimarySelection</source>
            <translation>Cannot paste into this terminal: it pastes only the primary selection, which cannot be set here. The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.noSyntheticInput">
            <source>paste.error.noSyntheticInput</source>
            <translation>Cannot paste: the X server does not accept synthetic key presses (XTEST). The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.notTaken">
            <source>paste.error.notTaken</source>
            <translation>Not pasted: the window with the keyboard focus never asked for the text (it may have no text field, or not be answering). The text is on the clipboard: paste it by hand.</translation>
        </message>
        <message id="paste.error.ownWindowFocused">
            <source>paste.error.ownWindowFocused</source>
            <translation>Cannot paste: the keyboard focus was on a Parlanscribe window, not on another application's. The text is on the clipboard.</translation>
        </message>
        <message id="paste.error.replacedBeforeTaken">
            <source>paste.error.replacedBeforeTaken</source>
            <translation>Not pasted: the window with the keyboard focus had not asked for the text yet when the clipboard changed (a copy, or the next dictation's paste).</translation>
        </message>
        <message id="paste.error.waylandSession">
            <source>paste.error.waylandSession</source>
            <translation>This Wayland session does not let applications type into other windows. The text is on the clipboard: paste it with Ctrl+V.</translation>
        </message>
    </context>
</TS>
