#pragma once

#include "windows/dictionary/DictionaryEditor.h"
#include "windows/common/FileDialogs.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

class AppState;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class ViewportRows;

// The dictionary editor: prompt terms and replacements of the live dictionary, added, edited and
// removed in place, with import from and export to "dictionary.json". The content of the
// "dictionary" window and the dictionary tab of the settings window; both show the same
// dictionary at once. Holds only the texts of its add fields. Main thread only.
class DictionarySettingsView final : public QWidget {
    Q_OBJECT
public:
    explicit DictionarySettingsView(AppState& appState, FileDialogs::OpenChooser chooseOpen = {},
                                    FileDialogs::SaveChooser chooseSave = {}, QWidget* parent = nullptr);

    void importDictionary();
    void exportDictionary();
    QCoro::Task<> readImport(QString path);
    QCoro::Task<> writeExport(QString path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void refresh();
    void rebuildTerms();
    void rebuildReplacements();
    void addTerm();
    void addReplacement();
    void showMessage(const QString& text, bool error);
    void hideMessage();
    void paintIcons();
    QWidget* makeTermRow(int position, const QString& term);
    QWidget* makeReplacementRow(const DictionaryEntry& entry);

    AppState& m_appState;
    DictionaryEditor m_editor;
    FileDialogs::OpenChooser m_chooseOpen;
    FileDialogs::SaveChooser m_chooseSave;
    QStringList m_shownTerms;
    QList<QUuid> m_shownIds;

    QListWidget* m_terms = nullptr;
    ViewportRows* m_termRows = nullptr;
    QLineEdit* m_newTerm = nullptr;
    QPushButton* m_addTerm = nullptr;
    QListWidget* m_replacements = nullptr;
    ViewportRows* m_replacementRows = nullptr;
    QLineEdit* m_newFrom = nullptr;
    QLineEdit* m_newTo = nullptr;
    QPushButton* m_addReplacement = nullptr;
    QLabel* m_newArrow = nullptr;
    QLabel* m_stats = nullptr;
    QLabel* m_message = nullptr;
};
