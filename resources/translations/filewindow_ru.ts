<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="ETA">
            <source>ETA</source>
            <translation>Осталось</translation>
        </message>
        <message id="fileTranscription.addFiles">
            <source>fileTranscription.addFiles</source>
            <translation>Добавить файлы</translation>
        </message>
        <message id="fileTranscription.autoDetectHint">
            <source>fileTranscription.autoDetectHint</source>
            <translation>Язык определяется в каждом файле</translation>
        </message>
        <message id="fileTranscription.clearAll">
            <source>fileTranscription.clearAll</source>
            <translation>Очистить</translation>
        </message>
        <message id="fileTranscription.dropZone.formats %@">
            <source>fileTranscription.dropZone.formats %@</source>
            <translation>Поддерживаемые форматы: %1</translation>
        </message>
        <message id="fileTranscription.dropZone.subtitle">
            <source>fileTranscription.dropZone.subtitle</source>
            <translation>Аудио и видео расшифровываются на этом компьютере</translation>
        </message>
        <message id="fileTranscription.dropZone.title">
            <source>fileTranscription.dropZone.title</source>
            <translation>Перетащите сюда аудио- или видеофайлы</translation>
        </message>
        <message id="fileTranscription.error.export">
            <source>fileTranscription.error.export</source>
            <translation>Не удалось экспортировать расшифровки</translation>
        </message>
        <message id="fileTranscription.error.save">
            <source>fileTranscription.error.save</source>
            <translation>Не удалось сохранить расшифровку</translation>
        </message>
        <message id="fileTranscription.error.summarize">
            <source>fileTranscription.error.summarize</source>
            <translation>Не удалось составить краткое изложение</translation>
        </message>
        <message id="fileTranscription.error.translate">
            <source>fileTranscription.error.translate</source>
            <translation>Не удалось перевести</translation>
        </message>
        <message id="fileTranscription.estimate %@">
            <source>fileTranscription.estimate %@</source>
            <translation>~%1</translation>
        </message>
        <message id="fileTranscription.export">
            <source>fileTranscription.export</source>
            <translation>Экспорт</translation>
        </message>
        <message id="fileTranscription.exportAll">
            <source>fileTranscription.exportAll</source>
            <translation>Экспортировать всё как текст…</translation>
        </message>
        <message id="fileTranscription.files">
            <source>fileTranscription.files</source>
            <translation>Файлы</translation>
        </message>
        <message id="fileTranscription.initializingModel">
            <source>fileTranscription.initializingModel</source>
            <translation>Загрузка модели речи…</translation>
        </message>
        <message id="fileTranscription.language">
            <source>fileTranscription.language</source>
            <translation>Язык:</translation>
        </message>
        <message id="fileTranscription.language.autoShort">
            <source>fileTranscription.language.autoShort</source>
            <translation>Авто</translation>
        </message>
        <message id="fileTranscription.noFiles">
            <source>fileTranscription.noFiles</source>
            <translation>Файлов пока нет</translation>
        </message>
        <message id="fileTranscription.panel.audio">
            <source>fileTranscription.panel.audio</source>
            <translation>Аудио MPEG-4</translation>
        </message>
        <message id="fileTranscription.panel.exportAll.title">
            <source>fileTranscription.panel.exportAll.title</source>
            <translation>Экспорт всех расшифровок в папку</translation>
        </message>
        <message id="fileTranscription.panel.exportAudio.title">
            <source>fileTranscription.panel.exportAudio.title</source>
            <translation>Экспорт озвучки</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles">
            <source>fileTranscription.panel.mediaFiles</source>
            <translation>Аудио- и видеофайлы</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles.title">
            <source>fileTranscription.panel.mediaFiles.title</source>
            <translation>Добавить аудио- и видеофайлы</translation>
        </message>
        <message id="fileTranscription.panel.plainText">
            <source>fileTranscription.panel.plainText</source>
            <translation>Простой текст</translation>
        </message>
        <message id="fileTranscription.panel.saveText.title">
            <source>fileTranscription.panel.saveText.title</source>
            <translation>Сохранить расшифровку</translation>
        </message>
        <message id="fileTranscription.percent %lld">
            <source>fileTranscription.percent %lld</source>
            <translation>%1 %</translation>
        </message>
        <message id="fileTranscription.remove">
            <source>fileTranscription.remove</source>
            <translation>Убрать</translation>
        </message>
        <message id="fileTranscription.result.cancelSummarization">
            <source>fileTranscription.result.cancelSummarization</source>
            <translation>Отменить краткое изложение</translation>
        </message>
        <message id="fileTranscription.result.cancelTranslation">
            <source>fileTranscription.result.cancelTranslation</source>
            <translation>Отменить перевод</translation>
        </message>
        <message id="fileTranscription.result.chars %lld">
            <source>fileTranscription.result.chars %lld</source>
            <translation>Символов: %1</translation>
        </message>
        <message id="fileTranscription.result.close">
            <source>fileTranscription.result.close</source>
            <translation>Закрыть</translation>
        </message>
        <message id="fileTranscription.result.copy">
            <source>fileTranscription.result.copy</source>
            <translation>Копировать</translation>
        </message>
        <message id="fileTranscription.result.play">
            <source>fileTranscription.result.play</source>
            <translation>Прослушать</translation>
        </message>
        <message id="fileTranscription.result.save">
            <source>fileTranscription.result.save</source>
            <translation>Сохранить…</translation>
        </message>
        <message id="fileTranscription.result.serverStarting">
            <source>fileTranscription.result.serverStarting</source>
            <translation>Запускается локальная языковая модель…</translation>
        </message>
        <message id="fileTranscription.result.showFullText">
            <source>fileTranscription.result.showFullText</source>
            <translation>Полный текст</translation>
        </message>
        <message id="fileTranscription.result.showOriginal">
            <source>fileTranscription.result.showOriginal</source>
            <translation>Оригинал</translation>
        </message>
        <message id="fileTranscription.result.startingAI">
            <source>fileTranscription.result.startingAI</source>
            <translation>Запуск…</translation>
        </message>
        <message id="fileTranscription.result.stop">
            <source>fileTranscription.result.stop</source>
            <translation>Стоп</translation>
        </message>
        <message id="fileTranscription.result.summarize">
            <source>fileTranscription.result.summarize</source>
            <translation>Кратко</translation>
        </message>
        <message id="fileTranscription.result.timestamps">
            <source>fileTranscription.result.timestamps</source>
            <translation>Время</translation>
        </message>
        <message id="fileTranscription.result.translate">
            <source>fileTranscription.result.translate</source>
            <translation>Перевести</translation>
        </message>
        <message id="fileTranscription.result.words %lld">
            <source>fileTranscription.result.words %lld</source>
            <translation>Слов: %1</translation>
        </message>
        <message id="fileTranscription.retry">
            <source>fileTranscription.retry</source>
            <translation>Расшифровать снова</translation>
        </message>
        <message id="fileTranscription.selectFiles">
            <source>fileTranscription.selectFiles</source>
            <translation>Выбрать файлы…</translation>
        </message>
        <message id="fileTranscription.setupRequired">
            <source>fileTranscription.setupRequired</source>
            <translation>Завершите настройку, чтобы расшифровывать</translation>
        </message>
        <message id="fileTranscription.status.completed">
            <source>fileTranscription.status.completed</source>
            <translation>Готово</translation>
        </message>
        <message id="fileTranscription.status.failed">
            <source>fileTranscription.status.failed</source>
            <translation>Ошибка</translation>
        </message>
        <message id="fileTranscription.status.pending">
            <source>fileTranscription.status.pending</source>
            <translation>Ожидает</translation>
        </message>
        <message id="fileTranscription.status.processing">
            <source>fileTranscription.status.processing</source>
            <translation>Расшифровка…</translation>
        </message>
        <message id="fileTranscription.stop">
            <source>fileTranscription.stop</source>
            <translation>Остановить</translation>
        </message>
        <message id="fileTranscription.transcribe">
            <source>fileTranscription.transcribe</source>
            <translation>Расшифровать</translation>
        </message>
        <message id="fileTranscription.translation.download">
            <source>fileTranscription.translation.download</source>
            <translation>Скачать</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing %@">
            <source>fileTranscription.translation.modelMissing %@</source>
            <translation>Переводы и резюме выполняет локальная языковая модель %1, но она ещё не скачана. Скачать её сейчас? Это несколько гигабайт.</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing.title">
            <source>fileTranscription.translation.modelMissing.title</source>
            <translation>Нужна языковая модель</translation>
        </message>
        <message id="fileTranscription.viewResult">
            <source>fileTranscription.viewResult</source>
            <translation>Показать результат</translation>
        </message>
        <message id="window.fileTranscription.title">
            <source>window.fileTranscription.title</source>
            <translation>Расшифровка файлов</translation>
        </message>
    </context>
</TS>
