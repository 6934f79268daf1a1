<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="hotkey.error.alreadyGrabbed">
            <source>hotkey.error.alreadyGrabbed</source>
            <translation>Это сочетание клавиш уже занято другим приложением.</translation>
        </message>
        <message id="hotkey.error.noDisplay">
            <source>hotkey.error.noDisplay</source>
            <translation>Для глобальной горячей клавиши нужен дисплей X11, но подключиться к нему не удалось.</translation>
        </message>
        <message id="hotkey.error.unmappedKey">
            <source>hotkey.error.unmappedKey</source>
            <translation>Клавиши из сочетания нет на этой клавиатуре.</translation>
        </message>
        <message id="hotkey.error.waylandSession">
            <source>hotkey.error.waylandSession</source>
            <translation>В сеансе Wayland приложениям нельзя следить за клавиатурой, поэтому глобальная горячая клавиша отключена. Войдите в сеанс X11 или запускайте диктовку из меню.</translation>
        </message>
        <message id="paste.error.noDisplay">
            <source>paste.error.noDisplay</source>
            <translation>Вставить не удалось: нет подключения к дисплею X11. Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.noFocusedWindow">
            <source>paste.error.noFocusedWindow</source>
            <translation>Вставить не удалось: ни одно окно приложения не принимает ввод с клавиатуры. Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.noPasteKey">
            <source>paste.error.noPasteKey</source>
            <translation>Вставить не удалось: на этой клавиатуре нет клавиш для сочетания вставки (Ctrl+V, Ctrl+Shift+V или Shift+Insert). Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.noPrimarySelection">
            <source>paste.error.noPrimarySelection</source>
            <translation>Вставить в этот терминал не удалось: он вставляет только первичное выделение, а его здесь задать нельзя. Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.noSyntheticInput">
            <source>paste.error.noSyntheticInput</source>
            <translation>Вставить не удалось: X-сервер не принимает искусственные нажатия клавиш (XTEST). Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.notTaken">
            <source>paste.error.notTaken</source>
            <translation>Текст не вставлен: окно, принимающее ввод с клавиатуры, так и не запросило его (возможно, в нём нет поля ввода или оно не отвечает). Текст в буфере обмена: вставьте его вручную.</translation>
        </message>
        <message id="paste.error.ownWindowFocused">
            <source>paste.error.ownWindowFocused</source>
            <translation>Вставить не удалось: ввод с клавиатуры принимало окно Parlanscribe, а не другого приложения. Текст в буфере обмена.</translation>
        </message>
        <message id="paste.error.replacedBeforeTaken">
            <source>paste.error.replacedBeforeTaken</source>
            <translation>Текст не вставлен: окно, принимающее ввод с клавиатуры, ещё не запросило его, когда буфер обмена изменился (новое копирование или вставка следующей диктовки).</translation>
        </message>
        <message id="paste.error.waylandSession">
            <source>paste.error.waylandSession</source>
            <translation>В сеансе Wayland приложениям нельзя вводить текст в чужие окна. Текст в буфере обмена: вставьте его сочетанием Ctrl+V.</translation>
        </message>
    </context>
</TS>
