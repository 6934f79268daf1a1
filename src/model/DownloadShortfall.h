#pragma once

#include <QString>
#include <QtGlobal>

// A download that broke off: the bytes that arrived, of the whole file. Told in the units every
// window shows sizes in, never as a raw byte count.
struct DownloadShortfall {
    qint64 received = 0;
    qint64 total = 0;

    // `announced` is the length the server gave (-1: none); the catalogue's size stands in for it.
    static DownloadShortfall of(qint64 received, qint64 announced, qint64 catalogueSize)
    {
        return {received, announced >= 0 ? announced : catalogueSize};
    }

    // "the connection closed after 2.7 MB of 1.6 GB", to stand inside a download's failure.
    QString text() const;

    friend bool operator==(const DownloadShortfall&, const DownloadShortfall&) = default;
};
