<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="update.available">
            <source>update.available</source>
            <translation>Parlanscribe %1 is available; you have %2.</translation>
        </message>
        <message id="update.error.busy">
            <source>update.error.busy</source>
            <translation>An update check is already running.</translation>
        </message>
        <message id="update.error.malformedFeed">
            <source>update.error.malformedFeed</source>
            <translation>The update server sent an answer that Parlanscribe does not understand.</translation>
        </message>
        <message id="update.error.network">
            <source>update.error.network</source>
            <translation>Could not reach the update server. Check your connection and try again later.</translation>
        </message>
        <message id="update.error.noFeed">
            <source>update.error.noFeed</source>
            <translation>This build of Parlanscribe has no update address, so it cannot check for updates.</translation>
        </message>
        <message id="update.openReleasePage">
            <source>update.openReleasePage</source>
            <translation>Open the release page</translation>
        </message>
        <message id="update.title">
            <source>update.title</source>
            <translation>Software Update</translation>
        </message>
        <message id="update.upToDate">
            <source>update.upToDate</source>
            <translation>Parlanscribe %1 is the newest version.</translation>
        </message>
    </context>
</TS>
