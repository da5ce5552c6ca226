// The staging of a drop or paste for the share dialog: the upload limit for
// the whole batch, the previews' sizes, renaming and accepting.
#include "EnvironmentMgr.h"
#include "FileSharePrepareModel.h"
#include "ZemvoImageProvider.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestFileSharePrepareModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void uploadLimit_data();
    void uploadLimit();
    void previewSizes_data();
    void previewSizes();
    void renameAndAccept();
    void pastedImageIsNamedClipboard();

private:
    QUrl file(const QString &name, qint64 size);
    QUrl picture(const QString &name, int width, int height);

    // Kept for the whole run, so test rows write over each other's files of the same name.
    QTemporaryDir m_dir;
    std::unique_ptr<FileSharePrepareModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    std::unique_ptr<ZemvoImageProvider> m_provider;
    // Shared by all tests of the class, unlike the members above, which init makes anew; its
    // upload limit outlives a test until init clears it.
    EnvironmentMgr m_environment{1, false};
};

void TestFileSharePrepareModel::init()
{
    m_model = std::make_unique<FileSharePrepareModel>();
    // The model hands its provider over as a plain pointer, and from here the test owns and
    // deletes it.
    m_provider.reset(m_model->takeImageProvider());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
    m_environment.setMaxUploadSize(QVariant());
}

void TestFileSharePrepareModel::cleanup()
{
    // The tester goes before the model it watches, and the provider last, because the model puts
    // its previews there.
    m_tester.reset();
    m_model.reset();
    m_provider.reset();
}

QUrl TestFileSharePrepareModel::file(const QString &name, qint64 size)
{
    QFile out(m_dir.filePath(name));
    // An empty URL marks a file that could not be written.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QUrl();
    // The bytes are plain filler: the limit looks at the size only. The file is closed, and so
    // fully written, when out goes out of scope on return.
    out.write(QByteArray(int(size), 'x'));
    return QUrl::fromLocalFile(out.fileName());
}

QUrl TestFileSharePrepareModel::picture(const QString &name, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString path = m_dir.filePath(name);
    // The format follows from the suffix of the name, so callers have to pass one that Qt can
    // write, such as .png.
    return image.save(path) ? QUrl::fromLocalFile(path) : QUrl();
}

// One file over the limit stages none of the batch; no limit, no check.
void TestFileSharePrepareModel::uploadLimit_data()
{
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<qint64>("secondSize");
    QTest::addColumn<bool>("staged");
    QTest::newRow("no limit") << QVariant() << qint64(5000) << true;
    // Zero means no limit, just like a null value, and does not forbid every upload.
    QTest::newRow("limit 0") << QVariant(0) << qint64(5000) << true;
    QTest::newRow("at the limit") << QVariant(1000) << qint64(1000) << true;
    // The limit itself is still allowed: 1000 bytes pass and 1001 do not.
    QTest::newRow("one byte over") << QVariant(1000) << qint64(1001) << false;
}

void TestFileSharePrepareModel::uploadLimit()
{
    QFETCH(QVariant, limit);
    QFETCH(qint64, secondSize);
    QFETCH(bool, staged);
    m_environment.setMaxUploadSize(limit);
    // The large file stands in the middle, so a model that staged files while still checking would
    // be caught with a.txt already in its list.
    const QList<QUrl> batch{file("a.txt", 10), file("b.txt", secondSize), file("c.txt", 10)};
    QCOMPARE(m_model->addFiles(batch, false), staged);
    QCOMPARE(m_model->count(), staged ? 3 : 0);
}

void TestFileSharePrepareModel::previewSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("preview");
    // Previews fit a box of 500 by 100: 4000 shrinks to 500, a factor of 0.125, and 200 * 0.125 =
    // 25.
    QTest::newRow("wide") << 4000 << 200 << QSize(500, 25);
    // The height decides: 3000 shrinks to 100, a factor of 1/30, and 300 / 30 = 10.
    QTest::newRow("tall") << 300 << 3000 << QSize(10, 100);
    // Small pictures are enlarged: the width would allow a factor of 10 and the height 5, so the
    // smaller one gives 250 by 100.
    QTest::newRow("small") << 50 << 20 << QSize(250, 100);
}

