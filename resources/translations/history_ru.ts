<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="history.asideCopies %@">
            <source>history.asideCopies %@</source>
            <translation>В папке %1 хранятся повреждённые копии файла истории. «Очистить всё» удаляет их вместе с историей.</translation>
        </message>
        <message id="history.chars %lld">
            <source>history.chars %lld</source>
            <translation>Символов: %1</translation>
        </message>
        <message id="history.clearAll">
            <source>history.clearAll</source>
            <translation>Очистить всё</translation>
        </message>
        <message id="history.copied">
            <source>history.copied</source>
            <translation>Копировать</translation>
        </message>
        <message id="history.count %lld">
            <source>history.count %lld</source>
            <translation>Записей: %1</translation>
        </message>
        <message id="history.delete">
            <source>history.delete</source>
            <translation>Удалить</translation>
        </message>
        <message id="history.empty">
            <source>history.empty</source>
            <translation>Нет расшифровок</translation>
        </message>
        <message id="history.export">
            <source>history.export</source>
            <translation>Экспорт</translation>
        </message>
        <message id="history.exportFailed %1">
            <source>history.exportFailed %1</source>
            <translation>Не удалось экспортировать историю (%1). Прежний файл остался без изменений.</translation>
        </message>
        <message id="history.exportJSON">
            <source>history.exportJSON</source>
            <translation>В JSON…</translation>
        </message>
        <message id="history.exportPanel.title">
            <source>history.exportPanel.title</source>
            <translation>Экспорт истории</translation>
        </message>
        <message id="history.exportText">
            <source>history.exportText</source>
            <translation>В текст…</translation>
        </message>
        <message id="history.play">
            <source>history.play</source>
            <translation>Прочитать вслух</translation>
        </message>
        <message id="history.search">
            <source>history.search</source>
            <translation>Поиск</translation>
        </message>
        <message id="history.source.file">
            <source>history.source.file</source>
            <translation>Расшифрованный файл</translation>
        </message>
        <message id="history.source.microphone">
            <source>history.source.microphone</source>
            <translation>Диктовка</translation>
        </message>
        <message id="history.stop">
            <source>history.stop</source>
            <translation>Остановить</translation>
        </message>
        <message id="history.textFiles">
            <source>history.textFiles</source>
            <translation>Текстовые файлы</translation>
        </message>
        <message id="history.viewDetail">
            <source>history.viewDetail</source>
            <translation>Показать весь текст</translation>
        </message>
        <message id="history.words %lld">
            <source>history.words %lld</source>
            <translation>Слов: %1</translation>
        </message>
        <message id="window.history.title">
            <source>window.history.title</source>
            <translation>История</translation>
        </message>
    </context>
</TS>
