/*
 * Tests the rows of saved files and links, from the list message that feeds them to the view that
 * sorts them. Most tests build a FileVault, hand it to a PinnedFileHelper and read the rows back
 * by role; applying a second list then shows what the helper treats as added, changed or removed.
 * Signal spies are created after the first list is applied, so they count only the later changes.
 * The link tests compare the finder for savable links with the one used for message texts.
 */
#include "MessageUrls.h"
#include "PinnedFileHelper.h"
#include "PinnedLinkPattern.h"
#include "SortedFilteredPinnedFileModel.h"
#include "ZemvoDataDirectories.h"

#include "FileVault.pb.h"
#include "Link.pb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using H = PinnedFileHelper;

// The index is padded to twelve digits, so each file gets its own guid, and listOf(3) names its
// files file-0.pdf to file-2.pdf in list order. With zero files the list holds just the links.
FileVault listOf(int files, const QStringList &links = {})
{
    FileVault list;
    for (int i = 0; i < files; ++i) {
        auto *meta = list.add_files()->mutable_filemetadata();
        meta->set_guid(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString());
        meta->set_name(QStringLiteral("file-%1.pdf").arg(i).toStdString());
        meta->set_mimetype("application/pdf");
        meta->set_size(2048);
    }
    for (const QString &url : links)
        list.add_links()->set_url(url.toStdString());
    return list;
}

// Reads the values in row order, so comparing the result checks the order of the rows as well as
// their content.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

bool writeFile(const QString &path)
{
    // The file is closed, and its byte written out, when the QFile goes out of scope; the tests
    // can then check for it by path.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class TestPinnedFileRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sortKeysFollowTheListInBaseFive();
    void applyingAgainChangesNothingAndARenameStaysInPlace();
    void removedFilesLoseTheirLocalCopyOnlyInsideTheFolder();
    void anEmptyListEmptiesTheRows();
    void onlyTheCheckMarkIsWritable();
    void linksDifferByExactUrl();
    void aSavedFileShowsAsInTheMessages_data();
    void aSavedFileShowsAsInTheMessages();
    void linkPattern_data();
    void linkPattern();

private:
    QTemporaryDir m_data;
};

void TestPinnedFileRows::initTestCase()
{
    // Qt Test runs initTestCase before the other tests. The data path lies inside m_data, whose
    // folder is deleted along with the test object.
    QVERIFY(m_data.isValid());
    setupDataDirectories(m_data.path() + QStringLiteral("/data"));
}

// The view lists the newest entry first, for files and links alike.
void TestPinnedFileRows::sortKeysFollowTheListInBaseFive()
{
    H helper(nullptr, nullptr);
    SortedFilteredPinnedFileModel view(nullptr);
    view.setSourceModel(&helper);
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // 26 files are just enough for a third digit in base five: index 25 is 100, while index 7, the
    // 8th file, is 12.
    helper.updateFromFileVault(listOf(26, {"https://a.example/1", "https://a.example/2"}));
    QCOMPARE(helper.loadingStatus(), H::Complete);
    QCOMPARE(helper.fileCount(), 26);
    QCOMPARE(helper.linkCount(), 2);
    const QStringList keys = column(helper, H::SortKeyRole);
    QVERIFY(keys.contains("F00012"));  // the 8th file
    QVERIFY(keys.contains("F00100"));  // the 26th
    // The view starts on files, and filterQuerySet returns early for the type already set. Going
    // to links first makes both calls take effect and sort.
    view.filterQuerySet(H::Link);
    QCOMPARE(column(view, H::PinnedLinkURLRole), QStringList({"https://a.example/2", "https://a.example/1"}));
    view.filterQuerySet(H::File);
    const QStringList names = column(view, H::FileFileNameRole);
    QCOMPARE(names.size(), 26);
    QCOMPARE(names.first(), QStringLiteral("file-25.pdf"));
    // Newest first puts file-25 at position 0, so position 18 holds file 25 - 18 = 7. Keys without
    // padding would break this order, since they are compared as text.
    QCOMPARE(names.at(18), QStringLiteral("file-7.pdf"));
    QCOMPARE(names.last(), QStringLiteral("file-0.pdf"));
}

