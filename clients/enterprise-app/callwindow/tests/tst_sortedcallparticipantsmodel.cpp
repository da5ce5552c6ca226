// The views of the participants: which tiles each mode shows, the search
// filter, the order, the count of rows shown, and that data changes alone
// do not re-sort.

#include "CallParticipantsModel.h"
#include "SortedCallParticipantsModel.h"

#include <ZemvoUser.h>

#include <QtTest>

#include <memory>
#include <vector>

// Each test puts a new sorted view on a participants model that init() has just rebuilt, then
// reads the view's rows back as user IDs and compares them with a literal list. The fixture owns
// the user objects, and the model is given plain pointers to them. The same four people stand
// behind every expected list, so a change to their names or IDs in init() changes the expected
// order and the filter results too.
class tst_SortedCallParticipantsModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void viewModes_data();
    void viewModes();
    void filter_data();
    void filter();
    void reSortsOnlyOnCountModeOrFilter();

private:
    ZemvoCore::ZemvoUser *add(const QString &id, const QString &name);
    QStringList ids(const SortedCallParticipantsModel &view) const;

    // Held by unique_ptr so that a user's address stays the same when the vector grows; the model
    // has been handed that address.
    std::vector<std::unique_ptr<ZemvoCore::ZemvoUser>> users;
    std::unique_ptr<CallParticipantsModel> model;
};

// Ownership goes to the vector before the pointer is returned, hence the read back through
// users.back(). The pointer is good until the next init() clears the vector. The user is not yet
// in the model: the caller passes it to reset() or addUser().
ZemvoCore::ZemvoUser *tst_SortedCallParticipantsModel::add(const QString &id, const QString &name)
{
    auto user = std::make_unique<ZemvoCore::ZemvoUser>();
    user->userID = id;
    user->serverIDHash = QStringLiteral("hash-") + id;
    user->userCustomName = name;
    users.push_back(std::move(user));
    return users.back().get();
}

// Goes through the view's own indexes, so the list shows both which rows were let through and
// their order.
QStringList tst_SortedCallParticipantsModel::ids(const SortedCallParticipantsModel &view) const
{
    QStringList found;
    for (int row = 0; row < view.rowCount(); ++row)
        found << view.index(row, 0).data(CallParticipantsModel::userIdRole).toString();
    return found;
}

// Qt Test calls this before each test function and each data row, so no row sees the changes of
// another.
void tst_SortedCallParticipantsModel::init()
{
    users.clear();
    model = std::make_unique<CallParticipantsModel>();
    ZemvoCore::ZemvoUser *self = add(QStringLiteral("zed@example.org"), QStringLiteral("Zed Self"));
    model->reset(self, self->serverIDHash);
    // Added in an order that is not the expected one, so an unsorted view fails. The two Bob
    // Bakers force the tie break by user ID: bob2@ comes before bob@ because '2' (0x32) is lower
    // than '@' (0x40).
    for (const auto &[id, name] : {std::pair{"carol@example.org", "Carol Cole"}, std::pair{"bob@example.org", "Bob Baker"},
                                   std::pair{"bob2@example.org", "Bob Baker"}}) {
        ZemvoCore::ZemvoUser *user = add(QString::fromLatin1(id), QString::fromLatin1(name));
        model->addUser(user, user->serverIDHash, QString());
    }
}

void tst_SortedCallParticipantsModel::viewModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    const QStringList everyone{"zed@example.org", "bob2@example.org", "bob@example.org", "carol@example.org"};
    QTest::newRow("None") << int(SortedCallParticipantsModel::None) << everyone;
    // The hero tile's ID belongs to none of the users added in init().
    QTest::newRow("Hero") << int(SortedCallParticipantsModel::Hero) << QStringList{":hero"};
    QTest::newRow("SelfUser") << int(SortedCallParticipantsModel::SelfUser) << QStringList{"zed@example.org"};
    QTest::newRow("AllParticipants") << int(SortedCallParticipantsModel::AllParticipants) << everyone;
}

void tst_SortedCallParticipantsModel::viewModes()
{
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    SortedCallParticipantsModel view;
    view.setCallParticipantsModel(model.get());
    QSignalSpy changed(&view, &SortedCallParticipantsModel::viewModeChanged);
    // None is expected to be the mode a new view starts in: setting it gives no signal. The test
    // therefore asks for the sort itself in that case.
    view.setViewMode(SortedCallParticipantsModel::View(mode));
    if (mode == SortedCallParticipantsModel::None)
        view.sort(0);
    QCOMPARE(changed.count(), mode == SortedCallParticipantsModel::None ? 0 : 1);
    // The self tile first, then by name, and by user ID for equal names.
    QCOMPARE(ids(view), shown);
    QCOMPARE(view.count(), shown.size());
}

void tst_SortedCallParticipantsModel::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList everyone{"zed@example.org", "bob2@example.org", "bob@example.org", "carol@example.org"};
    QTest::newRow("empty") << QString() << everyone;
    // No name or ID here holds three spaces in a row, so this row passes only if a blank filter
    // counts as no filter.
    QTest::newRow("only spaces") << "   " << everyone;
    QTest::newRow("lower case") << "bob" << QStringList{"bob2@example.org", "bob@example.org"};
    QTest::newRow("upper case matches the same") << "BOB" << QStringList{"bob2@example.org", "bob@example.org"};
    QTest::newRow("across name and user ID") << "colecarol" << QStringList{"carol@example.org"};
    // Trimmed or not, this finds Carol alone; the difference shows in the comparison of
    // view.filter(), which must still begin with the space.
    QTest::newRow("not trimmed") << " cole" << QStringList{"carol@example.org"};
    QTest::newRow("nobody") << "xyz" << QStringList{};
}

void tst_SortedCallParticipantsModel::filter()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    SortedCallParticipantsModel view;
    view.setCallParticipantsModel(model.get());
    view.setViewMode(SortedCallParticipantsModel::AllParticipants);
    view.setFilter(text);
    QCOMPARE(view.filter(), text.toLower());
    QCOMPARE(ids(view), shown);
    QCOMPARE(view.count(), shown.size());
}

void tst_SortedCallParticipantsModel::reSortsOnlyOnCountModeOrFilter()
{
    SortedCallParticipantsModel view;
    view.setCallParticipantsModel(model.get());
    view.setViewMode(SortedCallParticipantsModel::AllParticipants);
    ZemvoCore::ZemvoUser *adam = add(QStringLiteral("adam@example.org"), QStringLiteral("Adam Ant"));
    // Created after the view is filled, so only the signal for Adam's row is counted.
    QSignalSpy counted(&view, &SortedCallParticipantsModel::countChanged);
    model->addUser(adam, adam->serverIDHash, QString());
    // Row 0 stays the self tile, and Adam sorts ahead of both Bobs. value() gives an empty string
    // for a missing row, so a short list fails the comparison and does not assert.
    QCOMPARE(ids(view).value(1), QStringLiteral("adam@example.org"));
    // The count is told once for the new row, not for the re-sort.
    QCOMPARE(counted.count(), 1);
    QCOMPARE(view.count(), 5);
    // A data change keeps the row where it is.
    model->setProperty(QStringLiteral("carol@example.org"), CallParticipantsModel::userId,
                       CallParticipantsModel::onHoldRole, true);
    // Being on hold does not remove the row, and Carol, last by name before the change, is still
    // last.
    QCOMPARE(ids(view).size(), 5);
    QCOMPARE(ids(view).last(), QStringLiteral("carol@example.org"));
}

QTEST_GUILESS_MAIN(tst_SortedCallParticipantsModel)
#include "tst_sortedcallparticipantsmodel.moc"
