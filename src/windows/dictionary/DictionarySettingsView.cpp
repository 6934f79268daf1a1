/*
 * Shows the dictionary as two lists with add fields, plus import and export buttons, and keeps
 * them in step with the settings. User actions go to the editor, which changes the settings; the
 * settingsChanged signal leads to refresh(), which compares the live dictionary with m_shownTerms
 * and m_shownIds and rebuilds a list only when its rows differ. A rebuild hands ViewportRows just
 * the row sizes, and the row widgets come from the factories given to it in buildLayout(). File
 * work is awaited in coroutines, which check that the view still exists before they touch it.
 */
#include "windows/dictionary/DictionarySettingsView.h"

#include "windows/common/LabelStyle.h"
#include "model/AppState.h"
#include "base/L10n.h"
#include "windows/common/Divider.h"
#include "windows/common/WindowGlyphs.h"
#include "windows/common/WindowPalette.h"
#include "windows/dictionary/ViewportRows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using WindowGlyphs::Glyph;

namespace {

constexpr int kListMinimumHeight = 80;
// Dynamic property under which a replacement row carries its entry's id.
const char* const kEntryId = "entryId";

QLabel* headline(const char* key, QWidget* parent)
{
    auto* label = new QLabel(L10n::text(key), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* caption(const char* key, QWidget* parent)
{
    auto* label = new QLabel(L10n::text(key), parent);
    label->setWordWrap(true);
    LabelStyle::fade(label, 0.88, WindowPalette::kSecondaryText);
    return label;
}

// The rows bring their own fields and buttons, so the list itself takes neither selection nor
// keyboard focus. Scrolling by pixel keeps a tall, multi-line term from jumping past in one step.
QListWidget* makeList(const QString& objectName, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setMinimumHeight(kListMinimumHeight);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

// The view is at least 480 pixels wide, so its lists' viewports are wider than this, and a row
// asking for less is stretched to the list's width whatever it asks for.
constexpr int kNarrowerThanAnyList = 320;

// The size each term row asks for, without making a row per term: a term shown as one line of the
// label's own font and surely narrower than the list takes the size of a one-letter row; any other
// is measured on `sample` (a line break, a glyph from another font, or a long text).
QList<QSize> termRowSizes(const QStringList& terms, QWidget* sample)
{
    // Found by the object name that makeTermRow() sets, so `sample` has to be a row made there;
    // with another widget the label would be null.
    auto* label = sample->findChild<QLabel*>(QStringLiteral("dictionaryTerm"));
    const QFontMetrics metrics = label->fontMetrics();
    label->setText(QStringLiteral("x"));
    const QSize oneLetter = sample->sizeHint();
    // What the row needs besides its text (margins, spacing, button) is the one-letter width less
    // the letter itself. If that row is 60 wide and the x is 8, the fixed part is 52 and 320 - 52
    // = 268 pixels remain for a text.
    const int widthLeft = kNarrowerThanAnyList - (oneLetter.width() - metrics.horizontalAdvance(QLatin1Char('x')));
    constexpr int kUnmeasured = -2;
    constexpr int kNotPlain = -1;
    // One slot for each UTF-16 code unit, so c.unicode() is always a valid index. Each distinct
    // character is measured once per call, however many terms contain it; the two negative marks
    // cannot be mistaken for a measured advance of zero or more.
    QList<int> advances(0x10000, kUnmeasured);
    // The width of a text that is one line of the label's font, or -1.
    const auto plainWidth = [&](const QString& text) {
        int width = 0;
        for (const QChar c : text) {
            int& advance = advances[c.unicode()];
            if (advance == kUnmeasured) {
                // Control characters, which include line feed and tab, and the Unicode separators
                // can break or shift the line. Half of a surrogate pair has no width of its own,
                // and a character missing from the font is drawn from another one, possibly
                // taller.
                const bool plain = c.unicode() >= 0x20 && c != QChar::LineSeparator && c != QChar::ParagraphSeparator
                                   && !c.isSurrogate() && metrics.inFont(c);
                advance = plain ? metrics.horizontalAdvance(c) : kNotPlain;
            }
            // One such character is enough to send the whole term to the real measurement.
            if (advance == kNotPlain) return kNotPlain;
            width += advance;
        }
        return width;
    };
    QList<QSize> sizes;
    sizes.reserve(terms.size());
    for (const QString& term : terms) {
        const int width = plainWidth(term);
        // The -1 of a text that is not plain fails the first test. An empty term has width 0 and
        // takes the one-letter size.
        if (width >= 0 && width <= widthLeft) {
            sizes.append(oneLetter);
        } else {
            label->setText(term);
            sizes.append(sample->sizeHint());
        }
    }
    return sizes;
}

// The button has no text, so the same string serves as tooltip and as the name for screen readers.
// The icon's colour is fixed here, which is why a palette change needs new rows.
QToolButton* removeButton(const QString& objectName, const char* tooltip, const QPalette& palette, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setToolTip(L10n::text(tooltip));
    button->setAccessibleName(L10n::text(tooltip));
    button->setIcon(WindowGlyphs::icon(Glyph::MinusCircle, WindowGlyphs::destructive(palette)));
    return button;
}

// Drawn at the parent's pixel ratio to stay sharp on scaled screens, so `parent` must not be null.
QLabel* arrow(const QPalette& palette, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    label->setPixmap(WindowGlyphs::pixmap(Glyph::ArrowRight, color, 16, parent->devicePixelRatioF()));
    return label;
}

}  // namespace

// An empty chooser is replaced by the standard file dialog. The layout has to exist before
// refresh(), which reads the input fields and fills the lists; that first call also sets the
// counts and the state of the add buttons.
DictionarySettingsView::DictionarySettingsView(AppState& appState, FileDialogs::OpenChooser chooseOpen,
                                               FileDialogs::SaveChooser chooseSave, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_editor(appState),
      m_chooseOpen(chooseOpen ? std::move(chooseOpen) : FileDialogs::openChooser(QT_TRID_NOOP("dictionary.importPanel.title"))),
      m_chooseSave(chooseSave ? std::move(chooseSave) : FileDialogs::saveChooser(QT_TRID_NOOP("dictionary.exportPanel.title")))
{
    setObjectName(QStringLiteral("dictionaryView"));
    setMinimumWidth(480);
    buildLayout();
    connect(&m_appState, &AppState::settingsChanged, this, &DictionarySettingsView::refresh);
    refresh();
}

// Runs once, from the constructor. Both list sections have stretch 1 and the footer has none, so
// the lists share the spare height equally. The add buttons and the arrow between the new-entry
// fields get their pictures only at the end, from paintIcons().
void DictionarySettingsView::buildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    const auto padded = [](QBoxLayout* layout) {
        layout->setContentsMargins(12, 12, 12, 12);
        return layout;
    };

    // Prompt terms.
    auto* terms = padded(new QVBoxLayout);
    terms->setSpacing(8);
    terms->addWidget(headline(QT_TRID_NOOP("dictionary.promptTerms.title"), this));
    terms->addWidget(caption(QT_TRID_NOOP("dictionary.promptTerms.description"), this));
    m_terms = makeList(QStringLiteral("dictionaryTerms"), this);
    // Rows are made from m_shownTerms, the same copy their sizes were computed from, so size and
    // text belong together. A position past the end gets no widget.
    m_termRows = new ViewportRows(m_terms, [this](int position) {
        return position < m_shownTerms.size() ? makeTermRow(position, m_shownTerms.at(position)) : nullptr;
    });
    terms->addWidget(m_terms, 1);
    auto* addTermRow = new QHBoxLayout;
    m_newTerm = new QLineEdit(this);
    m_newTerm->setObjectName(QStringLiteral("dictionaryNewTerm"));
    m_newTerm->setPlaceholderText(L10n::text(QT_TRID_NOOP("dictionary.promptTerms.placeholder")));
    m_newTerm->setAccessibleName(L10n::text(QT_TRID_NOOP("dictionary.promptTerms.add")));
    m_addTerm = new QPushButton(this);
    m_addTerm->setObjectName(QStringLiteral("dictionaryAddTerm"));
    m_addTerm->setToolTip(L10n::text(QT_TRID_NOOP("dictionary.promptTerms.add")));
    m_addTerm->setAccessibleName(m_addTerm->toolTip());
    // Also fires when addTerm() clears the field, which disables the add button again.
    connect(m_newTerm, &QLineEdit::textChanged, this, &DictionarySettingsView::refresh);
    connect(m_newTerm, &QLineEdit::returnPressed, this, &DictionarySettingsView::addTerm);
    connect(m_addTerm, &QPushButton::clicked, this, &DictionarySettingsView::addTerm);
    addTermRow->addWidget(m_newTerm, 1);
    addTermRow->addWidget(m_addTerm);
    terms->addLayout(addTermRow);
    column->addLayout(terms, 1);
    column->addWidget(new Divider(this));

    // Replacements.
    auto* replacements = padded(new QVBoxLayout);
    replacements->setSpacing(8);
    replacements->addWidget(headline(QT_TRID_NOOP("dictionary.replacements.title"), this));
    replacements->addWidget(caption(QT_TRID_NOOP("dictionary.replacements.description"), this));
    m_replacements = makeList(QStringLiteral("dictionaryReplacements"), this);
    // Only the ids are kept as a copy, so this factory reads the live entries: a row made after an
    // edit shows the text as it is now. The range check covers a list that has become shorter
    // since the last reset.
    m_replacementRows = new ViewportRows(m_replacements, [this](int row) -> QWidget* {
        const QList<DictionaryEntry>& entries = m_editor.dictionary().replacements;
        return row < entries.size() ? makeReplacementRow(entries.at(row)) : nullptr;
    });
    replacements->addWidget(m_replacements, 1);
    auto* addReplacementRow = new QHBoxLayout;
    m_newFrom = new QLineEdit(this);
    m_newFrom->setObjectName(QStringLiteral("dictionaryNewFrom"));
    m_newFrom->setPlaceholderText(L10n::text(QT_TRID_NOOP("dictionary.replacements.fromPlaceholder")));
    m_newFrom->setAccessibleName(L10n::text(QT_TRID_NOOP("dictionary.replacements.find")));
    m_newTo = new QLineEdit(this);
    m_newTo->setObjectName(QStringLiteral("dictionaryNewTo"));
    m_newTo->setPlaceholderText(L10n::text(QT_TRID_NOOP("dictionary.replacements.toPlaceholder")));
    m_newTo->setAccessibleName(L10n::text(QT_TRID_NOOP("dictionary.replacements.replaceWith")));
    m_newArrow = new QLabel(this);
    m_addReplacement = new QPushButton(this);
    m_addReplacement->setObjectName(QStringLiteral("dictionaryAddReplacement"));
    m_addReplacement->setToolTip(L10n::text(QT_TRID_NOOP("dictionary.replacements.add")));
    m_addReplacement->setAccessibleName(m_addReplacement->toolTip());
    connect(m_newFrom, &QLineEdit::textChanged, this, &DictionarySettingsView::refresh);
    // Return in the find field does nothing: the replacement is usually still to be typed.
    connect(m_newTo, &QLineEdit::returnPressed, this, &DictionarySettingsView::addReplacement);
    connect(m_addReplacement, &QPushButton::clicked, this, &DictionarySettingsView::addReplacement);
    addReplacementRow->addWidget(m_newFrom, 1);
    addReplacementRow->addWidget(m_newArrow);
    addReplacementRow->addWidget(m_newTo, 1);
    addReplacementRow->addWidget(m_addReplacement);
    replacements->addLayout(addReplacementRow);
    column->addLayout(replacements, 1);
    column->addWidget(new Divider(this));

    // Footer: import, export, counts, and what went wrong.
    auto* footer = padded(new QVBoxLayout);
    footer->setSpacing(6);
    auto* buttons = new QHBoxLayout;
    auto* importButton = new QPushButton(L10n::text(QT_TRID_NOOP("dictionary.import")), this);
    importButton->setObjectName(QStringLiteral("dictionaryImport"));
    auto* exportButton = new QPushButton(L10n::text(QT_TRID_NOOP("dictionary.export")), this);
    exportButton->setObjectName(QStringLiteral("dictionaryExport"));
    connect(importButton, &QPushButton::clicked, this, &DictionarySettingsView::importDictionary);
    connect(exportButton, &QPushButton::clicked, this, &DictionarySettingsView::exportDictionary);
    m_stats = new QLabel(this);
    m_stats->setObjectName(QStringLiteral("dictionaryStats"));
    LabelStyle::fade(m_stats, 0.88, WindowPalette::kSecondaryText);
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(m_stats);
    footer->addLayout(buttons);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("dictionaryMessage"));
    m_message->setWordWrap(true);
    // Lets the user copy an error, for instance to look up the system's reason.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    footer->addWidget(m_message);
    column->addLayout(footer);

    // Last, because it sets pictures on both add buttons and on the arrow label, which must exist
    // by then.
    paintIcons();
}

// Covers only the widgets that live as long as the view; icons inside rows are drawn when the row
// is made.
void DictionarySettingsView::paintIcons()
{
    const QColor accent = palette().color(QPalette::Highlight);
    m_addTerm->setIcon(WindowGlyphs::icon(Glyph::PlusCircle, accent));
    m_addReplacement->setIcon(WindowGlyphs::icon(Glyph::PlusCircle, accent));
    const QColor faded = WindowPalette::fadedText(palette(), 0.6f);
    m_newArrow->setPixmap(WindowGlyphs::pixmap(Glyph::ArrowRight, faded, 16, devicePixelRatioF()));
}

void DictionarySettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // With m_terms null there are no lists or icons to redraw yet.
    if (event->type() != QEvent::PaletteChange || !m_terms) return;
    paintIcons();
    // Rows carry icons of the old palette.
    m_shownTerms.clear();
    m_shownIds.clear();
    rebuildTerms();
    rebuildReplacements();
}

// Runs on every settings change and on typing in the new-term and new-find fields, so it has to be
// cheap when nothing differs. An edit in a row comes back here too: its id list is unchanged, so
// the row being typed in is kept, with its focus and cursor.
void DictionarySettingsView::refresh()
{
    const DictionaryConfig& dictionary = m_editor.dictionary();
    if (dictionary.promptTerms != m_shownTerms) rebuildTerms();

    QList<QUuid> ids;
    ids.reserve(dictionary.replacements.size());
    for (const DictionaryEntry& entry : dictionary.replacements) ids.append(entry.id);
    // Compares ids in order, so an added, removed or moved entry causes a rebuild while a changed
    // text does not.
    if (ids != m_shownIds) {
        rebuildReplacements();
    } else {
        // Same rows: take over texts changed in the other open editor, leaving alone a find
        // field whose blank text was refused until the user leaves it.
        for (auto [row, widget] : m_replacementRows->attached().asKeyValueRange()) {
            // In range, because equal id lists mean as many entries as at the last rebuild.
            const DictionaryEntry& entry = dictionary.replacements.at(row);
            auto* from = widget->findChild<QLineEdit*>(QStringLiteral("dictionaryFrom"));
            auto* to = widget->findChild<QLineEdit*>(QStringLiteral("dictionaryTo"));
            // With "foo" stored and the field emptied, the editor refuses the blank and keeps
            // "foo". While the field has focus it stays empty here, as writing "foo" back would
            // undo the user's deletion before a new text could be typed.
            if (from->text() != entry.from && !(from->hasFocus() && DictionaryEditor::trimBlanks(from->text()).isEmpty()))
                from->setText(entry.from);
            // Set only when different, since setText() moves the cursor to the end and drops the
            // selection. It does not emit textEdited, so nothing is written back to the editor.
            if (to->text() != entry.to) to->setText(entry.to);
        }
    }

    // The same blank test the editor applies, so a button is enabled just when adding would be
    // accepted.
    m_addTerm->setEnabled(!DictionaryEditor::trimBlanks(m_newTerm->text()).isEmpty());
    m_addReplacement->setEnabled(!DictionaryEditor::trimBlanks(m_newFrom->text()).isEmpty());
    m_stats->setText(L10n::text(QT_TRID_NOOP("dictionary.stats %lld %lld"))
                         .arg(dictionary.promptTerms.size())
                         .arg(dictionary.replacements.size()));
}

void DictionarySettingsView::rebuildTerms()
{
    // Updated before the reset, since the row factory reads m_shownTerms.
    m_shownTerms = m_editor.dictionary().promptTerms;
    // A row that is never shown, used for measuring only. It has no parent, so the unique_ptr must
    // free it.
    const std::unique_ptr<QWidget> sample(makeTermRow(0, QString()));
    m_termRows->reset(termRowSizes(m_shownTerms, sample.get()));
}

void DictionarySettingsView::rebuildReplacements()
{
    const QList<DictionaryEntry>& entries = m_editor.dictionary().replacements;
    m_shownIds.clear();
    for (const DictionaryEntry& entry : entries) m_shownIds.append(entry.id);
    // The fields ask for the same size whatever their texts.
    const std::unique_ptr<QWidget> sample(makeReplacementRow(DictionaryEntry{}));
    // One size is repeated for all entries: 5000 entries cost one measured row, not 5000.
    m_replacementRows->reset(QList<QSize>(entries.size(), sample->sizeHint()));
}

// The row comes without a parent, so whoever asks for it takes charge of it. Its button remembers
// both position and term, because a queued click may arrive after the list has changed, and
// removeTerm() acts only if the two still match.
QWidget* DictionarySettingsView::makeTermRow(int position, const QString& term)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dictionaryTermRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 4, 2);
    auto* text = new QLabel(term, row);
    text->setObjectName(QStringLiteral("dictionaryTerm"));
    // Otherwise QLabel would guess the format and render a term such as <b>x</b> as bold text
    // instead of showing it as typed.
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text, 1);
    auto* remove = removeButton(QStringLiteral("dictionaryRemoveTerm"), QT_TRID_NOOP("dictionary.promptTerms.remove"), palette(), row);
    // Queued: removing rebuilds the list, which deletes this button while it handles its click.
    connect(remove, &QToolButton::clicked, this, [this, position, term] { m_editor.removeTerm(position, term); },
            Qt::QueuedConnection);
    layout->addWidget(remove);
    return row;
}

