/*
 * Checks the text logic of the panel without a window: PanelText::compose joins confirmed text
 * with a pending tail masked by blocks, cuts the result to a limit, and toHtml renders it.
 * PanelPinning::adjust is checked apart from that, as plain arithmetic on rectangles. Most cases
 * are table rows of input and exact result, so a rule is changed by changing its rows.
 */
#include "app/PanelPinning.h"
#include "app/PanelText.h"

#include <QTest>

class PanelTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each visible character of the pending text becomes one block, while words stay apart by a
    // single blank.
    void composesConfirmedAndMaskedPending_data()
    {
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("shown");

        const QString block(QChar(0x2588));
        QTest::newRow("confirmed, then a four- and a two-letter word")
            << QStringLiteral("Hello there") << QStringLiteral("abcd ef") << (QStringLiteral("Hello there ") + block.repeated(4) + QLatin1Char(' ') + block.repeated(2));
        // The two words become two blocks and one; the three blanks between them shrink to one and
        // the outer ones go.
        QTest::newRow("blank runs collapse, no leading or trailing blank")
            << QString() << QStringLiteral("  ab   c ") << (block.repeated(2) + QLatin1Char(' ') + block);
        QTest::newRow("confirmed alone has no trailing blank") << QStringLiteral("Done.") << QString() << QStringLiteral("Done.");
        // Five QChars but four visible characters, hence four blocks.
        QTest::newRow("combining accent is one character")
            << QString() << (QStringLiteral("cafe") + QChar(0x0301)) << block.repeated(4);
        // The thumb and its skin tone take four QChars yet get one block, after two for the
        // letters.
        QTest::newRow("emoji sequence is one character")
            << QString() << QStringLiteral("hi\U0001F44D\U0001F3FD") << block.repeated(3);
        // The tab is masked like a letter: three blocks, no gap.
        QTest::newRow("only tabs and newlines are not separators")
            << QString() << QStringLiteral("a\tb") << block.repeated(3);
        // The blank is the one that joins the two parts; the pending text itself adds nothing.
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
        // The joining blank belongs to the shown text and is not added to the confirmed part.
        QCOMPARE(text.confirmed, confirmed);
    }

    // Only the newest characters are kept, whatever the texts' length: from where a word starts
    // when one starts near the cut, never from inside a surrogate pair; the pending tail first.
    void keepsOnlyTheNewestCharacters_data()
    {
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<qsizetype>("shownCharacters");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("cutBefore");

        const QString block(QChar(0x2588));
        // 10 characters, a joining blank and 2 blocks make 13: exactly the limit, so nothing is
        // cut.
        QTest::newRow("fits") << QStringLiteral("alpha beta") << QStringLiteral("ab") << qsizetype(13)
                              << (QStringLiteral("alpha beta ") + block.repeated(2)) << false;
        // The last 8 characters are "ta gamma"; the rest of the broken word is dropped.
        QTest::newRow("confirmed from a word start") << QStringLiteral("alpha beta gamma") << QString() << qsizetype(8)
                                                     << QStringLiteral("gamma") << true;
        // No word starts within the last 4 characters, so the cut stays inside the word.
        QTest::newRow("one long word cut inside") << QStringLiteral("abcdefghij") << QString() << qsizetype(4)
                                                  << QStringLiteral("ghij") << true;
        // The emoji takes two QChars, so the last 2 would be its second half and "b"; the half is
        // dropped.
        QTest::newRow("not inside a surrogate pair") << QStringLiteral("a\U0001F600b") << QString() << qsizetype(2)
                                                     << QStringLiteral("b") << true;
        // Three blocks and the joining blank use 4 of 6, which leaves 2 for the confirmed text:
        // "wo".
        QTest::newRow("pending first, confirmed gets the rest") << QStringLiteral("one two") << QStringLiteral("abc")
                                                                << qsizetype(6) << (QStringLiteral("wo ") + block.repeated(3)) << true;
        // The last 5 pending characters are "defgh", so the confirmed text gets no room, nor does
        // a blank.
        QTest::newRow("pending alone fills it") << QStringLiteral("one") << QStringLiteral("abc defgh") << qsizetype(5)
                                                << block.repeated(5) << true;
        // 8 × 1,048,576 characters without a blank: the search for a word start must not run
        // through them all.
        const QString word(8 << 20, u'w');
        QTest::newRow("8 MB word") << word << QString() << PanelText::kShownCharacters
                                   << QString(PanelText::kShownCharacters, u'w') << true;
        QTest::newRow("8 MB pending word") << QString() << word << PanelText::kShownCharacters
                                           << block.repeated(PanelText::kShownCharacters) << true;
        // The plain cut falls 5 characters before a word start, hence the 5 below. It depends on
        // the limit and on this text, so changing either can change it.
        const QString words = QStringLiteral("lorem ipsum ").repeated(87382) + QStringLiteral("end");
        QTest::newRow("1 MB of words") << words << QString() << PanelText::kShownCharacters
                                       << words.right(PanelText::kShownCharacters - 5) << true;
    }
    void keepsOnlyTheNewestCharacters()
    {
        QFETCH(QString, confirmed);
        QFETCH(QString, pending);
        QFETCH(qsizetype, shownCharacters);
        QFETCH(QString, shown);
        QFETCH(bool, cutBefore);
        const PanelText text = PanelText::compose(confirmed, pending, shownCharacters);
        QCOMPARE(text.plainText(), shown);
        QCOMPARE(text.cutBefore, cutBefore);
        // The limit counts QChars, not visible characters.
        QVERIFY(text.plainText().size() <= shownCharacters);
    }

    void richTextShowsDictationLiterallyAndFadesThePending()
    {
        // Dictated text can look like markup; it has to come out as typed, not as bold.
        const PanelText text = PanelText::compose(QStringLiteral("if a <b> & c</b>"), QStringLiteral("xy"));
        const QString html = text.toHtml(QColor(255, 255, 255), QColor(200, 200, 200, 200));
        QVERIFY(html.contains(QStringLiteral("if a &lt;b&gt; &amp; c&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));
        // The secondary colour at a quarter of its own opacity.
        QVERIFY2(html.contains(QStringLiteral("rgba(200,200,200,0.196)")), qPrintable(html));
    }

    // A height change keeps the pinned bottom and moves the top; anything else is a move, whose
    // bottom becomes the new pin.
    void pinningHoldsTheBottomEdgeOnlyForRealHeightChanges_data()
    {
        QTest::addColumn<QRectF>("requested");
        QTest::addColumn<qreal>("currentHeight");
        QTest::addColumn<QRectF>("applied");
        QTest::addColumn<qreal>("pinnedAfter");

        // Pinned at bottom y = 700 with a current height of 100.
        QTest::newRow("grows: bottom held") << QRectF(10, 600, 300, 160) << 100.0 << QRectF(10, 540, 300, 160) << 700.0;
        QTest::newRow("shrinks: bottom held") << QRectF(10, 600, 300, 60) << 100.0 << QRectF(10, 640, 300, 60) << 700.0;
        // The top becomes 700 - 100.6 = 599.4. With the next row this places the threshold: 0.6 is
        // a change, 0.5 is not.
        QTest::newRow("0.6 counts as a height change") << QRectF(10, 600, 300, 100.6) << 100.0 << QRectF(10, 599.4, 300, 100.6) << 700.0;
        // Taken as requested, so the pin follows to 600 + 100.5 = 700.5.
        QTest::newRow("0.5 counts as a move") << QRectF(10, 600, 300, 100.5) << 100.0 << QRectF(10, 600, 300, 100.5) << 700.5;
        QTest::newRow("same height moves and re-pins") << QRectF(50, 300, 300, 100) << 100.0 << QRectF(50, 300, 300, 100) << 400.0;
    }

    void pinningHoldsTheBottomEdgeOnlyForRealHeightChanges()
    {
        QFETCH(QRectF, requested);
        QFETCH(qreal, currentHeight);
        QFETCH(QRectF, applied);
        QFETCH(qreal, pinnedAfter);
        // adjust reads the pin and may also replace it, so each row starts from a fresh 700.
        std::optional<qreal> pinned = 700.0;
        QCOMPARE(PanelPinning::adjust(requested, currentHeight, pinned), applied);
        QCOMPARE(*pinned, pinnedAfter);

        // Without a pin the request passes unchanged, and adjust does not set one by itself.
        std::optional<qreal> unpinned;
        QCOMPARE(PanelPinning::adjust(requested, currentHeight, unpinned), requested);
        QVERIFY(!unpinned);
    }
};

QTEST_MAIN(PanelTextTest)
#include "PanelTextTest.moc"
