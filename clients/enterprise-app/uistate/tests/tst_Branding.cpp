// Branding over the shipped theme resources: the values after start-up, the
// reload rules (what a load replaces, what it keeps, the order of its change
// signals) and the failure rules for missing files, broken JSON and themes
// that lack keys or carry values of the wrong kind.
#include "Branding.h"

#include <QFile>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Needs ZEMVO_SOURCE_DIR in the environment; without it the path starts at "/clients" and the
// fixtures aren't found.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("ZEMVO_SOURCE_DIR") + "/clients/enterprise-app/uistate/tests/fixtures/" + name;
}

// Reads a property by name through the meta-object system, as QML does. An unknown name also gives
// an empty string, so a misspelt property looks like an empty one.
QString value(const Branding &branding, const char *property)
{
    return branding.property(property).toString();
}

// Records the names of the properties whose change signals fire, in order.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Connects every change signal that Branding itself declares to the one slot record(). The
    // loop starts at propertyOffset, which leaves out what QObject declares, such as objectName.
    explicit SignalRecorder(Branding &branding)
    {
        const QMetaObject *meta = branding.metaObject();
        // Looked up by its normalised signature, so renaming the slot or giving it a parameter
        // means changing this string.
        const int slot = metaObject()->indexOfSlot("record()");
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            // The signal's index is the key, so a property needs a signal of its own: if two
            // shared one, the later name would replace the earlier.
            m_names.insert(property.notifySignalIndex(), QString::fromLatin1(property.name()));
            QMetaObject::connect(&branding, property.notifySignalIndex(), this, slot);
        }
    }
    QStringList fired;

public slots:
    // senderSignalIndex is valid only while a slot runs for a directly delivered signal, which
    // holds here because both objects live in one thread.
    void record() { fired.append(m_names.value(senderSignalIndex())); }

private:
    QHash<int, QString> m_names;
};

} // namespace

// The tests that need a Branding make their own, so a theme loaded by one test doesn't show in
// another.
class TestBranding : public QObject
{
    Q_OBJECT

private slots:
    void shippedThemeAtStart_data();
    void shippedThemeAtStart();
    void propertyCounts();
    void schemaMatchesTheShippedThemes_data();
    void schemaMatchesTheShippedThemes();
    void testThemeThenDefaultTheme();
    void loadEmitsPaletteFirstThenEveryField();
    void missingFileChangesNothing();
    void themeWithMissingKeysAndOddValues();
    void brokenJsonEmptiesThemeValuesOnly();
    void productTexts();
};

void TestBranding::shippedThemeAtStart_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");
    QTest::newRow("accent") << "palette_gbl_s1" << "#f39200";
    QTest::newRow("calling background") << "palette_cal_p1" << "#242424";
    QTest::newRow("calling u3") << "palette_cal_u3" << "#ffffff";
    QTest::newRow("conversation column p9") << "palette_snv_p9" << "#ffffff";
    QTest::newRow("conversation column s2") << "palette_snv_s2" << "#000000";
    QTest::newRow("header repeats gbl") << "palette_hdr_u4" << "#ffebcc";
    QTest::newRow("logo") << "images_logo" << "qrc:///products/ZemvoEnterprise/logo-zemvo-ent.png";
    QTest::newRow("icon name") << "images_ic_mobile" << "ic-mobile";
    QTest::newRow("icon is its key") << "images_ic_chat" << "ic_chat";
    QTest::newRow("tray") << "images_systray_win" << ":/images/icon_enterprise_systray.png";
    QTest::newRow("short name") << "copy_appShortName" << "Zemvo";
    QTest::newRow("never translated") << "copy_poweredBy" << "";
    QTest::newRow("link colour") << "palette_url" << "#007aff";
    QTest::newRow("no sign-up page") << "links_signupURL" << "";
    QTest::newRow("coach marks") << "coachMarkFileName" << ":/products/ZemvoPro/coachmarks.json";
}

void TestBranding::shippedThemeAtStart()
{
    QFETCH(QString, property);
    QFETCH(QString, expected);
    // Nothing is loaded here, so the row checks what the constructor alone sets up.
    Branding branding;
    QCOMPARE(value(branding, qPrintable(property)), expected);
}

