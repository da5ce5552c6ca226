#include "ZemvoSearchThread.h"

#include "EmojiFormatter.h"
#include "EmojiNames.h"
#include "MarkupScanner.h"
#include "SearchTimeTexts.h"
#include "ZemvoDBAdapter.h"
#include "ZemvoDBNames.h"
#include "ZemvoFileMetadata.h"
#include "ZemvoSearchLog.h"
#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include "MessageBody.pb.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <array>

namespace N = ZemvoDBNames;

namespace {

constexpr int excerptParts = 150;
// A file result's preview box.
constexpr int kFileBoxHeight = 80;
constexpr int kFileBoxWidth = 50;

// SQLite's LIKE escape character for the bound patterns.
constexpr QChar likeEscape = QLatin1Char('\\');

QString ownUserIDHash()
{
    ZemvoCore::ZemvoUser *self = ZemvoCore::getSelfUser();
    return self ? self->userIDHash : QString();
}

// "Voice Memo - m:ss" of a duration in milliseconds.
QString voiceMemoLabel(quint64 milliseconds)
{
    const quint64 minutes = milliseconds / 60000;
    const quint64 seconds = (milliseconds % 60000) / 1000;
    return QStringLiteral("Voice Memo - %1")
        .arg(QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0')));
}

// ASCII characters the parser may not keep as a plain part of their own:
// the null character (dropped), U+0006 (dropped at the start), carriage
// returns (joined with a line feed), the markup markers and any that names
// an emoji image of its own.
const std::array<bool, 128> &asciiNeedsFullParse()
{
    static const std::array<bool, 128> table = [] {
        std::array<bool, 128> t{};
        for (char32_t c = 0; c < 128; ++c)
            t[c] = EmojiNames::isAvailable(EmojiNames::nameOf(c));
        for (char c : {'\0', '\x06', '\r', '*', '_', '~', '`'})
            t[uchar(c)] = true;
        return t;
    }();
    return table;
}

} // namespace

// Column positions of the joined record, looked up once per query: the
// first column of each name, as a lookup by name gives.
struct ZemvoSearchThread::Columns
{
    explicit Columns(const QSqlRecord &record)
        : convoVGroupID(record.indexOf(N::Convo::vGroupID))
        , fileName(record.indexOf(N::Message::msgFileName))
        , vGroupID(record.indexOf(N::Message::vGroupID))
        , sender(record.indexOf(N::Message::senderUserID))
        , timestamp(record.indexOf(N::Message::timestamp))
        , msgID(record.indexOf(N::Message::msgID))
        , starred(record.indexOf(N::Message::isMsgStarred))
        , bodyData(record.indexOf(N::Message::bodyData))
        , bodyText(record.indexOf(N::Message::bodyText))
    {
    }
    int convoVGroupID, fileName, vGroupID, sender, timestamp, msgID, starred, bodyData, bodyText;
};

ZemvoSearchThread::ZemvoSearchThread(QThread *thread, ZemvoSearchService *service)
    : m_thread(thread)
    , m_service(service)
{
    m_thread->setObjectName(QStringLiteral("ZemvoSearchThread"));
    moveToThread(m_thread);
    connect(m_thread, &QThread::finished, this, &QObject::deleteLater);
    // The connection this thread opened is closed in the thread, before it ends.
    connect(
        m_thread, &QThread::finished, this, [] { ZemvoDBAdapter::closeThreadDatabase(); }, Qt::DirectConnection);
    connect(this, &ZemvoSearchThread::signalStartSearchAction, this, &ZemvoSearchThread::slotRunSearchAction);
    m_clock.start();
    m_state = STARTED;
}

ZemvoSearchThread::~ZemvoSearchThread()
{
    m_state = STOPPED;
    qCDebug(lcSearch) << "Search THREAD: Worker Destroyed.";
}

bool ZemvoSearchThread::stopOrQueue(const SearchActionList &actions)
{
    {
        QWriteLocker lock(&m_lock);
        // Actions still waiting belong to the search being replaced: they are
        // dropped with the stop, never mixed with the new one's rows.
        if (m_running || !m_queue.isEmpty()) {
            m_stopRequested = true;
            return false;
        }
        m_queue.append(actions);
    }
    emit signalStartSearchAction();
    return true;
}

void ZemvoSearchThread::queueActions(const SearchActionList &actions)
{
    {
        QWriteLocker lock(&m_lock);
        m_queue.append(actions);
    }
    emit signalStartSearchAction();
}

void ZemvoSearchThread::requestStop()
{
    QWriteLocker lock(&m_lock);
    if (m_running)
        m_stopRequested = true;
}

bool ZemvoSearchThread::isRunning() const
{
    QReadLocker lock(&m_lock);
    return m_running;
}

QString ZemvoSearchThread::likePattern(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('%');
    for (const QChar c : text) {
        if (c == likeEscape || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += likeEscape;
        escaped += c;
    }
    escaped += QLatin1Char('%');
    return escaped;
}

QString ZemvoSearchThread::buildSearchQuery(SearchKind kind, const QString &text, int limit, int offset,
                                            const QString &ownUserIDHash, QVariantList *binds)
{
    const QString join = QStringLiteral("FROM %1 JOIN %2 ON %1.%3=%2.%4 WHERE %5 = 1 AND ")
                             .arg(N::Zemvo_Message, N::Zemvo_Convo, N::Message::convo, N::Convo::_id,
                                  N::Message::isRead);
    const QString prefix = QStringLiteral("SELECT %1.*,%2.* ").arg(N::Zemvo_Message, N::Zemvo_Convo) + join;
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\' ");
    const QString order = QStringLiteral("ORDER BY %1 DESC LIMIT ? ").arg(N::Message::timestamp);
    const bool withOffset = offset > 0;
    const QString tail = withOffset ? QStringLiteral("OFFSET ? ") : QString();
    const QString starred = QStringLiteral("%1 = 1 AND ").arg(N::Message::isMsgStarred);
    const QString textType = QStringLiteral("%1 = ? AND %2").arg(N::Message::type, N::Message::bodyText) + like;
    const QString fileName = N::Message::msgFileName + like;
    const QString pattern = likePattern(text);
    const QString number = QString::number(limit);
    binds->clear();
    switch (kind) {
    case SearchKind::TextMessages:
    case SearchKind::StarredTextMessages:
        *binds << QStringLiteral("1000") << pattern << number;
        if (withOffset)
            *binds << QString::number(offset);
        return prefix + (kind == SearchKind::StarredTextMessages ? starred : QString()) + textType + order + tail;
    case SearchKind::FileNames:
    case SearchKind::StarredFileNames:
        *binds << pattern << number;
        if (withOffset)
            *binds << QString::number(offset);
        return prefix + (kind == SearchKind::StarredFileNames ? starred : QString()) + fileName + order + tail;
    case SearchKind::AllStarred:
        *binds << number;
        return prefix + QStringLiteral("%1 = 1 ").arg(N::Message::isMsgStarred) + order;
    case SearchKind::RecentConversations:
        *binds << ownUserIDHash << number;
        // One row per conversation, the one written in last first (a DISTINCT
        // ordered by a column it does not select has no defined order).
        return QStringLiteral("SELECT %1.* ").arg(N::Zemvo_Convo) + join
               + QStringLiteral("%1=? GROUP BY %2.%3 ORDER BY MAX(%4.%5) DESC LIMIT ? ")
                     .arg(N::Message::senderUserID, N::Zemvo_Convo, N::Convo::_id, N::Zemvo_Message,
                          N::Message::timestamp);
    case SearchKind::MyFileNames:
        *binds << pattern << ownUserIDHash << number;
        return prefix + fileName + QStringLiteral("AND %1=? ").arg(N::Message::senderUserID) + order;
    }
    return QString();
}

void ZemvoSearchThread::slotRunSearchAction()
{
    {
        QWriteLocker lock(&m_lock);
        if (m_stopRequested)
            m_queue.clear();
    }
    SearchAction action;
    while (takeAction(&action)) {
        if (!action.valid)
            continue;
        emit signalSearchStarting();
        runSearchAction(action);
    }
    endBatch();
}

// Takes the next action off the queue, setting the running flag for a valid
// one; false when the queue is empty or a stop is requested.
bool ZemvoSearchThread::takeAction(SearchAction *action)
{
    QWriteLocker lock(&m_lock);
    if (m_queue.isEmpty() || m_stopRequested)
        return false;
    *action = m_queue.takeFirst();
    if (action->valid)
        m_running = true;
    return true;
}

void ZemvoSearchThread::endBatch()
{
    bool stopped = false;
    {
        QWriteLocker lock(&m_lock);
        stopped = m_stopRequested;
        if (stopped) {
            m_queue.clear();
            m_stopRequested = false;
        }
        // An idle wake-up (the queue was emptied by an earlier batch) says nothing.
        if (!m_running && !stopped)
            return;
        m_running = false;
    }
    if (stopped)
        emit signalSearchStopCompleted();
    else
        emit signalSearchComplete();
}

void ZemvoSearchThread::runSearchAction(const SearchAction &action)
{
    QMutexLocker databaseLock(&ZemvoDBAdapter::databaseMutex());
    ZemvoDBAdapter::closeRetiredThreadDatabase();
    const QString self = ownUserIDHash();
    if ((action.kind == SearchKind::RecentConversations || action.kind == SearchKind::MyFileNames) && self.isEmpty())
        return;
    const QSqlDatabase db = ZemvoDBAdapter::getDatabase();
    if (!db.isValid())
        return;
    QVariantList binds;
    const QString sql = buildSearchQuery(action.kind, action.text, action.limit, action.offset, self, &binds);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    for (const QVariant &value : qAsConst(binds))
        query.addBindValue(value);
    ok = ok && query.exec();
    if (!ok) {
        qCDebug(lcSearch).noquote() << "ZemvoSearchThread::runSearchAction Error: " + query.lastError().text();
        return;
    }
    // One row is read ahead, so the last one can say that it is the last
    // without the query being stepped to its end before the first is sent.
    const Columns columns(query.record());
    // Per search: the zone may change between searches.
    SearchTimeTexts times;
    if (!query.next())
        return;
    int row = 0;
    for (;;) {
        SearchItem item = buildRow(query, columns, action.kind, action.text, &times);
        ++row;
        if (m_stopRequested) {
            deliverRow(std::move(item), row, row);
            break;
        }
        const bool more = query.next();
        deliverRow(std::move(item), row, more ? 0 : row);
        if (!more)
            break;
    }
    query.finish();
}

void ZemvoSearchThread::deliverRow(SearchItem &&item, int currentRow, int maxRows)
{
    if (m_rows.push({std::move(item), currentRow, maxRows}, m_clock.elapsed()))
        emit signalSearchRowsReady();
}

SearchResultRows ZemvoSearchThread::takeRows()
{
    Q_ASSERT(QThread::currentThread() != m_thread);
    return m_rows.takeAll();
}

SearchItem ZemvoSearchThread::buildRow(const QSqlQuery &query, const Columns &columns, SearchKind kind,
                                       const QString &text, SearchTimeTexts *times)
{
    if (kind == SearchKind::RecentConversations)
        return SearchItem(query.value(columns.convoVGroupID).toString(), QString(), QString(), 0, QString(), false,
                          SearchItem::RoomsConversations);
    const bool isFile = !query.value(columns.fileName).toString().isEmpty();
    const int section = kind == SearchKind::AllStarred ? SearchItem::Starred
                        : isFile                        ? SearchItem::Files
                                                        : SearchItem::Messages;
    SearchItem item(query.value(columns.vGroupID).toString(), QString(), query.value(columns.sender).toString(),
                    query.value(columns.timestamp).toLongLong(), query.value(columns.msgID).toString(),
                    query.value(columns.starred).toInt() == 1, section, times);
    QString source;
    if (isFile)
        fillFileRow(item, query.value(columns.bodyData).toByteArray(), &source);
    else
        source = query.value(columns.bodyText).toString();
    item.body = rowBody(source, text);
    return item;
}

DString ZemvoSearchThread::rowBody(const QString &source, const QString &text)
{
    DString body;
    if (plainBody(source, &body))
        return body;
    body = excerpt(formatter().createDString(source), text);
    scanMarkup(body);
    // One part per run of plain characters: the row crosses threads and is
    // copied into the list, and a part per character is most of its cost.
    DString::mergeTextParts(body);
    return body;
}

bool ZemvoSearchThread::plainBody(const QString &source, DString *out)
{
    // Longer texts are cut around the match, which the full path does.
    if (source.isEmpty() || source.size() > excerptParts)
        return false;
    const std::array<bool, 128> &special = asciiNeedsFullParse();
    for (const QChar c : source) {
        if (c.unicode() >= 128 || special[c.unicode()])
            return false;
    }
    // Every character was a plain part of its own and none is changed by
    // the character form, so the merged run is the text in all three forms.
    *out = DString{DStringPart(source, source, source, DStringPartKind::Plain)};
    return true;
}

void ZemvoSearchThread::fillFileRow(SearchItem &item, const QByteArray &bodyData, QString *label) const
{
    MessageBody body;
    ZemvoCore::FileInfo entry;
    if (!body.ParseFromArray(bodyData.constData(), bodyData.size()) || !body.has_file()
        || !body.file().has_filemetadata()) {
        *label = QStringLiteral(" - ");
        return;
    }
    readFileMessageMetadata(entry, body.file());
    FileDisplayRecord &f = item.fileInfo;
    f.fillFromFileInfo(entry, kFileBoxHeight, kFileBoxWidth);
    if (f.origImgHeight < 1 || f.origImgWidth < 1) {
        f.origImgHeight = kFileBoxHeight;
        f.origImgWidth = kFileBoxWidth;
    }
    item.fileType = f.basicType == QLatin1String("audio")   ? SearchItem::VoiceMemo
                    : f.basicType == QLatin1String("image") ? SearchItem::Image
                                                            : SearchItem::File;
    // The memo's own length, also where the record leaves it out (a memo
    // not stored yet, or one the row does not fetch by itself).
    const qint64 length = std::max<qint64>(entry.metadata.audioDuration, 0);
    *label = item.fileType == SearchItem::VoiceMemo ? voiceMemoLabel(quint64(length))
                                                    : f.hrMime.toUpper() + QStringLiteral(" - ") + f.fileName;
}

namespace {

DString partsOf(const DString &body, int start, int count = -1)
{
    DString out;
    const int end = count < 0 ? body.size() : std::min(int(body.size()), start + count);
    for (int i = start; i < end; ++i)
        out.append(body.at(i));
    return out;
}

} // namespace

// Long bodies are cut to a window of parts around the first match.
DString ZemvoSearchThread::excerpt(const DString &body, const QString &text) const
{
    if (body.size() <= excerptParts)
        return body;
    const int match = text.isEmpty() ? -1 : DString::indexOf(body, text);
    if (match < 0)
        return partsOf(body, 0, excerptParts);
    const DStringPart ellipsis(QStringLiteral("..."));
    const int start = match + text.length() / 2 - excerptParts / 2;
    DString out;
    if (start < 0) {
        out = partsOf(body, 0, excerptParts);
        out.append(ellipsis);
    } else if (start + excerptParts > body.size()) {
        out.append(ellipsis);
        out.append(partsOf(body, body.size() - excerptParts));
    } else {
        out.append(ellipsis);
        out.append(partsOf(body, start, excerptParts));
        out.append(ellipsis);
    }
    return out;
}

const EmojiFormatter &ZemvoSearchThread::formatter()
{
    if (!m_formatter)
        m_formatter = std::make_unique<EmojiFormatter>();
    return *m_formatter;
}
