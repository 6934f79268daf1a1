<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="qwen3tts.error.cacheFolder %@ %@">
            <source>qwen3tts.error.cacheFolder %@ %@</source>
            <translation>Нейронный голос нельзя сохранить в %1: %2. Проверьте, что эту папку можно создать и записать, или укажите другую папку в QWEN3_CACHE_DIR.</translation>
        </message>
        <message id="qwen3tts.error.cancelled">
            <source>qwen3tts.error.cancelled</source>
            <translation>Синтез речи отменён.</translation>
        </message>
        <message id="qwen3tts.error.downloadFailed %@">
            <source>qwen3tts.error.downloadFailed %@</source>
            <translation>Не удалось загрузить нейронный голос: %1</translation>
        </message>
        <message id="qwen3tts.error.emptyText">
            <source>qwen3tts.error.emptyText</source>
            <translation>Нет текста для озвучивания.</translation>
        </message>
        <message id="qwen3tts.error.modelNotLoaded">
            <source>qwen3tts.error.modelNotLoaded</source>
            <translation>Нейронная модель голоса не загружена.</translation>
        </message>
        <message id="qwen3tts.error.modelUnavailable">
            <source>qwen3tts.error.modelUnavailable</source>
            <translation>В этой сборке Parlanscribe пока нет нейронной модели голоса; текст читает системный голос.</translation>
        </message>
        <message id="qwen3tts.error.unsafeFileName %@">
            <source>qwen3tts.error.unsafeFileName %@</source>
            <translation>сервер моделей назвал файл, который нельзя безопасно сохранить (%1). Возможно, Parlanscribe нужно обновить.</translation>
        </message>
        <message id="qwen3tts.error.unusable %@">
            <source>qwen3tts.error.unusable %@</source>
            <translation>Не удаётся загрузить файлы нейронного голоса из %1: они повреждены или относятся к другой версии. Удалите эту папку и загрузите голос заново.</translation>
        </message>
        <message id="settings.section.ttsEngine">
            <source>settings.section.ttsEngine</source>
            <translation>Движок речи</translation>
        </message>
        <message id="settings.section.ttsParams">
            <source>settings.section.ttsParams</source>
            <translation>Речь</translation>
        </message>
        <message id="settings.section.ttsPersonalVoice">
            <source>settings.section.ttsPersonalVoice</source>
            <translation>Личный голос</translation>
        </message>
        <message id="settings.section.ttsQwen3Model">
            <source>settings.section.ttsQwen3Model</source>
            <translation>Нейронная модель</translation>
        </message>
        <message id="settings.section.ttsQwen3Params">
            <source>settings.section.ttsQwen3Params</source>
            <translation>Параметры нейронного голоса</translation>
        </message>
        <message id="settings.section.ttsVoice">
            <source>settings.section.ttsVoice</source>
            <translation>Голос</translation>
        </message>
        <message id="settings.tts.engine">
            <source>settings.tts.engine</source>
            <translation>Движок</translation>
        </message>
        <message id="settings.tts.engine.qwen3.description">
            <source>settings.tts.engine.qwen3.description</source>
            <translation>Нейронная модель, работающая на этом компьютере. Звучит естественнее; нужна однократная загрузка около 1,5 ГБ.</translation>
        </message>
        <message id="settings.tts.enhancedHint">
            <source>settings.tts.enhancedHint</source>
            <translation>Голоса предоставляет espeak-ng. Установите пакеты голосовых данных, чтобы получить больше голосов.</translation>
        </message>
        <message id="settings.tts.paragraphPause">
            <source>settings.tts.paragraphPause</source>
            <translation>Пауза между абзацами</translation>
        </message>
        <message id="settings.tts.paragraphPause.long">
            <source>settings.tts.paragraphPause.long</source>
            <translation>Длинная</translation>
        </message>
        <message id="settings.tts.paragraphPause.none">
            <source>settings.tts.paragraphPause.none</source>
            <translation>Нет</translation>
        </message>
        <message id="settings.tts.personalVoice.authorize">
            <source>settings.tts.personalVoice.authorize</source>
            <translation>Разрешить личные голоса</translation>
        </message>
        <message id="settings.tts.personalVoice.authorized">
            <source>settings.tts.personalVoice.authorized</source>
            <translation>Личные голоса доступны.</translation>
        </message>
        <message id="settings.tts.personalVoice.denied">
            <source>settings.tts.personalVoice.denied</source>
            <translation>Доступ к личным голосам запрещён.</translation>
        </message>
        <message id="settings.tts.personalVoice.description">
            <source>settings.tts.personalVoice.description</source>
            <translation>Личные голоса создаются из ваших записей. Системный синтезатор на этом компьютере их не предоставляет.</translation>
        </message>
        <message id="settings.tts.pitch">
            <source>settings.tts.pitch</source>
            <translation>Высота</translation>
        </message>
        <message id="settings.tts.pitch.high">
            <source>settings.tts.pitch.high</source>
            <translation>Высоко</translation>
        </message>
        <message id="settings.tts.pitch.low">
            <source>settings.tts.pitch.low</source>
            <translation>Низко</translation>
        </message>
        <message id="settings.tts.preview">
            <source>settings.tts.preview</source>
            <translation>Прослушать</translation>
        </message>
        <message id="settings.tts.previewTextEN">
            <source>settings.tts.previewTextEN</source>
            <translation>Hello! This is how I will read your texts aloud.</translation>
        </message>
        <message id="settings.tts.previewTextRU">
            <source>settings.tts.previewTextRU</source>
            <translation>Привет! Так я буду читать ваши тексты вслух.</translation>
        </message>
        <message id="settings.tts.qwen3.cachedLocally">
            <source>settings.tts.qwen3.cachedLocally</source>
            <translation>Модель уже скачана и хранится на этом компьютере.</translation>
        </message>
        <message id="settings.tts.qwen3.download">
            <source>settings.tts.qwen3.download</source>
            <translation>Скачать модель</translation>
        </message>
        <message id="settings.tts.qwen3.downloadSize">
            <source>settings.tts.qwen3.downloadSize</source>
            <translation>Около 1,5 ГБ</translation>
        </message>
        <message id="settings.tts.qwen3.downloading">
            <source>settings.tts.qwen3.downloading</source>
            <translation>Загрузка модели…</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias">
            <source>settings.tts.qwen3.eosLogitBias</source>
            <translation>Склонность к завершению</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.hint">
            <source>settings.tts.qwen3.eosLogitBias.hint</source>
            <translation>Большие значения раньше завершают каждый фрагмент речи.</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.long">
            <source>settings.tts.qwen3.eosLogitBias.long</source>
            <translation>Длиннее</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.short">
            <source>settings.tts.qwen3.eosLogitBias.short</source>
            <translation>Короче</translation>
        </message>
        <message id="settings.tts.qwen3.loadIntoMemory">
            <source>settings.tts.qwen3.loadIntoMemory</source>
            <translation>Загрузить в память</translation>
        </message>
        <message id="settings.tts.qwen3.modelDescription">
            <source>settings.tts.qwen3.modelDescription</source>
            <translation>Модель хранится в папке кэша и не покидает этот компьютер.</translation>
        </message>
        <message id="settings.tts.qwen3.modelLoaded">
            <source>settings.tts.qwen3.modelLoaded</source>
            <translation>Модель загружена</translation>
        </message>
        <message id="settings.tts.qwen3.paramsDescription">
            <source>settings.tts.qwen3.paramsDescription</source>
            <translation>Эти значения определяют манеру речи модели. Значения по умолчанию подходят для большинства текстов.</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty">
            <source>settings.tts.qwen3.repetitionPenalty</source>
            <translation>Штраф за повторы</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty.hint">
            <source>settings.tts.qwen3.repetitionPenalty.hint</source>
            <translation>Большие значения мешают модели повторять звуки.</translation>
        </message>
        <message id="settings.tts.qwen3.resetDefaults">
            <source>settings.tts.qwen3.resetDefaults</source>
            <translation>Сбросить</translation>
        </message>
        <message id="settings.tts.qwen3.speaker">
            <source>settings.tts.qwen3.speaker</source>
            <translation>Диктор</translation>
        </message>
        <message id="settings.tts.qwen3.speakerDefault">
            <source>settings.tts.qwen3.speakerDefault</source>
            <translation>По умолчанию</translation>
        </message>
        <message id="settings.tts.qwen3.temperature">
            <source>settings.tts.qwen3.temperature</source>
            <translation>Температура</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.creative">
            <source>settings.tts.qwen3.temperature.creative</source>
            <translation>Выразительно</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.hint">
            <source>settings.tts.qwen3.temperature.hint</source>
            <translation>Меньше — ровнее, больше — разнообразнее интонация.</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.stable">
            <source>settings.tts.qwen3.temperature.stable</source>
            <translation>Стабильно</translation>
        </message>
        <message id="settings.tts.qwen3.topP">
            <source>settings.tts.qwen3.topP</source>
            <translation>Top-p</translation>
        </message>
        <message id="settings.tts.qwen3.topP.hint">
            <source>settings.tts.qwen3.topP.hint</source>
            <translation>Какую долю наиболее вероятных звуков рассматривает модель.</translation>
        </message>
        <message id="settings.tts.qwen3.unload">
            <source>settings.tts.qwen3.unload</source>
            <translation>Выгрузить из памяти</translation>
        </message>
        <message id="settings.tts.rate">
            <source>settings.tts.rate</source>
            <translation>Скорость</translation>
        </message>
        <message id="settings.tts.rate.fast">
            <source>settings.tts.rate.fast</source>
            <translation>Быстро</translation>
        </message>
        <message id="settings.tts.rate.slow">
            <source>settings.tts.rate.slow</source>
            <translation>Медленно</translation>
        </message>
        <message id="settings.tts.resetDefaults">
            <source>settings.tts.resetDefaults</source>
            <translation>Сбросить</translation>
        </message>
        <message id="settings.tts.voiceDefault">
            <source>settings.tts.voiceDefault</source>
            <translation>По умолчанию</translation>
        </message>
        <message id="settings.tts.voiceEN">
            <source>settings.tts.voiceEN</source>
            <translation>Английский голос</translation>
        </message>
        <message id="settings.tts.voiceQuality.enhanced">
            <source>settings.tts.voiceQuality.enhanced</source>
            <translation>Улучшенный</translation>
        </message>
        <message id="settings.tts.voiceQuality.personal">
            <source>settings.tts.voiceQuality.personal</source>
            <translation>Личный</translation>
        </message>
        <message id="settings.tts.voiceQuality.premium">
            <source>settings.tts.voiceQuality.premium</source>
            <translation>Премиум</translation>
        </message>
        <message id="settings.tts.voiceRU">
            <source>settings.tts.voiceRU</source>
            <translation>Русский голос</translation>
        </message>
        <message id="settings.tts.volume">
            <source>settings.tts.volume</source>
            <translation>Громкость</translation>
        </message>
        <message id="tts.cancel">
            <source>tts.cancel</source>
            <translation>Отмена</translation>
        </message>
        <message id="tts.cancelExport">
            <source>tts.cancelExport</source>
            <translation>Отменить экспорт</translation>
        </message>
        <message id="tts.chars %lld">
            <source>tts.chars %lld</source>
            <translation>Символов: %1</translation>
        </message>
        <message id="tts.clear">
            <source>tts.clear</source>
            <translation>Очистить</translation>
        </message>
        <message id="tts.engine.qwen3.active">
            <source>tts.engine.qwen3.active</source>
            <translation>Нейронный голос Qwen3</translation>
        </message>
        <message id="tts.exportAudio">
            <source>tts.exportAudio</source>
            <translation>Экспорт аудио</translation>
        </message>
        <message id="tts.exportFailed">
            <source>tts.exportFailed</source>
            <translation>Экспорт не удался</translation>
        </message>
        <message id="tts.exportPanel.title">
            <source>tts.exportPanel.title</source>
            <translation>Экспорт озвучки</translation>
        </message>
        <message id="tts.generating">
            <source>tts.generating</source>
            <translation>Синтез речи…</translation>
        </message>
        <message id="tts.generatingProgress ">
            <source>tts.generatingProgress </source>
            <translation>Синтез речи… %1 из %2</translation>
        </message>
        <message id="tts.pasteFromClipboard">
            <source>tts.pasteFromClipboard</source>
            <translation>Вставить</translation>
        </message>
        <message id="tts.pause">
            <source>tts.pause</source>
            <translation>Пауза</translation>
        </message>
        <message id="tts.placeholder">
            <source>tts.placeholder</source>
            <translation>Введите или вставьте текст для озвучивания…</translation>
        </message>
        <message id="tts.play">
            <source>tts.play</source>
            <translation>Воспроизвести</translation>
        </message>
        <message id="tts.qwen3.notDownloaded">
            <source>tts.qwen3.notDownloaded</source>
            <translation>Нейронный голос ещё не скачан, поэтому пока текст читает системный голос.</translation>
        </message>
        <message id="tts.resume">
            <source>tts.resume</source>
            <translation>Продолжить</translation>
        </message>
        <message id="tts.speed">
            <source>tts.speed</source>
            <translation>Скорость</translation>
        </message>
        <message id="tts.stop">
            <source>tts.stop</source>
            <translation>Стоп</translation>
        </message>
        <message id="tts.voice">
            <source>tts.voice</source>
            <translation>Голос</translation>
        </message>
        <message id="tts.windowTitle">
            <source>tts.windowTitle</source>
            <translation>Озвучивание текста</translation>
        </message>
        <message id="tts.words %lld">
            <source>tts.words %lld</source>
            <translation>Слов: %1</translation>
        </message>
    </context>
</TS>