// The theme document is whole; the shipped images exist where it points.
void TestBranding::propertyCounts()
{
    Branding branding;
    const QVariantMap palette = branding.palette();
    // QVariantMap sorts its keys, so the expected list is alphabetical and says nothing about the
    // order in the file.
    QCOMPARE(palette.keys(), (QStringList{"build", "cal", "cht", "extras", "ftr", "gbl", "hdr", "images", "links",
                                          "nav", "rgs", "snv"}));
    // Counts Branding's own properties without the inherited ones; whoever adds or removes a
    // property has to change this number.
    QCOMPARE(branding.metaObject()->propertyCount() - branding.metaObject()->propertyOffset(), 226);
    QCOMPARE(palette.value("build").toMap().value("whiteLabelBuild").toBool(), false);
    for (const char *image : {"images_logo", "images_legacyLogo", "images_background", "images_legacyLogoSmall",
                              "images_systray_win"}) {
        QString path = value(branding, image);
        path.replace(QRegularExpression("^qrc:/*"), ":/");
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
}

void TestBranding::schemaMatchesTheShippedThemes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("ZemvoEnterprise") << ":/products/ZemvoEnterprise/defaulttheme.json";
    QTest::newRow("ZemvoPro") << ":/products/ZemvoPro/defaulttheme.json";
}

// Every key a full theme carries has its property, and every property its
// key: a key the table lacks would never reach QML.
void TestBranding::schemaMatchesTheShippedThemes()
{
    QFETCH(QString, theme);
    Branding branding;
    branding.loadThemeFile(theme);
    QMap<QString, QStringList> fromSchema;
    for (const Branding::Field &field : Branding::fields())
        if (QLatin1String(field.section) != QLatin1String("copy"))
            fromSchema[QString::fromLatin1(field.section)].append(QString::fromLatin1(field.key));
    for (auto it = fromSchema.begin(); it != fromSchema.end(); ++it) {
        QStringList inTheme = branding.palette().value(it.key()).toMap().keys();
        QStringList expected = it.value();
        // Both lists are sorted because the field table has an order of its own, and only the set
        // of keys matters here.
        inTheme.sort();
        expected.sort();
        QCOMPARE(inTheme, expected);
    }
    // The loop visits the sections of the table, so a section dropped from the table would go
    // unseen there; this count catches it.
    QCOMPARE(fromSchema.size(), 10);
}

void TestBranding::testThemeThenDefaultTheme()
{
    Branding branding;
    const QString enterpriseAccent = branding.palette_gbl_s1();
    branding.loadDefaultLightTheme();
    // The light theme has no such colour, and the property must become empty rather than keep the
    // value from start-up.
    QCOMPARE(branding.palette_cal_p1(), QString());
    QCOMPARE(branding.palette_cal_u4(), QString());
    QCOMPARE(branding.links_devicesyncLearnMoreUrl(), QString());
    QVERIFY(branding.palette_gbl_s1() != enterpriseAccent);
    QCOMPARE(branding.images_logo(), QStringLiteral("qrc:///products/ZemvoPro/logo-zemvo-pro-black.png"));
    QCOMPARE(branding.images_ic_mobile(), QStringLiteral("ic-mobile-idconnect"));

    branding.loadDefaultDarkTheme();
    // Loading the dark theme brings back the accent and the calling colours, so nothing of the
    // light theme lingers.
    QCOMPARE(branding.palette_gbl_s1(), enterpriseAccent);
    QCOMPARE(branding.palette_cal_p1(), QStringLiteral("#242424"));
    QVERIFY(!branding.links_devicesyncLearnMoreUrl().isEmpty());
    // The logo differs from the one at start-up, "logo-zemvo-ent.png", and is the same after the
    // light and the dark load.
    QCOMPARE(branding.images_logo(), QStringLiteral("qrc:///products/ZemvoPro/logo-zemvo-pro-black.png"));
    // The link colour and the coach-mark file have the values they had at start-up, after two
    // loads.
    QCOMPARE(branding.palette_url(), QStringLiteral("#007aff"));
    QCOMPARE(branding.coachMarkFileName(), QStringLiteral(":/products/ZemvoPro/coachmarks.json"));
}

void TestBranding::loadEmitsPaletteFirstThenEveryField()
{
    Branding branding;
    SignalRecorder recorder(branding);
    branding.loadDefaultLightTheme();
    // One signal for the palette and one per field, whether or not the value differs, so QML
    // re-reads everything after a load.
    QCOMPARE(recorder.fired.size(), 1 + Branding::fieldCount);
    QCOMPARE(recorder.fired.first(), QStringLiteral("palette"));
    QCOMPARE(recorder.fired.at(1), QStringLiteral("palette_gbl_p1"));
    // The palette takes entry 0, so field i fires at entry i + 1: entry 121 is field 120, the last
    // colour before the images begin at entry 122. A field inserted in the table shifts the
    // numbers after it.
    QCOMPARE(recorder.fired.at(121), QStringLiteral("palette_snv_u4"));
    QCOMPARE(recorder.fired.at(122), QStringLiteral("images_drawerBackArrowImgSrc"));
    QCOMPARE(recorder.fired.at(190), QStringLiteral("copy_newDeviceTitle"));
    QCOMPARE(recorder.fired.last(), QStringLiteral("links_devicesyncLearnMoreUrl"));
    QVERIFY(!recorder.fired.contains("coachMarkFileName"));
}

