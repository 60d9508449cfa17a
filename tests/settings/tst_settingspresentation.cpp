// What the settings window and the walkthrough decide without a screen: the
// browser catalogue, the General tab's toggle table, the credential
// trimming and placeholders, the reminder texts and the version text.
#include "core/app/Text.h"
#include "core/companion/BrowserCatalogue.h"
#include "core/settings/SettingsPresentation.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace Tavlo;
using namespace Tavlo::SettingsPresentation;

// Test class that needs no GUI: QTEST_APPLESS_MAIN runs each private slot as a test, and a slot
// with a _data twin runs once per row added there, with columns read by name.
class SettingsPresentationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Checks the catalogue's fixed order of seven entries by id and display name, that no id
    // repeats, which store listing each entry points at, and which desktop file names each entry
    // is matched by.
    void catalogueInOrder()
    {
        // Three distinct addresses, one per field, so each storeURL comparison below can tell
        // which field an entry took its address from.
        const StoreListings listings{QStringLiteral("https://chrome.example.test/listing"),
                                     QStringLiteral("https://edge.example.test/listing"),
                                     QStringLiteral("https://firefox.example.test/listing")};
        const QList<Browser> browsers = BrowserInstall::catalogue(listings);
        QStringList ids, names;
        for (const Browser &browser : browsers) {
            ids << browser.id;
            names << browser.name;
        }
        QCOMPARE(ids, (QStringList{"chrome", "edge", "firefox", "arc", "brave", "chromium", "safari"}));
        QCOMPARE(names, (QStringList{"Google Chrome", "Microsoft Edge", "Firefox", "Arc", "Brave", "Chromium",
                                     "Safari"}));
        // A set built from the ids drops repeats, so matching sizes proves each id is unique: 7
        // ids giving a set of 7.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());

        // Three listings in all: the Chromium family shares Chrome's.
        const QUrl chrome(listings.chrome);
        // Indices follow the order just checked: 0 chrome, 1 edge, 2 firefox, 3 arc, 4 brave, 5
        // chromium, 6 safari.
        QCOMPARE(browsers.at(0).storeURL, chrome);
        QCOMPARE(browsers.at(1).storeURL, QUrl(listings.edge));
        QCOMPARE(browsers.at(2).storeURL, QUrl(listings.firefox));
        QCOMPARE(browsers.at(3).storeURL, chrome);
        QCOMPARE(browsers.at(4).storeURL, chrome);
        QCOMPARE(browsers.at(5).storeURL, chrome);
        // The last entry has no address at all, not an empty QUrl; comparing with std::nullopt
        // checks the optional itself.
        QCOMPARE(browsers.at(6).storeURL, std::nullopt);

        // Only Safari explains itself; Arc and Safari have no Linux build.
        for (const Browser &browser : browsers)
            QCOMPARE(browser.guidance.has_value(), browser.id == QLatin1String("safari"));
        // An empty desktopIds list leaves nothing to match these two entries against among
        // installed applications.
        QVERIFY(browsers.at(3).desktopIds.isEmpty());
        QVERIFY(browsers.at(6).desktopIds.isEmpty());
        // Firefox's list is compared whole, so both its order and its three names are fixed; brave
        // and chromium only have to contain one expected name.
        QCOMPARE(browsers.at(2).desktopIds,
                 (QStringList{"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"}));
        QVERIFY(browsers.at(4).desktopIds.contains(QStringLiteral("com.brave.Browser.desktop")));
        QVERIFY(browsers.at(5).desktopIds.contains(QStringLiteral("org.chromium.Chromium.desktop")));
    }

    // In these rows only absolute https addresses with a host and no space are kept; an
    // unfilled-looking id in the path does not stop the address from being kept.
    void listingsFromConfiguration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://chromewebstore.google.com/detail/tavlo/abcdef" << true;
        QTest::newRow("placeholder id")
            << "https://microsoftedge.microsoft.com/addons/detail/EDGE_ID" << true;
        QTest::newRow("none configured") << "" << false;
        QTest::newRow("relative") << "detail/tavlo" << false;
        QTest::newRow("no host") << "https:///detail" << false;
        QTest::newRow("not a web address") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("spaces") << "https://store example/x" << false;
    }

    void listingsFromConfiguration()
    {
        QFETCH(QString, text);
        QFETCH(bool, kept);
        // Only the first listing field is filled; the other two are null QStrings, which the
        // catalogue must read as not configured.
        const QList<Browser> browsers = BrowserInstall::catalogue({text, QString(), QString()});
        // constFirst is the chrome entry, given the order fixed in catalogueInOrder.
        QCOMPARE(browsers.constFirst().storeURL.has_value(), kept);
        if (kept)
            QCOMPARE(browsers.constFirst().storeURL->toString(), text);
        // Edge and Firefox were given nothing.
        QCOMPARE(browsers.at(1).storeURL, std::nullopt);
        QCOMPARE(browsers.at(2).storeURL, std::nullopt);
    }

    // Checks which install action each browser gets when an install page is passed as catalogue's
    // second argument: its listing if it has one, otherwise the page, otherwise nothing.
    void installPageWhereNoListing()
    {
        // A file URL built from an absolute path; the catalogue offers it to browsers that have no
        // listing.
        const QUrl page = QUrl::fromLocalFile(QStringLiteral("/usr/share/tavlo/companion/install.html"));
        // Chrome's listing alone: the Chromium family installs from it, Edge
        // and Firefox from the shipped page; Safari has neither.
        const QString chrome = QStringLiteral("https://chrome.example.test/listing");
        // Only the chrome field is set; the final loop, built without the page, shows that the
        // page is what edge and firefox fell back on.
        const QList<Browser> browsers = BrowserInstall::catalogue({chrome, QString(), QString()}, page);
        QStringList offered;
        for (const Browser &browser : browsers) {
            // installTarget returns nullopt when a browser has neither listing nor page, which the
            // row renders as "nothing".
            const std::optional<QUrl> target = BrowserInstall::installTarget(browser);
            offered << browser.id + QStringLiteral(": ") +
                           (target ? BrowserInstall::installButtonText(browser) + u' ' + target->toString()
                                   : QStringLiteral("nothing"));
        }
        // Button text depends on the target: "Install" before a listing, "How to install" before
        // the page, so each row records both the text and where it leads.
        const QString byHand = QStringLiteral("How to install ") + page.toString();
        QCOMPARE(offered,
                 (QStringList{u"chrome: Install "_s + chrome, u"edge: "_s + byHand, u"firefox: "_s + byHand,
                              u"arc: Install "_s + chrome, u"brave: Install "_s + chrome,
                              u"chromium: Install "_s + chrome, u"safari: nothing"_s}));
        // The tooltip also follows the target: a browser sent to the page names the page and the
        // browser, one with a listing names the listing.
        QCOMPARE(BrowserInstall::installToolTip(browsers.at(1)),
                 QStringLiteral("Open the companion's install page in Microsoft Edge"));
        QCOMPARE(BrowserInstall::installToolTip(browsers.at(0)),
                 QStringLiteral("Open the Google Chrome extension listing"));

        // Without the page installed, a browser without a listing offers
        // nothing.
        for (const Browser &browser : BrowserInstall::catalogue({chrome, QString(), QString()}))
            QCOMPARE(BrowserInstall::installTarget(browser).has_value(), browser.storeURL.has_value());
    }

    // Brace-initialised listings are three null strings, yet the first entry's tooltip still names
    // the listing, so this tooltip does not depend on a listing being configured.
    void browserTexts()
    {
        const QList<Browser> browsers = BrowserInstall::catalogue({});
        QCOMPARE(BrowserInstall::installToolTip(browsers.constFirst()),
                 QStringLiteral("Open the Google Chrome extension listing"));
        // Both empty texts take no arguments, so they are fixed strings whatever the catalogue
        // found.
        QCOMPARE(BrowserInstall::settingsEmptyText(),
                 QStringLiteral("No supported browser detected (Chrome, Edge, Firefox, Brave, Chromium)."));
        QCOMPARE(BrowserInstall::walkthroughEmptyText(),
                 QStringLiteral("No supported browser detected on this computer."));
    }

    // Walks generalSections in order, collecting each section's title and every toggle's key.
    void generalToggles()
    {
        // Each toggle names one setting, and no setting has two toggles.
        QStringList titles;
        // Comparing the set's size with the toggle count detects a reused key: 8 toggles with one
        // key repeated give a set of 7 and fail.
        QSet<SettingsStore::Key> keys;
        int toggles = 0;
        for (const ToggleSection &section : generalSections()) {
            titles << section.title;
            for (const auto &toggle : section.toggles) {
                keys.insert(toggle.key);
                ++toggles;
            }
        }
        QCOMPARE(titles, (QStringList{"When joining a meeting", "During calls", "Links & banners",
                                      "Google sign-in", "Appearance"}));
        QCOMPARE(keys.size(), toggles);
        // Section 2 is "Links & banners" and toggle 1 its second entry, checked by label because
        // the text carries escaped quotes.
        QCOMPARE(generalSections().at(2).toggles.at(1).label,
                 QStringLiteral("Auto-dismiss Meet's \"desktop notifications\" banner"));
    }

    // Rows show that only spaces and tabs are removed from the ends; inner spaces, line breaks and
    // U+00A0 stay, unlike QString::trimmed, which strips all whitespace.
    void trimming_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("spaces") << "  id.apps  "
                                << "id.apps";
        QTest::newRow("tabs") << "\tid\t"
                              << "id";
        QTest::newRow("only blanks") << " \t "
                                     << "";
        QTest::newRow("inner space kept") << " a b "
                                          << "a b";
        // Line breaks are content, not padding.
        QTest::newRow("line break kept") << " id\n"
                                         << "id\n";
        // U+00A0 is not an ordinary space, so it survives even at the start.
        QTest::newRow("no-break space kept") << "\u00a0id"
                                             << "\u00a0id";
    }

    void trimming()
    {
        QFETCH(QString, typed);
        // QTEST compares with the current row's "stored" column without a separate QFETCH.
        QTEST(Text::trimmedSpacesAndTabs(typed), "stored");
    }

    void texts()
    {
        // Placeholders put an ellipsis (U+2026) where the user's own part goes: before the given
        // suffix for the id, after the given prefix for the secret.
        QCOMPARE(clientIdPlaceholder(QStringLiteral(".apps.googleusercontent.com")),
                 QStringLiteral("OAuth client ID (\u2026.apps.googleusercontent.com)"));
        QCOMPARE(clientSecretPlaceholder(QStringLiteral("GOCSPX-")),
                 QStringLiteral("OAuth client secret (GOCSPX-\u2026)"));
        // The minutes are inserted as given, with the same wording for 5 and for 60.
        QCOMPARE(reminderLeadLabel(5), QStringLiteral("Panel appears 5 min before start"));
        QCOMPARE(reminderLeadLabel(60), QStringLiteral("Panel appears 60 min before start"));
        QCOMPARE(signInStatusText(true), QStringLiteral("Signed in"));
        QCOMPARE(signInStatusText(false), QStringLiteral("Not signed in"));
    }

    // Rows map a stored lead in seconds to the index of the matching option; only 20, 60 and 120
    // match, and 30, 0 and -60 select nothing.
    void fullScreenOptions_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("index"); // -1: nothing selected
        QTest::newRow("20") << 20 << 0;
        QTest::newRow("60") << 60 << 1;
        QTest::newRow("120") << 120 << 2;
        QTest::newRow("30") << 30 << -1;
        QTest::newRow("0") << 0 << -1;
        QTest::newRow("-60") << -60 << -1;
    }

    void fullScreenOptions()
    {
        QFETCH(int, stored);
        QFETCH(int, index);
        // fullScreenOptionIndex gives nullopt, not -1, when nothing matches; the test maps the
        // row's -1 onto that.
        const std::optional<qsizetype> found = fullScreenOptionIndex(stored);
        QCOMPARE(found.has_value(), index >= 0);
        if (found) {
            QCOMPARE(*found, qsizetype(index));
            // Round trip: the option at the found index must carry the stored seconds, e.g. 60 →
            // index 1 → 60.
            QCOMPARE(fullScreenLeadOptions().at(index).seconds, stored);
        }
    }

    // Only a non-empty string is shown as is; a missing value, an empty string or a number all
    // give an em dash (U+2014).
    void version_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QVariant(QStringLiteral("1.4.2")) << "1.4.2";
        QTest::newRow("missing") << QVariant() << "\u2014";
        QTest::newRow("empty") << QVariant(QString()) << "\u2014";
        // An int is not turned into text, though QVariant itself could convert it.
        QTest::newRow("a number") << QVariant(14) << "\u2014";
    }

    void version()
    {
        QFETCH(QVariant, value);
        QTEST(versionText(value), "shown");
    }
};

// No QApplication is created, so these tests can run without a display.
QTEST_APPLESS_MAIN(SettingsPresentationTest)
#include "tst_settingspresentation.moc"
