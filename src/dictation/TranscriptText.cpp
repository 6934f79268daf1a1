#include "dictation/TranscriptText.h"

#include <QLoggingCategory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcTranscriptText, "com.parlanscribe.TranscriptText")

namespace TranscriptText {
namespace {

// Words are made of letters, combining marks (which belong to the letter before them) and numbers.
bool isWordCodePoint(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString lowerCase(const QString& text)
{
    icu::UnicodeString value = toIcu(text);
    value.toLower(icu::Locale::getRoot());
    return fromIcu(value);
}

QString fromCodePoints(const QList<uint>& codePoints, qsizetype from, qsizetype to)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData() + from), to - from);
}

// Positions of whole-word occurrences of `needle` in `haystack` (code points, compared as given):
// where the needle begins or ends with a word character, the neighbour there must not be one.
QList<qsizetype> wholeWordMatches(const QList<uint>& haystack, const QList<uint>& needle)
{
    QList<qsizetype> matches;
    const qsizetype n = needle.size();
    if (n == 0) return matches;
    const bool wordStart = isWordCodePoint(needle.first());
    const bool wordEnd = isWordCodePoint(needle.last());
    for (qsizetype i = 0; i + n <= haystack.size();) {
        bool equal = true;
        for (qsizetype k = 0; k < n && equal; ++k) equal = haystack[i + k] == needle[k];
        const bool boundedBefore = !wordStart || i == 0 || !isWordCodePoint(haystack[i - 1]);
        const bool boundedAfter = !wordEnd || i + n == haystack.size() || !isWordCodePoint(haystack[i + n]);
        if (equal && boundedBefore && boundedAfter) {
            matches.append(i);
            i += n;
        } else {
            ++i;
        }
    }
    return matches;
}

// UTF-16 units of code points [from, to).
qsizetype utf16Length(const QList<uint>& codePoints, qsizetype from, qsizetype to)
{
    qsizetype length = to - from;
    for (qsizetype i = from; i < to; ++i) length += codePoints[i] > 0xFFFF ? 1 : 0;
    return length;
}

// Replaces the whole-word matches of `needle` found in `key` (a same-length image of `text`, for
// instance its case folding) by `replacement`; none when the result would pass `limit` UTF-16
// units, found before that much is written.
std::optional<QString> replaceMatches(const QList<uint>& text, const QList<uint>& key, const QList<uint>& needle,
                                      const QString& replacement, qsizetype limit = std::numeric_limits<qsizetype>::max())
{
    QString result;
    qsizetype copied = 0;
    // What is still to come of `text` after the last match, so the check counts it as well.
    qsizetype rest = utf16Length(text, 0, text.size());
    for (qsizetype at : wholeWordMatches(key, needle)) {
        const qsizetype before = utf16Length(text, copied, at);
        rest -= before + utf16Length(text, at, at + needle.size());
        if (result.size() + before + replacement.size() + rest > limit) return std::nullopt;
        result += fromCodePoints(text, copied, at);
        result += replacement;
        copied = at + needle.size();
    }
    result += fromCodePoints(text, copied, text.size());
    return result;
}

