// Qt's own texts (a standard button, the file dialog, a text field's context menu) follow the
// language of our catalogue: Russian from the desktop's settings, which this test sets itself
// before Qt reads them, Spanish when asked, and English for a language we ship no catalogue for.
#include "base/L10n.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <memory>

namespace {

QString labelText(const QFileDialog& dialog, const char* name)
{
    const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// The places the dialog's side bar lists, in order.
QStringList sidebarPlaces(const QFileDialog& dialog)
{
    QStringList places;
    if (const auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) places << sidebar->model()->index(row, 0).data().toString();
    return places;
}

}  // namespace

class QtTextsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { L10n::install(QLocale(QLocale::English)); }

    void followOurLanguage_data()
    {
        QTest::addColumn<QString>("locale");  // empty: the desktop's (Russian)
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("copy");
        QTest::newRow("the desktop's Russian") << QString() << "Отмена" << "Перейти к:" << "&Имя файла:" << "Типы файлов:" << "&Открыть"
                                               << "Компьютер" << "&Копировать";
        QTest::newRow("Spanish") << "es_ES" << "Cancelar" << "Ver en:" << "&Nombre de fichero:" << "Ficheros de tipo:" << "&Abrir"
                                 << "Equipo" << "&Copiar";
        // Our windows stay English there: Qt's texts with them, after Spanish was shown.
        QTest::newRow("German, which we ship no catalogue for")
            << "de_DE" << "Cancel" << "Look in:" << "File &name:" << "Files of type:" << "&Open" << "Computer" << "&Copy";
    }

    void followOurLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, cancel);
        QFETCH(QString, lookIn);
        QFETCH(QString, fileName);
        QFETCH(QString, fileType);
        QFETCH(QString, open);
        QFETCH(QString, computer);
        QFETCH(QString, copy);
        if (locale.isEmpty()) L10n::install();
        else L10n::install(QLocale(locale));

        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);

        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilter(QStringLiteral("Audio (*.wav *.mp3)"));
        QCOMPARE(labelText(dialog, "lookInLabel"), lookIn);
        QCOMPARE(labelText(dialog, "fileNameLabel"), fileName);
        QCOMPARE(labelText(dialog, "fileTypeLabel"), fileType);
        const auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(box);
        QCOMPARE(box->button(QDialogButtonBox::Open)->text(), open);
        QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), cancel);
        QVERIFY2(sidebarPlaces(dialog).contains(computer), qPrintable(sidebarPlaces(dialog).join(QLatin1String(", "))));

        QLineEdit field;
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        QStringList actions;
        for (const QAction* action : menu->actions()) actions << action->text().section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(actions.contains(copy), qPrintable(actions.join(QLatin1String(", "))));
    }
};

int main(int argc, char** argv)
{
    // A Russian desktop, set before Qt reads the environment.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANGUAGE", "ru");
    QApplication app(argc, argv);
    QtTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QtTextsTest.moc"
