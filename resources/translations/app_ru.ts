<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="update.available">
            <source>update.available</source>
            <translation>Доступна версия Parlanscribe %1; у вас %2.</translation>
        </message>
        <message id="update.error.busy">
            <source>update.error.busy</source>
            <translation>Проверка обновлений уже идёт.</translation>
        </message>
        <message id="update.error.malformedFeed">
            <source>update.error.malformedFeed</source>
            <translation>Сервер обновлений прислал ответ, который Parlanscribe не понимает.</translation>
        </message>
        <message id="update.error.network">
            <source>update.error.network</source>
            <translation>Не удалось связаться с сервером обновлений. Проверьте подключение и повторите позже.</translation>
        </message>
        <message id="update.error.noFeed">
            <source>update.error.noFeed</source>
            <translation>В этой сборке Parlanscribe не задан адрес обновлений, поэтому проверка невозможна.</translation>
        </message>
        <message id="update.openReleasePage">
            <source>update.openReleasePage</source>
            <translation>Открыть страницу выпуска</translation>
        </message>
        <message id="update.title">
            <source>update.title</source>
            <translation>Обновление программы</translation>
        </message>
        <message id="update.upToDate">
            <source>update.upToDate</source>
            <translation>Parlanscribe %1 — последняя версия.</translation>
        </message>
    </context>
</TS>
