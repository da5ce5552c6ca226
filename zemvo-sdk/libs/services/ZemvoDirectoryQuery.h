#pragma once

#include "ZemvoServerSessionCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ZemvoCore {

class DirSearchEntry;

// The query of one directory request: seals the request's inner JSON to the
// server session and reads the sealed answer into raw entries, which it owns
// until they are copied out. status(): 0 done, 1 the seal did not open or
// could not be made, 2 empty input, 3 no session.
class ZemvoDirectoryQuery
{
public:
    ZemvoDirectoryQuery() = default;
    ~ZemvoDirectoryQuery();
    ZemvoDirectoryQuery(const ZemvoDirectoryQuery &) = delete;
    ZemvoDirectoryQuery &operator=(const ZemvoDirectoryQuery &) = delete;

    // The sealed Base64 text of {"term"} or {"page","size"}; empty on failure.
    QString searchRequestText(const QString &term);
    QString indexRequestText(int page, int pageSize);
    // True when a JSON answer was read: a top-level array of matches, or an
    // index object with "total_results" and "matches".
    bool parseSearchReply(const QByteArray &body);
    bool parseIndexReply(const QByteArray &body);

    int status() const { return m_codec.status(); }
    const QList<DirSearchEntry *> &entries() const { return m_entries; }
    int totalResults = 0;
    int matchCount = 0;

private:
    QString seal(const QByteArray &json);
    QByteArray open(const QByteArray &body);
    void reset();
    void addMatch(const QJsonObject &match);

    ZemvoServerSessionCodec m_codec;
    QList<DirSearchEntry *> m_entries;
};

} // namespace ZemvoCore
