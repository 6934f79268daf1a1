<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="audioError.converterFailed">
            <source>audioError.converterFailed</source>
            <translation>Не удаётся преобразовать звук микрофона для распознавания.</translation>
        </message>
        <message id="audioError.noInputDevice">
            <source>audioError.noInputDevice</source>
            <translation>Микрофон не найден. Подключите микрофон и попробуйте снова.</translation>
        </message>
        <message id="audioError.noSoundServer">
            <source>audioError.noSoundServer</source>
            <translation>Звуковая система не работает или пропала.</translation>
        </message>
        <message id="audioError.notAnswering %@">
            <source>audioError.notAnswering %@</source>
            <translation>Микрофон не ответил за %1 с.</translation>
        </message>
        <message id="audioError.startFailed %@">
            <source>audioError.startFailed %@</source>
            <translation>Не удалось запустить микрофон: %1</translation>
        </message>
        <message id="modelError.checksumMismatch %@">
            <source>modelError.checksumMismatch %@</source>
            <translation>Загруженная модель %1 не совпадает с опубликованной контрольной суммой, поэтому она не сохранена.</translation>
        </message>
        <message id="modelError.downloadFailed %@">
            <source>modelError.downloadFailed %@</source>
            <translation>Не удалось загрузить модель: %1</translation>
        </message>
        <message id="modelError.fileNotExpected %@ %@">
            <source>modelError.fileNotExpected %@ %@</source>
            <translation>Файл %1 повреждён или не является нужной моделью, а скачать новую копию не удалось: %2</translation>
        </message>
        <message id="modelError.folderUnusable %@">
            <source>modelError.folderUnusable %@</source>
            <translation>Папку модели %1 не удалось создать или записать, или она не отвечает.</translation>
        </message>
        <message id="modelError.noModelAvailable">
            <source>modelError.noModelAvailable</source>
            <translation>Модель распознавания недоступна.</translation>
        </message>
        <message id="permissions.accessibility.noDisplay">
            <source>permissions.accessibility.noDisplay</source>
            <translation>Дисплей X11 недоступен, поэтому глобальная горячая клавиша и автоматическая вставка не работают.</translation>
        </message>
        <message id="permissions.accessibility.noXTest">
            <source>permissions.accessibility.noXTest</source>
            <translation>X-сервер не поддерживает расширение XTest, поэтому автоматическая вставка не работает.</translation>
        </message>
        <message id="permissions.accessibility.waylandSession">
            <source>permissions.accessibility.waylandSession</source>
            <translation>Это сеанс Wayland. Глобальная горячая клавиша и автоматическая вставка работают здесь только с приложениями X11; войдите в сеанс X11, чтобы пользоваться ими везде, или используйте режим «только копировать».</translation>
        </message>
    </context>
</TS>