QList<uint> folded(const QList<uint>& codePoints)
{
    QList<uint> result = codePoints;
    for (uint& c : result) c = uint(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
    return result;
}

QString collapseBlanks(QString text)
{
    while (text.contains(QLatin1String("  "))) text.replace(QLatin1String("  "), QLatin1String(" "));
    return text;
}

// Capitalises the first letter while `capitalise` is set and after each sentence end (".", "!"
// or "?" followed by whitespace or the end of `text`); leaves the flag as the end of `text` left it.
QString capitalised(const QString& text, bool& capitalise)
{
    const icu::UnicodeString value = toIcu(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return text;
    clusters->setText(value);

    icu::UnicodeString result;
    for (int32_t start = clusters->first(), end = clusters->next(); end != icu::BreakIterator::DONE;
         start = end, end = clusters->next()) {
        icu::UnicodeString cluster(value, start, end - start);
        const UChar32 first = cluster.char32At(0);
        if (capitalise && (U_GET_GC_MASK(first) & U_GC_L_MASK)) {
            cluster.toUpper(icu::Locale::getRoot());
            capitalise = false;
        } else if (first == u'.' || first == u'!' || first == u'?') {
            // A sentence ends only where the mark is followed by whitespace or the end.
            capitalise = end == value.length() || u_isUWhiteSpace(value.char32At(end));
        }
        result += cluster;
    }
    return fromIcu(result);
}

// Keeps the first entry cut in `cut`, logging it.
void noteCut(const Replaced& replaced, const QList<DictionaryEntry>& replacements, std::optional<DictionaryEntry>& cut)
{
    if (!replaced.cutAt || cut) return;
    cut = replacements.at(*replaced.cutAt);
    qCWarning(lcTranscriptText).noquote()
        << QStringLiteral("Dictionary replacement %1 of %2 would pass the bound on the text's length; replacements stopped there")
               .arg(*replaced.cutAt + 1)
               .arg(replacements.size());
}

}  // namespace

QStringList splitWords(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString filterHallucinations(const QString& text)
{
    QStringList kept;
    QString previous;
    int run = 0;
    for (const QString& word : splitWords(text)) {
        const QString lowered = lowerCase(word);
        run = lowered == previous ? run + 1 : 1;
        previous = lowered;
        if (run <= 2) kept.append(word);
    }
    static const QStringList phrases = {
        QStringLiteral("И т.К."), QStringLiteral("И т.к."), QStringLiteral("и т.к."), QStringLiteral("итк"),
        QStringLiteral("ИТК"), QStringLiteral("Редактор субтитров"), QStringLiteral("Корректор"), QStringLiteral("Субтитры"),
    };
    QString result = kept.join(QLatin1Char(' '));
    for (const QString& phrase : phrases) {
        const QList<uint> codePoints = result.toUcs4();
        result = *replaceMatches(codePoints, codePoints, phrase.toUcs4(), QString());
    }
    return collapseBlanks(result).trimmed();
}

std::optional<QString> buildInitialPrompt(const std::optional<QString>& language, const QStringList& promptTerms,
                                          const PromptBudget& budget)
{
    QString sentence;
    if (language == QLatin1String("ru")) sentence = QStringLiteral("Привет, это русский текст.");
    else if (language == QLatin1String("en")) sentence = QStringLiteral("Hello, this is English text.");

    // Bytes of the prompt with the first k terms, for each k whose prompt could fit at all: the
    // terms past them are never looked at.
    const qsizetype mostBytes = qsizetype(budget.tokens) * std::max(1, budget.longestTokenBytes);
    std::vector<qsizetype> ends{sentence.toUtf8().size()};
    for (const QString& term : promptTerms) {
        const qsizetype separator = ends.size() > 1 ? 2 : sentence.isEmpty() ? 0 : 1;
        const qsizetype end = ends.back() + separator + term.toUtf8().size();
        if (end > mostBytes) break;
        ends.push_back(end);
    }
    const auto prompt = [&](qsizetype terms) {
        QStringList parts;
        if (!sentence.isEmpty()) parts.append(sentence);
        if (terms > 0) parts.append(promptTerms.mid(0, terms).join(QLatin1String(", ")));
        return parts.join(QLatin1Char(' '));
    };
    const auto fits = [&](qsizetype terms) { return budget.count(prompt(terms).toUtf8()) <= budget.tokens; };

    // The most terms that fit. Tokenising costs as the text is long, so the prompts tried grow
    // from about what the budget holds in ordinary text, doubling, and then narrow down.
    const qsizetype candidates = qsizetype(ends.size()) - 1;
    qsizetype fitting = 0;  // the sentence alone is always kept
    qsizetype tooMany = candidates + 1;
    for (qsizetype bytes = 4 * qsizetype(budget.tokens); fitting < candidates;) {
        const auto within = qsizetype(std::upper_bound(ends.begin(), ends.end(), bytes) - ends.begin()) - 1;
        const qsizetype terms = std::max(fitting + 1, within);
        if (!fits(terms)) {
            tooMany = terms;
            break;
        }
        fitting = terms;
        bytes *= 2;
    }
    while (tooMany - fitting > 1) {
        const qsizetype middle = fitting + (tooMany - fitting) / 2;
        (fits(middle) ? fitting : tooMany) = middle;
    }
    const QString result = prompt(fitting);
    if (result.isEmpty()) return std::nullopt;
    return result;
}

qsizetype replacementBound(qsizetype length)
{
    return std::max(length, std::min(kReplacementCap, kReplacementGrowth * length + kReplacementAllowance));
}

Replaced applyReplacements(const QString& text, const QList<DictionaryEntry>& replacements, std::optional<qsizetype> limit)
{
    const qsizetype bound = std::max(text.size(), limit.value_or(replacementBound(text.size())));
    Replaced result{text, std::nullopt};
    for (qsizetype i = 0; i < replacements.size(); ++i) {
        const DictionaryEntry& entry = replacements[i];
        if (entry.from.isEmpty()) continue;
        const QList<uint> codePoints = result.text.toUcs4();
        std::optional<QString> replaced =
            replaceMatches(codePoints, folded(codePoints), folded(entry.from.toUcs4()), entry.to, bound);
        if (!replaced) {
            result.cutAt = i;
            break;
        }
        result.text = std::move(*replaced);
    }
    return result;
}

QString polish(const QString& text, const QList<DictionaryEntry>& replacements, std::optional<DictionaryEntry>& cut,
               std::optional<qsizetype> limit)
{
    Replaced replaced = applyReplacements(text, replacements, limit);
    noteCut(replaced, replacements, cut);
    return cleanupTranscript(replaced.text);
}

QString cleanupTranscript(const QString& text)
{
    bool capitalise = true;
    return capitalised(collapseBlanks(text.trimmed()), capitalise);
}

QString normalizedWord(const QString& word)
{
    QString result;
    for (char32_t c : lowerCase(word).toUcs4())
        if (isWordCodePoint(c)) result += QString::fromUcs4(&c, 1);
    return result;
}

int overlapLength(const QStringList& tail, const QStringList& head, bool normalized, int limit)
{
    const QStringList last = tail.mid(qMax<qsizetype>(0, tail.size() - limit));
    const QStringList first = head.mid(0, limit);
    auto key = [normalized](const QString& word) { return normalized ? normalizedWord(word) : word; };
    int best = 0;
    for (int j = 1; j <= qMin(last.size(), first.size()); ++j) {
        bool equal = true;
        for (int k = 0; k < j && equal; ++k) equal = key(last[last.size() - j + k]) == key(first[k]);
        if (equal) best = j;
    }
    return best;
}

QList<TranscriptionSegment> polishSegments(const QList<TranscriptionSegment>& segments,
                                           const QList<DictionaryEntry>& replacements)
{
    QList<TranscriptionSegment> result;
    bool capitalise = true;
    std::optional<DictionaryEntry> cut;
    for (TranscriptionSegment segment : segments) {
        Replaced replaced = applyReplacements(segment.text, replacements);
        noteCut(replaced, replacements, cut);
        const QString text = collapseBlanks(replaced.text.trimmed());
        if (text.isEmpty()) continue;
        segment.text = capitalised(text, capitalise);
        segment.words.clear();  // the times of the words recognised, not of their replacements
        result.append(std::move(segment));
    }
    return result;
}

}  // namespace TranscriptText
