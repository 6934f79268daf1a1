#pragma once

#include <QList>
#include <QString>

// The languages results can be translated into, in the order pickers list them: the code stored
// in the settings' `translationTargetLanguage` and the language's own name, shown as it stands in
// every interface language.
namespace TranslationTargets {

struct Target {
    QString code;  // "en", "zh-Hans", …
    QString name;  // "English", "中文 (简体)", …
};

const QList<Target>& all();

}  // namespace TranslationTargets