void TestPinnedFileRows::applyingAgainChangesNothingAndARenameStaysInPlace()
{
    H helper(nullptr, nullptr);
    QAbstractItemModelTester tester(&helper, QAbstractItemModelTester::FailureReportingMode::QtTest);
    FileVault list = listOf(3);
    helper.updateFromFileVault(list);
    QSignalSpy inserted(&helper, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&helper, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&helper, &QAbstractItemModel::dataChanged);
    helper.updateFromFileVault(list);
    // The same list a second time must give no signals at all, or views would redraw rows that did
    // not change.
    QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);

    const QStringList keys = column(helper, H::SortKeyRole);
    // Entry 1 is the middle one of three, so it is row 1 whether the rows run in list order or
    // reversed.
    auto *meta = list.mutable_files(1)->mutable_filemetadata();
    meta->set_name("summary.pdf");
    meta->set_modifiedbyuser("unknown hash");
    meta->set_modifiedtimestamp(1767225600);
    helper.updateFromFileVault(list);
    // The new name and the modification data must arrive as one dataChanged. A rename done as
    // remove and insert would fail the next check.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(column(helper, H::SortKeyRole), keys);
    QCOMPARE(column(helper, H::FileFileNameRole), QStringList({"file-2.pdf", "summary.pdf", "file-0.pdf"}));
    // The modified flag is set although no known user belongs to modifiedbyuser.
    QCOMPARE(helper.getData(1, H::FileModifiedRole).toBool(), true);
    QCOMPARE(helper.getData(0, H::FileModifiedRole).toBool(), false);
}

// A guid that names a path (from another member's list) deletes nothing
// outside the attachments folder.
void TestPinnedFileRows::removedFilesLoseTheirLocalCopyOnlyInsideTheFolder()
{
    H helper(nullptr, nullptr);
    FileVault list = listOf(2);
    auto *odd = list.add_files()->mutable_filemetadata();
    // Joined to the attachments folder, this guid leads to a file beside that folder, which is the
    // path `kept` gets below.
    odd->set_guid("../keep-me");
    odd->set_name("odd.pdf");
    helper.updateFromFileVault(list);
    const QString kept = getAttachmentsDir().absoluteFilePath(QStringLiteral("../keep-me"));
    const QString copy = getAttachmentsDir().absoluteFilePath(
        QString::fromStdString(list.files(0).filemetadata().guid()));
    QVERIFY(writeFile(kept));
    QVERIFY(writeFile(copy));

    FileVault after;
    *after.add_files() = list.files(1);
    helper.updateFromFileVault(after);
    QCOMPARE(helper.rowCount(), 1);
    QVERIFY(!QFile::exists(copy));
    QVERIFY(QFile::exists(kept));
}

void TestPinnedFileRows::anEmptyListEmptiesTheRows()
{
    H helper(nullptr, nullptr);
    helper.updateFromFileVault(listOf(2, {"https://a.example/1"}));
    QSignalSpy status(&helper, &H::loadingStatusChanged);
    // A default FileVault has no files and no links. The status must go to Empty with a single
    // signal, counted from after the first list.
    helper.updateFromFileVault(FileVault());
    QCOMPARE(helper.rowCount(), 0);
    QCOMPARE(helper.loadingStatus(), H::Empty);
    QCOMPARE(helper.fileCount() + helper.linkCount(), 0);
    QCOMPARE(status.count(), 1);
}

void TestPinnedFileRows::onlyTheCheckMarkIsWritable()
{
    H helper(nullptr, nullptr);
    helper.updateFromFileVault(listOf(1));
    const QModelIndex row = helper.index(0);
    // A refused role must return false and also leave the old value in place, which the next line
    // checks.
    QVERIFY(!helper.setData(row, "other.pdf", H::FileFileNameRole));
    QCOMPARE(row.data(H::FileFileNameRole).toString(), QStringLiteral("file-0.pdf"));
    QVERIFY(helper.setData(row, true, H::CheckedRole));
    QCOMPARE(row.data(H::CheckedRole).toBool(), true);
    // There is one row, so row 5 does not exist and the write must fail.
    QVERIFY(!helper.setData(helper.index(5), true, H::CheckedRole));
    // The sort key has no role name, so QML delegates cannot bind to it; the sorting view reads it
    // by role number.
    QVERIFY(!helper.roleNames().contains(H::SortKeyRole));
    QCOMPARE(helper.roleNames().value(H::CheckedRole), QByteArray("pfh_Checked"));
}

void TestPinnedFileRows::linksDifferByExactUrl()
{
    H helper(nullptr, nullptr);
    helper.updateFromFileVault(listOf(0, {"https://a.example/Page"}));
    // The second list differs from the first by a link with a lower-case "page". Matching that
    // ignores case would take it for the known row and leave one row.
    helper.updateFromFileVault(listOf(0, {"https://a.example/Page", "https://a.example/page"}));
    QCOMPARE(helper.rowCount(), 2);
    QCOMPARE(helper.linkCount(), 2);
}

// The image column decides the outcome: 1000 by 500 is scaled by 250 / 1000 to 250 by 125 and
// shows as an image. Without a size even a PNG counts as a plain file and gets the full 250 by 250
// box.
void TestPinnedFileRows::aSavedFileShowsAsInTheMessages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QSize>("image"); // invalid: no image metadata
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QSize>("preview");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("a wide photo") << "beach.jpeg" << "image/jpeg" << QSize(1000, 500) << "image" << "JPEG"
                                  << QSize(250, 125) << "beach.jpeg";
    QTest::newRow("a png without its size") << "plan.png" << "image/png" << QSize() << "file" << "PNG"
                                            << QSize(250, 250) << "plan.png";
    QTest::newRow("a document") << "minutes.pdf" << "application/pdf" << QSize() << "file" << "PDF"
                                << QSize(250, 250) << "minutes.pdf";
    // A right-to-left override would make it read "reportexe.pdf".
    QTest::newRow("a name turned round") << QString("report\u202Efdp.exe") << "application/x-msdownload" << QSize()
                                         << "file" << "EXE" << QSize(250, 250) << "reportfdp.exe";
}

