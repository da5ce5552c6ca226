// The network directory of 2,500 people against the test server over real
// TLS, under the model tester: pages of 1,000 while the tab is visible, a
// complete directory asks for nothing more, repeats are left out, the
// rows are forgotten once the clearing timer fires after the tab was
// hidden (and kept when it is shown again in time); the badge initials;
// the filter of the people already chosen in a member edit.
#include "ConvoMembersEditHelperModel.h"
#include "DirectoryIndexModel.h"
#include "SortedFilteredDirectoryIndexModel.h"

#include "TaskServiceFixture.h"

#include "ZemvoUser.h"
#include "ZemvoUserDirectory.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace nettest;

namespace {

constexpr int kPeople = 2500;

QString hashOf(int i)
{
    return QStringLiteral("hash-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The seeded account (the signed-in user's) comes first in the server's
// directory; then the 2,500 people and one repeat of the first of them.
QJsonObject accounts()
{
    QJsonObject all = defaultAccounts();
    QJsonArray directory;
    for (int i = 0; i < kPeople; ++i)
        directory.append(QJsonObject{{"username", QStringLiteral("person%1@example.org").arg(i)},
                                     {"uname", hashOf(i)},
                                     {"full_name", QStringLiteral("person %1").arg(i)}});
    directory.append(QJsonObject{{"username", "again@example.org"}, {"uname", hashOf(0)}, {"full_name", "Again"}});
    QJsonObject network = all.value("network").toObject();
    network.insert("directory", directory);
    all.insert("network", network);
    return all;
}

} // namespace

class tst_DirectoryIndexModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesUntilCompleteThenClearOnTimer();
    void shownAgainInTimeKeepsTheRows();
    void badgeInitials_data();
    void badgeInitials();

private:
    int indexRequests();
    // Scrolls to the end until the directory is complete; the pages taken.
    int scrollToTheEnd();
    // Every request queued has completed and its context is gone.
    bool settled();

    TaskServiceFixture m_fixture;
    std::unique_ptr<DirectoryIndexModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    int m_completions = 0;
    int m_queued = 0;
};

void tst_DirectoryIndexModel::initTestCase()
{
    QString why;
    QVERIFY2(m_fixture.start(&why, accounts()), qPrintable(why));
}

void tst_DirectoryIndexModel::cleanupTestCase()
{
    m_fixture.stop();
}

void tst_DirectoryIndexModel::init()
{
    QVERIFY(m_fixture.server->reset());
    // A clearing time short enough for the test to wait on.
    m_model = std::make_unique<DirectoryIndexModel>(nullptr, 300);
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_completions = 0;
    m_queued = 0;
    m_model->setRequestQueue([this](ZemvoRequestContext *context) {
        ++m_queued;
        connect(context, &QObject::destroyed, this, [this] { ++m_completions; });
        return m_fixture.service->makeRequest(context, false, 0);
    });
}

void tst_DirectoryIndexModel::cleanup()
{
    m_tester.reset();
    m_model.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int tst_DirectoryIndexModel::indexRequests()
{
    int count = 0;
    for (const QJsonValue &request : m_fixture.server->requests())
        count += request.toObject().value("target").toString().endsWith(QStringLiteral("/directory/index")) ? 1 : 0;
    return count;
}

bool tst_DirectoryIndexModel::settled()
{
    QElapsedTimer timer;
    timer.start();
    while (m_completions < m_queued && timer.elapsed() < 20000)
        QTest::qWait(5);
    return m_completions == m_queued;
}

int tst_DirectoryIndexModel::scrollToTheEnd()
{
    int pages = 0;
    for (int tries = 0; tries < 10; ++tries) {
        if (!settled())
            return -1;
        const int before = m_queued;
        m_model->getNextPage();
        // A complete directory asks for nothing.
        if (m_queued == before)
            return pages;
        ++pages;
    }
    return -1;
}

void tst_DirectoryIndexModel::pagesUntilCompleteThenClearOnTimer()
{
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    // Hidden, nothing is asked for.
    m_model->getNextPage();
    QCOMPARE(m_queued, 0);

    m_model->setVisualScope(true);
    QVERIFY(waitForCount(inserted, 1, 20000));
    // The first page holds the signed-in user, who is left out; the
    // insertion announced covers exactly the rows added.
    const QString self = ZemvoCore::getSelfUser() ? ZemvoCore::getSelfUser()->getServerIDHash() : QString();
    QVERIFY(!self.isEmpty());
    QCOMPARE(m_model->rowCount(), DirectoryIndexModel::kPageSize - 1);
    QCOMPARE(indexRequests(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), DirectoryIndexModel::kPageSize - 2);

    QCOMPARE(scrollToTheEnd(), 2);
    QCOMPARE(indexRequests(), 3);
    // The 2,500 without the signed-in user; the repeat is not listed again.
    QSet<QString> hashes;
    for (int i = 0; i < m_model->rowCount(); ++i)
        hashes.insert(m_model->index(i).data(DirectoryIndexModel::ServerIDHashRole).toString());
    QCOMPARE(m_model->rowCount(), kPeople);
    QCOMPARE(hashes.size(), kPeople);
    QVERIFY(hashes.contains(hashOf(kPeople - 1)));
    QVERIFY(!hashes.contains(self));
    const int row = 0;
    QCOMPARE(m_model->index(row).data(DirectoryIndexModel::UserNameRole).toString(),
             QStringLiteral("person0@example.org"));
    QCOMPARE(m_model->index(row).data(DirectoryIndexModel::BadgeInitialsRole).toString(), QStringLiteral("p0"));

    // Complete: scrolling on and showing again ask for nothing more.
    m_model->getNextPage();
    m_model->setVisualScope(false);
    m_model->setVisualScope(true);
    QCOMPARE(m_queued, 3);
    QCOMPARE(indexRequests(), 3);

    // Hidden past the clearing time: everything goes, and showing the tab
    // again starts at the first page.
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setVisualScope(false);
    QVERIFY(reset.wait(10000));
    QCOMPARE(m_model->rowCount(), 0);
    inserted.clear();
    m_model->setVisualScope(true);
    QVERIFY(waitForCount(inserted, 1, 20000));
    QCOMPARE(m_model->rowCount(), DirectoryIndexModel::kPageSize - 1);
    QCOMPARE(indexRequests(), 4);
}

void tst_DirectoryIndexModel::shownAgainInTimeKeepsTheRows()
{
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(m_model.get(), &QAbstractItemModel::modelReset);
    m_model->setVisualScope(true);
    QVERIFY(waitForCount(inserted, 1, 20000));
    // Hidden and shown again before the timer fires: its clearing is called
    // off, the rows stay and no new request is made while they exist.
    auto *clearing = m_model->findChild<QTimer *>(QStringLiteral("clearTimer"));
    QVERIFY(clearing);
    m_model->setVisualScope(false);
    QVERIFY(clearing->isActive());
    m_model->setVisualScope(true);
    QVERIFY(!clearing->isActive());
    QCoreApplication::processEvents();
    QCOMPARE(reset.count(), 0);
    QCOMPARE(m_model->rowCount(), DirectoryIndexModel::kPageSize - 1);
    QCOMPARE(indexRequests(), 1);

    // The people an edit already holds are not offered again.
    SortedFilteredDirectoryIndexModel sorted;
    QAbstractItemModelTester tester(&sorted, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sorted.setSourceModel(m_model.get());
    ConvoMembersEditHelperModel edit;
    const QString chosen = m_model->index(0).data(DirectoryIndexModel::ServerIDHashRole).toString();
    sorted.setConvoMembers(&edit);
    QCOMPARE(sorted.rowCount(), m_model->rowCount());
    edit.addMember(m_model->index(0).data(DirectoryIndexModel::UserNameRole).toString(), chosen, true, true, true,
                   false);
    if (edit.contains(chosen)) {
        sorted.convoMembersUpdated();
        QCOMPARE(sorted.rowCount(), m_model->rowCount() - 1);
        QVERIFY(sorted.index(0, 0).data(DirectoryIndexModel::ServerIDHashRole).toString() != chosen);
    }
    sorted.clearConvoMembers();
    QCOMPARE(sorted.rowCount(), m_model->rowCount());
}

void tst_DirectoryIndexModel::badgeInitials_data()
{
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two lower-case words") << "ann lee" << "x" << "aL";
    QTest::newRow("one word") << "ann" << "x" << "A";
    QTest::newRow("no full name") << "" << "bob@example.org" << "b";
    QTest::newRow("two spaces") << "Ann  Lee" << "x" << "A";
    QTest::newRow("nothing") << "" << "" << "";
}

void tst_DirectoryIndexModel::badgeInitials()
{
    QFETCH(QString, fullName);
    QFETCH(QString, userName);
    QTEST(DirectoryIndexModel::badgeInitials(fullName, userName), "initials");
}

QTEST_GUILESS_MAIN(tst_DirectoryIndexModel)
#include "tst_DirectoryIndexModel.moc"