QWidget* DictionarySettingsView::makeReplacementRow(const DictionaryEntry& entry)
{
    // Copied, because `entry` refers into the live list while the handlers below run much later.
    // Each of them finds its entry by this id, so a change of order or a removal elsewhere cannot
    // make it edit the wrong one.
    const QUuid id = entry.id;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("dictionaryReplacementRow"));
    row->setProperty(kEntryId, id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* from = new QLineEdit(entry.from, row);
    from->setObjectName(QStringLiteral("dictionaryFrom"));
    from->setPlaceholderText(L10n::text(QT_TRID_NOOP("dictionary.replacements.find")));
    from->setAccessibleName(from->placeholderText());
    auto* to = new QLineEdit(entry.to, row);
    to->setObjectName(QStringLiteral("dictionaryTo"));
    to->setPlaceholderText(L10n::text(QT_TRID_NOOP("dictionary.replacements.replaceWith")));
    to->setAccessibleName(to->placeholderText());
    auto* remove = removeButton(QStringLiteral("dictionaryRemoveReplacement"),
                                QT_TRID_NOOP("dictionary.replacements.remove"), palette(), row);
    // The fields stand on the list's background: give them the alternate one so they read as fields
    // on dark palettes too. Rows are rebuilt when the palette changes.
    QPalette fieldColors = palette();
    fieldColors.setColor(QPalette::Base, palette().color(QPalette::AlternateBase));
    from->setPalette(fieldColors);
    to->setPalette(fieldColors);
    layout->addWidget(from, 1);
    layout->addWidget(arrow(palette(), row));
    layout->addWidget(to, 1);
    layout->addWidget(remove);

    // textEdited comes from the user's typing only, not from the setText() in refresh(), so the
    // two do not call each other in a loop.
    connect(from, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        // Every keystroke is stored at once. A blank text leaves the stored one in place and shows
        // why; the next accepted keystroke removes the message.
        if (m_editor.setFrom(id, text) == DictionaryEditor::Edit::Refused)
            showMessage(L10n::text(QT_TRID_NOOP("dictionary.replacements.fromRequired")), true);
        else
            hideMessage();
    });
    // Leaving a find field that was emptied brings the stored text back.
    connect(from, &QLineEdit::editingFinished, this, [this, id, from] {
        // A text that is not blank was already stored while it was typed, so only the refused
        // blank needs work here.
        if (!DictionaryEditor::trimBlanks(from->text()).isEmpty()) return;
        // If the entry has gone in the meantime, no id matches and the field is left as it is.
        for (const DictionaryEntry& stored : m_editor.dictionary().replacements)
            if (stored.id == id) from->setText(stored.from);
        hideMessage();
    });
    // No message is needed: an empty replacement is valid, and an entry that has gone is simply
    // not changed.
    connect(to, &QLineEdit::textEdited, this, [this, id](const QString& text) { m_editor.setTo(id, text); });
    // Queued for the same reason as in makeTermRow(): the removal changes the id list, and the
    // rebuild that follows deletes the button.
    connect(remove, &QToolButton::clicked, this, [this, id] { m_editor.removeReplacement(id); }, Qt::QueuedConnection);
    return row;
}

