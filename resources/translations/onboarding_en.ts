<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="%lld%">
            <source>%lld%</source>
            <translation>%1%</translation>
        </message>
        <message id="common.next">
            <source>common.next</source>
            <translation>Next</translation>
        </message>
        <message id="onboarding.accessibility.button">
            <source>onboarding.accessibility.button</source>
            <translation>Check Again</translation>
        </message>
        <message id="onboarding.accessibility.checking">
            <source>onboarding.accessibility.checking</source>
            <translation>Checking…</translation>
        </message>
        <message id="onboarding.accessibility.continue">
            <source>onboarding.accessibility.continue</source>
            <translation>Continue Without</translation>
        </message>
        <message id="onboarding.accessibility.description">
            <source>onboarding.accessibility.description</source>
            <translation>A global hotkey starts and stops dictation from any application, and the text is pasted where you were typing. Both need an X11 session with the XTest extension.</translation>
        </message>
        <message id="onboarding.accessibility.granted">
            <source>onboarding.accessibility.granted</source>
            <translation>Hotkey and paste are available</translation>
        </message>
        <message id="onboarding.accessibility.hint.noDisplay">
            <source>onboarding.accessibility.hint.noDisplay</source>
            <translation>Start Parlanscribe from within your graphical session. This page checks again every second.</translation>
        </message>
        <message id="onboarding.accessibility.hint.noXTest">
            <source>onboarding.accessibility.hint.noXTest</source>
            <translation>Enable the XTest extension of your X server (Xorg has it on by default) and sign in again. This page checks again every second.</translation>
        </message>
        <message id="onboarding.accessibility.hint.wayland">
            <source>onboarding.accessibility.hint.wayland</source>
            <translation>What works here: dictation from the tray menu, the history, copy-only mode (paste with Ctrl+V yourself), and the hotkey and paste in X11 applications. This page checks again every second.</translation>
        </message>
        <message id="onboarding.accessibility.title">
            <source>onboarding.accessibility.title</source>
            <translation>Hotkey and Automatic Paste</translation>
        </message>
        <message id="onboarding.complete.button">
            <source>onboarding.complete.button</source>
            <translation>Start Using Parlanscribe</translation>
        </message>
        <message id="onboarding.complete.description">
            <source>onboarding.complete.description</source>
            <translation>Press Ctrl+Shift+Space in any application to dictate, or use the tray menu. The settings, the dictionary and the history are in the menu too.</translation>
        </message>
        <message id="onboarding.complete.title">
            <source>onboarding.complete.title</source>
            <translation>All Set</translation>
        </message>
        <message id="onboarding.download.button">
            <source>onboarding.download.button</source>
            <translation>Download and Load</translation>
        </message>
        <message id="onboarding.download.byHand %@ %@ %@">
            <source>onboarding.download.byHand %@ %@ %@</source>
            <translation>Without a connection, put %1 (%2) into %3 by hand; it is checked when you press the button again.</translation>
        </message>
        <message id="onboarding.download.checkButton">
            <source>onboarding.download.checkButton</source>
            <translation>Check and Load</translation>
        </message>
        <message id="onboarding.download.completed">
            <source>onboarding.download.completed</source>
            <translation>The model is ready</translation>
        </message>
        <message id="onboarding.download.damaged %@">
            <source>onboarding.download.damaged %@</source>
            <translation>The file on this computer is damaged or incomplete: it will be replaced by a checked copy, a download of about %1</translation>
        </message>
        <message id="onboarding.download.loadButton">
            <source>onboarding.download.loadButton</source>
            <translation>Load</translation>
        </message>
        <message id="onboarding.download.loaded %@">
            <source>onboarding.download.loaded %@</source>
            <translation>On this computer (%1), checked and loaded</translation>
        </message>
        <message id="onboarding.download.modelName %@">
            <source>onboarding.download.modelName %@</source>
            <translation>Whisper %1</translation>
        </message>
        <message id="onboarding.download.modelSize %@">
            <source>onboarding.download.modelSize %@</source>
            <translation>About %1, downloaded once and checked</translation>
        </message>
        <message id="onboarding.download.onDisk %@">
            <source>onboarding.download.onDisk %@</source>
            <translation>Already on this computer (%1) and checked: it will be loaded without a download</translation>
        </message>
        <message id="onboarding.download.title">
            <source>onboarding.download.title</source>
            <translation>Speech Recognition Model</translation>
        </message>
        <message id="onboarding.download.unchecked %@">
            <source>onboarding.download.unchecked %@</source>
            <translation>On this computer (%1), not checked yet: it will be checked before it is loaded, and downloaded again if it is damaged</translation>
        </message>
        <message id="onboarding.microphone.button">
            <source>onboarding.microphone.button</source>
            <translation>Check Microphone</translation>
        </message>
        <message id="onboarding.microphone.denied">
            <source>onboarding.microphone.denied</source>
            <translation>No microphone could be opened. Connect one, make sure it is not muted or disabled in the sound settings, and try again.</translation>
        </message>
        <message id="onboarding.microphone.description">
            <source>onboarding.microphone.description</source>
            <translation>Parlanscribe records from your microphone only while you dictate. Check that a microphone is connected and can be opened.</translation>
        </message>
        <message id="onboarding.microphone.granted">
            <source>onboarding.microphone.granted</source>
            <translation>Microphone is ready</translation>
        </message>
        <message id="onboarding.microphone.title">
            <source>onboarding.microphone.title</source>
            <translation>Microphone</translation>
        </message>
        <message id="onboarding.test.description">
            <source>onboarding.test.description</source>
            <translation>Press Start and say a few words. The text appears below as it is recognised; press Stop when you are done.</translation>
        </message>
        <message id="onboarding.test.finishButton">
            <source>onboarding.test.finishButton</source>
            <translation>Continue</translation>
        </message>
        <message id="onboarding.test.placeholder">
            <source>onboarding.test.placeholder</source>
            <translation>Your words will appear here</translation>
        </message>
        <message id="onboarding.test.startButton">
            <source>onboarding.test.startButton</source>
            <translation>Start</translation>
        </message>
        <message id="onboarding.test.stopButton">
            <source>onboarding.test.stopButton</source>
            <translation>Stop</translation>
        </message>
        <message id="onboarding.test.title">
            <source>onboarding.test.title</source>
            <translation>Try It Out</translation>
        </message>
        <message id="onboarding.welcome.button">
            <source>onboarding.welcome.button</source>
            <translation>Get Started</translation>
        </message>
        <message id="onboarding.welcome.subtitle">
            <source>onboarding.welcome.subtitle</source>
            <translation>Dictate into any application. Your speech is recognised on this computer and never leaves it.</translation>
        </message>
        <message id="onboarding.welcome.title">
            <source>onboarding.welcome.title</source>
            <translation>Welcome to Parlanscribe</translation>
        </message>
        <message id="window.onboarding.title">
            <source>window.onboarding.title</source>
            <translation>Welcome to Parlanscribe</translation>
        </message>
    </context>
</TS>
