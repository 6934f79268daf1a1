<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="modelError.deleteFailed %@">
            <source>modelError.deleteFailed %@</source>
            <translation>Не удалось удалить модель: %1</translation>
        </message>
        <message id="summarization.error.binaryNotFound">
            <source>summarization.error.binaryNotFound</source>
            <translation>Сервер языковой модели (llama-server) не найден. Переустановите Parlanscribe.</translation>
        </message>
        <message id="summarization.error.cancelled">
            <source>summarization.error.cancelled</source>
            <translation>Отменено</translation>
        </message>
        <message id="summarization.error.emptyText">
            <source>summarization.error.emptyText</source>
            <translation>Нет текста для резюме.</translation>
        </message>
        <message id="summarization.error.modelNotDownloaded %@">
            <source>summarization.error.modelNotDownloaded %@</source>
            <translation>Модель для резюме %1 не загружена. Загрузите её в настройках.</translation>
        </message>
        <message id="summarization.error.network %@">
            <source>summarization.error.network %@</source>
            <translation>Не удалось связаться с сервером языковой модели: %1</translation>
        </message>
        <message id="summarization.error.serverStartFailed">
            <source>summarization.error.serverStartFailed</source>
            <translation>Не удалось запустить сервер языковой модели</translation>
        </message>
        <message id="summarization.error.serverUnavailable">
            <source>summarization.error.serverUnavailable</source>
            <translation>Сервер языковой модели не запущен.</translation>
        </message>
        <message id="summarization.error.socketFolderUnsafe %@">
            <source>summarization.error.socketFolderUnsafe %@</source>
            <translation>Не удалось запустить сервер языковой модели: его папку %1 нельзя сделать доступной только вам. Проверьте, что она ваша и не является ссылкой.</translation>
        </message>
        <message id="summarization.error.socketPathTooLong %@">
            <source>summarization.error.socketPathTooLong %@</source>
            <translation>Не удалось запустить сервер языковой модели: путь к его сокету слишком длинный для системы (%1). Укажите в XDG_RUNTIME_DIR более короткую папку.</translation>
        </message>
    </context>
</TS>