void DictionarySettingsView::addTerm()
{
    // Return reaches this even while the add button is disabled, so a blank text has to be turned
    // away here; it stays in the field.
    if (!m_editor.addTerm(m_newTerm->text())) return;
    m_newTerm->clear();
    // The editor appends, so the new term is the last row.
    m_terms->scrollToBottom();
}

void DictionarySettingsView::addReplacement()
{
    // Return in the replacement field can arrive with a blank find text. Nothing is added then,
    // and both fields keep what was typed.
    if (!m_editor.addReplacement(m_newFrom->text(), m_newTo->text())) return;
    m_newFrom->clear();
    m_newTo->clear();
    m_replacements->scrollToBottom();
}

void DictionarySettingsView::importDictionary()
{
    // The chooser answers through a callback that may come after the view is destroyed; the
    // QPointer is null by then. No path means that nothing was chosen.
    QPointer<DictionarySettingsView> self(this);
    m_chooseOpen(this, QStringLiteral("JSON (*.json)"), [self](std::optional<QString> path) {
        if (self && path) self->readImport(*path);
    });
}

// Read off the GUI thread; merged, and the outcome shown, once it is known, while the view is
// still there.
QCoro::Task<> DictionarySettingsView::readImport(QString path)
{
    // Lives in the coroutine's frame, which can outlast the view, and turns null when the view is
    // destroyed.
    QPointer<DictionarySettingsView> self(this);
    auto reading = m_editor.importFile(path);
    const Result<DictionaryEditor::ImportSummary, DictionaryError> imported = co_await std::move(reading);
    // Must come before any use of a member. The editor is destroyed along with the view, so
    // importFile() has merged nothing in that case.
    if (!self) co_return;
    if (!imported) {
        showMessage(imported.error().errorDescription(), true);
    } else if (imported->skippedWithoutFrom > 0) {
        showMessage(L10n::text(QT_TRID_NOOP("dictionary.import.skipped %1")).arg(imported->skippedWithoutFrom), false);
    } else {
        // A complete import also removes the message of an earlier failed attempt.
        hideMessage();
    }
}