void TestBranding::missingFileChangesNothing()
{
    Branding branding;
    SignalRecorder recorder(branding);
    branding.loadThemeFile(fixture("no-such-theme.json"));
    // A file that can't be found is given up before anything is replaced or announced; the checks
    // below find the start-up values still in place.
    QVERIFY(recorder.fired.isEmpty());
    QCOMPARE(branding.palette_gbl_s1(), QStringLiteral("#f39200"));
    QCOMPARE(branding.palette().size(), 12);
}

// Missing sections and keys read as empty; numbers and booleans as their
// text; objects and arrays as empty; a "copy" object reaches only palette.
void TestBranding::themeWithMissingKeysAndOddValues()
{
    Branding branding;
    branding.loadThemeFile(fixture("missing-keys-theme.json"));
    QCOMPARE(branding.palette_gbl_p1(), QStringLiteral("#112233"));
    QCOMPARE(branding.palette_gbl_p2(), QString());
    QCOMPARE(branding.palette_gbl_s1(), QStringLiteral("5"));
    QCOMPARE(branding.palette_gbl_s2(), QString());
    QCOMPARE(branding.palette_gbl_s3(), QString());
    QCOMPARE(branding.palette_gbl_u1(), QStringLiteral("true"));
    QCOMPARE(branding.palette_cal_p1(), QString());
    QCOMPARE(branding.palette_snv_p9(), QString());
    QCOMPARE(branding.images_logo(), QStringLiteral("qrc:///products/ZemvoPro/logo-zemvo-pro-black.png"));
    QCOMPARE(branding.images_ic_chat(), QString());
    QCOMPARE(branding.links_supportURL(), QString());
    // The theme's own "copy" text leaves this property alone, while the palette map below shows
    // the text as the file has it.
    QCOMPARE(branding.copy_productName(), QStringLiteral("Zemvo Enterprise"));
    QCOMPARE(branding.palette().value("copy").toMap().value("productName").toString(),
             QStringLiteral("A theme's own product name"));
    // A section that has no fields in the table is kept in the palette map, so QML can still read
    // it from there.
    QVERIFY(branding.palette().value("extra").toMap().value("kept").toBool());
}

void TestBranding::brokenJsonEmptiesThemeValuesOnly()
{
    Branding branding;
    SignalRecorder recorder(branding);
    branding.loadThemeFile(fixture("not-json-theme.json"));
    // Unlike a missing file, a file that exists but can't be parsed replaces the palette, here
    // with an empty map, and every signal fires.
    QVERIFY(branding.palette().isEmpty());
    QCOMPARE(recorder.fired.size(), 1 + Branding::fieldCount);
    const auto &fields = Branding::fields();
    for (int i = 0; i < Branding::fieldCount; ++i) {
        // Relies on the signal order that loadEmitsPaletteFirstThenEveryField checks: the entry
        // after the palette's is the name of field 0, so fields[i] pairs with entry i + 1.
        const QString name = recorder.fired.at(i + 1);
        if (QLatin1String(fields[i].section) == QLatin1String("copy"))
            continue;
        QVERIFY2(value(branding, qPrintable(name)).isEmpty(), qPrintable(name));
    }
    // Product texts and the link colour don't depend on the theme document, so they survive the
    // broken one.
    QCOMPARE(branding.copy_welcomeToString(), QStringLiteral("Welcome to Zemvo"));
    QCOMPARE(branding.palette_url(), QStringLiteral("#007aff"));
}

void TestBranding::productTexts()
{
    QCOMPARE(Branding::brandedProductName(), QStringLiteral("Zemvo Enterprise"));
    // Both arguments are plain strings, so the compiler wouldn't notice a swap: the address used
    // for SSO comes first, the matching account address second.
    QCOMPARE(Branding::wrongSsoEmailText("sso@other.example", "ana@example.org"),
             QStringLiteral("It looks like you are logging in with the wrong SSO email: sso@other.example. "
                            "Try logging back in with your matching Zemvo email: ana@example.org."));
}

QTEST_GUILESS_MAIN(TestBranding)
#include "tst_Branding.moc"
