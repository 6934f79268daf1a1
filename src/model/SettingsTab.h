#pragma once

#include "model/EnumStrings.h"

// The tabs of the settings window, in their order. Not stored in any file.
enum class SettingsTab { General, Transcription, Dictionary, Tts, About };

template <>
inline const QList<SettingsTab>& allCases<SettingsTab>()
{
    static const QList<SettingsTab> cases{SettingsTab::General, SettingsTab::Transcription, SettingsTab::Dictionary,
                                          SettingsTab::Tts, SettingsTab::About};
    return cases;
}