void DictionarySettingsView::exportDictionary()
{
    QPointer<DictionarySettingsView> self(this);
    m_chooseSave(this, QStringLiteral("dictionary.json"), QStringLiteral("JSON (*.json)"), QStringLiteral("json"),
                 [self](std::optional<QString> path) {
                     if (self && path) self->writeExport(*path);
                 });
}

// Written off the GUI thread; the outcome shows once it is known, while the view is still there.
QCoro::Task<> DictionarySettingsView::writeExport(QString path)
{
    // Guards the wait as in readImport(): once the view is gone, the outcome is shown nowhere.
    QPointer<DictionarySettingsView> self(this);
    auto writing = m_editor.exportFile(path);
    const Result<void, DictionaryError> exported = co_await std::move(writing);
    if (!self) co_return;
    // Success has no message of its own; it only clears an earlier one.
    if (!exported) showMessage(exported.error().errorDescription(), true);
    else hideMessage();
}

// Shows `text` under the buttons until it is replaced or hidden. The colour is set through a copy
// of the label's own palette, and this->palette() names the view's, which the local variable
// hides.
void DictionarySettingsView::showMessage(const QString& text, bool error)
{
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, error ? WindowGlyphs::destructive(this->palette())
                                                 : WindowPalette::secondaryText(this->palette()));
    m_message->setPalette(palette);
    m_message->setProperty("isError", error);
    m_message->setText(text);
    m_message->show();
}

// May be called when no message is showing, as the find fields do on each accepted keystroke.
void DictionarySettingsView::hideMessage()
{
    m_message->hide();
    m_message->clear();
}
