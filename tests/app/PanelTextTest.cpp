#include "app/PanelPinning.h"
#include "app/PanelText.h"

#include <QTest>

class PanelTextTest : public QObject {
    Q_OBJECT

private slots:
    void composesConfirmedAndMaskedPending_data()
    {
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("shown");

        const QString block(QChar(0x2588));
        QTest::newRow("confirmed, then a four- and a two-letter word")
            << QStringLiteral("Hello there") << QStringLiteral("abcd ef") << (QStringLiteral("Hello there ") + block.repeated(4) + QLatin1Char(' ') + block.repeated(2));
        QTest::newRow("blank runs collapse, no leading or trailing blank")
            << QString() << QStringLiteral("  ab   c ") << (block.repeated(2) + QLatin1Char(' ') + block);
        QTest::newRow("confirmed alone has no trailing blank") << QStringLiteral("Done.") << QString() << QStringLiteral("Done.");
        QTest::newRow("combining accent is one character")
            << QString() << (QStringLiteral("cafe") + QChar(0x0301)) << block.repeated(4);
        QTest::newRow("emoji sequence is one character")
            << QString() << QStringLiteral("hi\U0001F44D\U0001F3FD") << block.repeated(3);
        QTest::newRow("only tabs and newlines are not separators")
            << QString() << QStringLiteral("a\tb") << block.repeated(3);
        QTest::newRow("blank-only pending after confirmed ends in one blank")
            << QStringLiteral("Yes") << QStringLiteral("   ") << QStringLiteral("Yes ");
        QTest::newRow("both empty") << QString() << QString() << QString();
    }

    void composesConfirmedAndMaskedPending()
    {
        QFETCH(QString, confirmed);
        QFETCH(QString, pending);
        QFETCH(QString, shown);
        const PanelText text = PanelText::compose(confirmed, pending);
        QCOMPARE(text.plainText(), shown);
        QCOMPARE(text.confirmed, confirmed);
    }

    void richTextShowsDictationLiterallyAndFadesThePending()
    {
        const PanelText text = PanelText::compose(QStringLiteral("if a <b> & c</b>"), QStringLiteral("xy"));
        const QString html = text.toHtml(QColor(255, 255, 255), QColor(200, 200, 200, 200));
        QVERIFY(html.contains(QStringLiteral("if a &lt;b&gt; &amp; c&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        // The secondary colour at a quarter of its own opacity.
        QVERIFY2(html.contains(QStringLiteral("rgba(200,200,200,0.196)")), qPrintable(html));
    }

    void pinningHoldsTheBottomEdgeOnlyForRealHeightChanges_data()
    {
        QTest::addColumn<QRectF>("requested");
        QTest::addColumn<qreal>("currentHeight");
        QTest::addColumn<QRectF>("applied");
        QTest::addColumn<qreal>("pinnedAfter");

        // Pinned at bottom y = 700 with a current height of 100.
        QTest::newRow("grows: bottom held") << QRectF(10, 600, 300, 160) << 100.0 << QRectF(10, 540, 300, 160) << 700.0;
        QTest::newRow("shrinks: bottom held") << QRectF(10, 600, 300, 60) << 100.0 << QRectF(10, 640, 300, 60) << 700.0;
        QTest::newRow("0.6 counts as a height change") << QRectF(10, 600, 300, 100.6) << 100.0 << QRectF(10, 599.4, 300, 100.6) << 700.0;
        QTest::newRow("0.5 counts as a move") << QRectF(10, 600, 300, 100.5) << 100.0 << QRectF(10, 600, 300, 100.5) << 700.5;
        QTest::newRow("same height moves and re-pins") << QRectF(50, 300, 300, 100) << 100.0 << QRectF(50, 300, 300, 100) << 400.0;
    }

    void pinningHoldsTheBottomEdgeOnlyForRealHeightChanges()
    {
        QFETCH(QRectF, requested);
        QFETCH(qreal, currentHeight);
        QFETCH(QRectF, applied);
        QFETCH(qreal, pinnedAfter);
        std::optional<qreal> pinned = 700.0;
        QCOMPARE(PanelPinning::adjust(requested, currentHeight, pinned), applied);
        QCOMPARE(*pinned, pinnedAfter);

        std::optional<qreal> unpinned;
        QCOMPARE(PanelPinning::adjust(requested, currentHeight, unpinned), requested);
        QVERIFY(!unpinned);
    }
};

QTEST_MAIN(PanelTextTest)
#include "PanelTextTest.moc"