void TestFileSharePrepareModel::previewSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, preview);
    QVERIFY(m_model->addFiles({picture("p.png", width, height)}, false));
    // The role holds an ID to look up in the provider, not the picture.
    const QString id = m_model->get(0, QStringLiteral("image")).toString();
    QVERIFY(id != ZemvoImageProvider::kDefaultId);
    QVERIFY(m_provider->hasImage(id));
    QCOMPARE(m_provider->findImage(id).size(), preview);
}

// A right-to-left override never reaches the sent name; every accept is
// sent, also a second one of the same file; bad indexes and roles change
// nothing.
void TestFileSharePrepareModel::renameAndAccept()
{
    QVERIFY(m_model->addFiles({file("report.pdf", 10), file("notes.bin", 10)}, false));
    // The file holds ten filler bytes, so the PDF icon can only come from the name.
    QCOMPARE(m_model->get(0, QStringLiteral("image")).toString(), QStringLiteral("application_pdf"));
    QCOMPARE(m_model->get(1, QStringLiteral("image")).toString(), ZemvoImageProvider::kDefaultId);
    QCOMPARE(m_model->get(0, QStringLiteral("fileName")).toString(), QStringLiteral("report.pdf"));
    // An unknown role and a row past the end both answer with an invalid QVariant.
    QVERIFY(!m_model->get(0, QStringLiteral("nothing")).isValid());
    QVERIFY(!m_model->get(5, QStringLiteral("fileName")).isValid());

    QSignalSpy accepted(m_model.get(), &FileSharePrepareModel::uploadAccepted);
    // After U+202E text is drawn from right to left, so this name would look like "invoiceexe.pdf"
    // while it ends in .exe.
    m_model->updateData(0, QStringLiteral("newFileNameFile"), QStringLiteral("invoice") + QChar(0x202E) + QStringLiteral("fdp.exe"));
    m_model->updateData(0, QStringLiteral("convo"), QStringLiteral("S-room"));
    m_model->updateData(0, QStringLiteral("accepted"), true);
    m_model->updateData(0, QStringLiteral("accepted"), true);
    // Neither the missing row 7 nor the unknown role below may emit, so the count stays at the two
    // accepts of row 0.
    m_model->updateData(7, QStringLiteral("accepted"), true);
    m_model->updateData(1, QStringLiteral("colour"), QStringLiteral("red"));
    QCOMPARE(accepted.count(), 2);
    // The signal carries the item itself, with the name and conversation set before the accept.
    const auto item = accepted.first().first().value<FileSharePrepareItem>();
    QCOMPARE(item.newFileName, QStringLiteral("invoicefdp.exe"));
    QCOMPARE(item.convo, QStringLiteral("S-room"));
    // Renaming changes only the name to send; the URL still leads to the file on disk.
    QCOMPARE(item.url.fileName(), QStringLiteral("report.pdf"));
    QCOMPARE(m_model->count(), 2); // accepted files stay staged

    m_model->clearItems();
    QCOMPARE(m_model->count(), 0);
}

void TestFileSharePrepareModel::pastedImageIsNamedClipboard()
{
    // The second argument marks the batch as pasted: the name to send becomes "clipboard" with the
    // old suffix, while fileName keeps the name on disk.
    QVERIFY(m_model->addFiles({picture("paste-1234.png", 40, 40)}, true));
    QCOMPARE(m_model->get(0, QStringLiteral("newFileNameFile")).toString(), QStringLiteral("clipboard.png"));
    QCOMPARE(m_model->get(0, QStringLiteral("fileName")).toString(), QStringLiteral("paste-1234.png"));
}

QTEST_MAIN(TestFileSharePrepareModel)
#include "tst_FileSharePrepareModel.moc"
