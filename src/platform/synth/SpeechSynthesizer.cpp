/*
 * Accepts a document as SSML only if it parses as XML; the element names are not checked.
 */
#include "platform/synth/SpeechSynthesizer.h"

#include <QXmlStreamReader>

std::optional<SpeechUtterance> SpeechUtterance::ssml(const QString& document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) reader.readNext();
    if (reader.hasError()) return std::nullopt;
    SpeechUtterance utterance;
    utterance.text = document;
    utterance.isSSML = true;
    return utterance;
}
