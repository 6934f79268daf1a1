<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="dictionary.error.notADictionary">
            <source>dictionary.error.notADictionary</source>
            <translation>Этот файл не является экспортом словаря: нужны «promptTerms» и «replacements», а у каждой замены — «id», «from» и «to». Ничего не изменено.</translation>
        </message>
        <message id="dictionary.error.notAFile %1">
            <source>dictionary.error.notAFile %1</source>
            <translation>«%1» — не обычный файл (например, канал или устройство), поэтому он не прочитан. Ничего не изменено.</translation>
        </message>
        <message id="dictionary.error.tooLarge %1 %2">
            <source>dictionary.error.tooLarge %1 %2</source>
            <translation>Файл «%1» больше %2 МБ — слишком велик для словаря, поэтому он не импортирован. Ничего не изменено.</translation>
        </message>
        <message id="dictionary.error.unreadable %1">
            <source>dictionary.error.unreadable %1</source>
            <translation>Не удалось прочитать файл (%1).</translation>
        </message>
        <message id="dictionary.error.writeFailed %1">
            <source>dictionary.error.writeFailed %1</source>
            <translation>Не удалось экспортировать словарь (%1). Прежний файл остался без изменений.</translation>
        </message>
        <message id="dictionary.export">
            <source>dictionary.export</source>
            <translation>Экспорт…</translation>
        </message>
        <message id="dictionary.exportPanel.title">
            <source>dictionary.exportPanel.title</source>
            <translation>Экспорт словаря</translation>
        </message>
        <message id="dictionary.import">
            <source>dictionary.import</source>
            <translation>Импорт…</translation>
        </message>
        <message id="dictionary.import.skipped %1">
            <source>dictionary.import.skipped %1</source>
            <translation>Импорт выполнен. Пропущено замен без текста для поиска: %1.</translation>
        </message>
        <message id="dictionary.importPanel.title">
            <source>dictionary.importPanel.title</source>
            <translation>Импорт словаря</translation>
        </message>
        <message id="dictionary.promptTerms.add">
            <source>dictionary.promptTerms.add</source>
            <translation>Добавить подсказку</translation>
        </message>
        <message id="dictionary.promptTerms.description">
            <source>dictionary.promptTerms.description</source>
            <translation>Слова и имена, которые распознаватель должен ожидать: названия продуктов, жаргон.</translation>
        </message>
        <message id="dictionary.promptTerms.placeholder">
            <source>dictionary.promptTerms.placeholder</source>
            <translation>Parlanscribe, Kubernetes, PostgreSQL…</translation>
        </message>
        <message id="dictionary.promptTerms.remove">
            <source>dictionary.promptTerms.remove</source>
            <translation>Удалить подсказку</translation>
        </message>
        <message id="dictionary.promptTerms.title">
            <source>dictionary.promptTerms.title</source>
            <translation>Подсказки</translation>
        </message>
        <message id="dictionary.replacements.add">
            <source>dictionary.replacements.add</source>
            <translation>Добавить замену</translation>
        </message>
        <message id="dictionary.replacements.description">
            <source>dictionary.replacements.description</source>
            <translation>Текст, который заменяется в каждом результате распознавания, — для слов, которые распознаются неверно.</translation>
        </message>
        <message id="dictionary.replacements.find">
            <source>dictionary.replacements.find</source>
            <translation>Найти</translation>
        </message>
        <message id="dictionary.replacements.fromPlaceholder">
            <source>dictionary.replacements.fromPlaceholder</source>
            <translation>парла скрайб</translation>
        </message>
        <message id="dictionary.replacements.fromRequired">
            <source>dictionary.replacements.fromRequired</source>
            <translation>Замене нужен текст для поиска. Покиньте поле, чтобы вернуть прежний текст, или удалите замену.</translation>
        </message>
        <message id="dictionary.replacements.remove">
            <source>dictionary.replacements.remove</source>
            <translation>Удалить замену</translation>
        </message>
        <message id="dictionary.replacements.replaceWith">
            <source>dictionary.replacements.replaceWith</source>
            <translation>Заменить на</translation>
        </message>
        <message id="dictionary.replacements.title">
            <source>dictionary.replacements.title</source>
            <translation>Замены</translation>
        </message>
        <message id="dictionary.replacements.toPlaceholder">
            <source>dictionary.replacements.toPlaceholder</source>
            <translation>Parlanscribe</translation>
        </message>
        <message id="dictionary.stats %lld %lld">
            <source>dictionary.stats %lld %lld</source>
            <translation>Подсказок: %1 · Замен: %2</translation>
        </message>
        <message id="window.dictionary.title">
            <source>window.dictionary.title</source>
            <translation>Словарь</translation>
        </message>
    </context>
</TS>
