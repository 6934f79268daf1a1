// The per-file task bookkeeping behind translations and summaries: a newer request for a file
// cancels and outdates the older one, cancelling one file's task leaves the others running, and
// an answer checked in late is told stale.
#include "filetranscription/FileTaskTracker.h"

#include <QTest>

class FileTaskTrackerTest : public QObject {
    Q_OBJECT
private slots:
    void aNewerTaskOutdatesTheOlder()
    {
        FileTaskTracker tracker;
        const QUuid file = QUuid::createUuid();
        const FileTaskTracker::Ticket first = tracker.start(file);
        const FileTaskTracker::Ticket second = tracker.start(file);
        QVERIFY(first.cancel.isCancelled());
        QVERIFY(!tracker.isCurrent(first));
        QVERIFY(!tracker.finish(first));  // the older answer is dropped, the newer task runs on
        QVERIFY(tracker.isCurrent(second));
        QVERIFY(!second.cancel.isCancelled());
        QVERIFY(tracker.finish(second));
        QVERIFY(!tracker.isCurrent(second));
        QVERIFY(!tracker.cancel(file));  // nothing runs any more
        QVERIFY(!second.cancel.isCancelled());
    }

    void cancellingIsPerFile()
    {
        FileTaskTracker tracker;
        const QUuid a = QUuid::createUuid();
        const QUuid b = QUuid::createUuid();
        const FileTaskTracker::Ticket ofA = tracker.start(a);
        const FileTaskTracker::Ticket ofB = tracker.start(b);
        QVERIFY(tracker.cancel(a));
        QVERIFY(ofA.cancel.isCancelled() && !tracker.isCurrent(ofA) && !tracker.finish(ofA));
        QVERIFY(!ofB.cancel.isCancelled() && tracker.isCurrent(ofB));

        // A file's first task after a cancelled one never takes the cancelled one's ticket.
        const FileTaskTracker::Ticket again = tracker.start(a);
        QVERIFY(again.generation != ofA.generation);
        tracker.cancelAll();
        QVERIFY(again.cancel.isCancelled() && ofB.cancel.isCancelled());
        QVERIFY(!tracker.isCurrent(again) && !tracker.isCurrent(ofB));
    }
};

QTEST_GUILESS_MAIN(FileTaskTrackerTest)
#include "FileTaskTrackerTest.moc"