// A saved file's row has the message list's display record (in the saved
// items' box of 250): an image shows inline from its own guid and key.
void TestPinnedFileRows::aSavedFileShowsAsInTheMessages()
{
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QSize, image);
    FileVault list;
    MessageBody_File *file = list.add_files();
    auto *meta = file->mutable_filemetadata();
    meta->set_guid("00000000-0000-4000-8000-00000000000a");
    // The length is passed explicitly because key bytes are not text; without it a zero byte would
    // end the string early. The roles below return the key as hex digits.
    meta->set_key(std::string("\x0a\x0b", 2));
    meta->set_domain("files.example.org");
    meta->set_name(name.toStdString());
    meta->set_mimetype(mime.toStdString());
    meta->set_size(2048);
    // An invalid size leaves the image metadata unset, which is a different input from a width and
    // height of zero.
    if (image.isValid()) {
        file->mutable_imagemetadata()->set_width(quint64(image.width()));
        file->mutable_imagemetadata()->set_height(quint64(image.height()));
    }
    H helper(nullptr, nullptr);
    helper.updateFromFileVault(list);
    QCOMPARE(helper.rowCount(), 1);
    QTEST(helper.getData(0, H::FileBasicTypeRole).toString(), "type");
    QTEST(helper.getData(0, H::FileBasicExtensionRole).toString(), "extension");
    QTEST(QSize(helper.getData(0, H::FilePreviewImgWidthRole).toInt(), helper.getData(0, H::FilePreviewImgHeightRole).toInt()),
          "preview");
    QTEST(helper.getData(0, H::FileFileNameRole).toString(), "shownName");
    QCOMPARE(helper.getData(0, H::FilePreviewImgRole).toString(), QStringLiteral("00000000-0000-4000-8000-00000000000a"));
    QCOMPARE(helper.getData(0, H::FilePreviewKeyRole).toString(), QStringLiteral("0a0b"));
    QCOMPARE(helper.getData(0, H::FileKeyRole).toString(), QStringLiteral("0a0b"));

    // Applied again, the filtered name is no rename.
    QSignalSpy changed(&helper, &QAbstractItemModel::dataChanged);
    // This matters for the name with U+202E: the list still carries the raw name while the row
    // shows the filtered one, so comparing those two would report a change on every update.
    helper.updateFromFileVault(list);
    QCOMPARE(changed.count(), 0);
}

// The two result columns differ for http and www links: a message shows them as links, but they
// cannot be saved.
void TestPinnedFileRows::linkPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QStringList>("messageLinks"); // what a message's text shows as links
    QTest::newRow("anywhere") << "see https://a.example/x now" << QStringList{"https://a.example/x"}
                              << QStringList{"https://a.example/x"};
    QTest::newRow("capitals") << "HTTPS://A.example/x" << QStringList{"HTTPS://A.example/x"}
                              << QStringList{"HTTPS://A.example/x"};
    QTest::newRow("http") << "http://a.example/x" << QStringList() << QStringList{"http://a.example/x"};
    QTest::newRow("www") << "www.a.example/x" << QStringList() << QStringList{"www.a.example/x"};
    QTest::newRow("scheme only") << "https://" << QStringList() << QStringList();
    QTest::newRow("stop and comma") << "https://a.example/1, https://a.example/2."
                                    << QStringList{"https://a.example/1", "https://a.example/2"}
                                    << QStringList{"https://a.example/1", "https://a.example/2"};
    QTest::newRow("twice") << "https://a.example/1 and https://a.example/1" << QStringList{"https://a.example/1"}
                           << QStringList{"https://a.example/1"};
}

void TestPinnedFileRows::linkPattern()
{
    QFETCH(QString, text);
    QFETCH(QStringList, links);
    QFETCH(QStringList, messageLinks);
    QStringList found;
    for (const ZemvoMessageLink &link : extractPinnableLinks(text))
        found << link.url;
    QCOMPARE(found, links);
    // The check must agree with the extraction: it is true exactly when at least one link is
    // found.
    QCOMPARE(validateUrlForPinning(text), !links.isEmpty());
    H helper(nullptr, nullptr);
    // value(0) gives an empty string for an empty list, so this also covers texts without a
    // savable link.
    QCOMPARE(helper.pinnableLink(text), links.value(0));
    // The program links both finders: the saved links' narrower one must not
    // stand in for the one that finds a message's links (and their previews).
    QCOMPARE(extractMessageUrls(text), messageLinks);
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPinnedFileRows)
#include "tst_PinnedFileRows.moc"
