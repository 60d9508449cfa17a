// Browser detection and the Install action on real desktop entries in XDG
// folders of the test's own, read by GIO as the desktop reads them.
#include "DesktopEntries.h"

#include "gui/companion/BrowserInstall.h"
#include "gui/companion/BrowserInstallSection.h"
#include "gui/companion/BrowserRow.h"
#include "gui/platform/DesktopApps.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace Tavlo;
using namespace Tavlo::Test;

namespace {

// Points at main()'s DesktopEntries for the whole qExec run; tests reach the entry folders and the
// recorded launches through it.
DesktopEntries *entries = nullptr;
// The recording program for "browser", set by main(); each test entry's Exec starts it, so a
// launch shows up in recorded("browser").
QString program;

const QUrl ChromeListing(QStringLiteral("https://store.example.test/chrome/tavlo?hl=en&x=%20y"));
const QUrl FirefoxListing(QStringLiteral("https://store.example.test/firefox/tavlo"));

// The three listings are Chrome's, Edge's (empty) and Firefox's; the data rows expect Brave to get
// Chrome's listing and Edge to have none.
QList<Browser> testCatalogue()
{
    return BrowserInstall::catalogue(
        {ChromeListing.toString(QUrl::FullyEncoded), QString(), FirefoxListing.toString(QUrl::FullyEncoded)});
}

// Keeps the order of the list, so QCOMPARE against a QStringList also checks catalogue order.
QStringList idsOf(const QList<Browser> &browsers)
{
    QStringList ids;
    for (const Browser &browser : browsers)
        ids << browser.id;
    return ids;
}

// Builds a fresh catalogue on each call; an id not in it yields a default-constructed Browser.
Browser byId(const QString &id)
{
    const QList<Browser> browsers = testCatalogue();
    for (const Browser &browser : browsers) {
        if (browser.id == id)
            return browser;
    }
    return {};
}

// QFile::remove returns false when the file is not there, so a wrong folder or id fails the
// QVERIFY around it.
bool remove(const QString &folder, const QString &desktopId)
{
    return QFile::remove(folder + u'/' + desktopId);
}

} // namespace

class BrowserInstallTest : public QObject
{
    Q_OBJECT

private:
    // The one shared instance, the same across all tests, so its view of GIO carries from one test
    // to the next.
    DesktopApps &apps() { return DesktopApps::shared(); }

    // GIO learns of new and removed entries by watching the folders.
    bool waitForDetected(const QStringList &expected)
    {
        // Polls detected() until the ids match exactly, in order; false after 5 s, so QVERIFY
        // fails instead of hanging.
        return QTest::qWaitFor(
            [&] { return idsOf(BrowserInstall::detected(testCatalogue(), apps())) == expected; }, 5000);
    }

private Q_SLOTS:
    // QtTest runs init() before every test function and data row; removing the record keeps an
    // earlier launch from passing as this test's.
    void init() { QFile::remove(entries->records() + QStringLiteral("/browser")); }

    void detectsInstalledBrowsersInCatalogueOrder()
    {
        // Written by main() before GIO first looked:
        // - Chrome from the distribution;
        // - Brave only as a Flatpak export;
        // - Firefox only as firefox-esr, and hidden from menus (NoDisplay):
        //   still installed;
        // - Edge's entry deleted by the user (a Hidden entry in the user's
        //   folder shadows the distribution's);
        // - Chromium's entry left behind by a removed program.
        const QList<Browser> found = BrowserInstall::detected(testCatalogue(), apps());
        // Catalogue order, not the order main() wrote the entries: Brave was written before
        // Firefox yet comes last. Edge is shadowed and Chromium's program is gone.
        QCOMPARE(idsOf(found), (QStringList{"chrome", "firefox", "brave"}));
        // installedEntry gives the desktop id of the entry that counts, here the Flatpak export's
        // own name.
        QCOMPARE(BrowserInstall::installedEntry(byId(QStringLiteral("brave")), apps()),
                 QStringLiteral("com.brave.Browser.desktop"));
        QCOMPARE(BrowserInstall::installedEntry(byId(QStringLiteral("firefox")), apps()),
                 QStringLiteral("firefox-esr.desktop"));
        QCOMPARE(BrowserInstall::installedEntry(byId(QStringLiteral("edge")), apps()), std::nullopt);
        QCOMPARE(BrowserInstall::installedEntry(byId(QStringLiteral("chromium")), apps()), std::nullopt);
        // Nothing names Arc or Safari on Linux.
        QCOMPARE(BrowserInstall::installedEntry(byId(QStringLiteral("safari")), apps()), std::nullopt);
    }

    void asksAfreshEachTime()
    {
        // Overwrites the stale chromium.desktop with one that launches the recording program, so
        // the entry now counts.
        QVERIFY(DesktopEntries::writeEntry(entries->systemApplications(), QStringLiteral("chromium.desktop"),
                                           QStringLiteral("Chromium"), program + QStringLiteral(" %U")));
        // Chromium joins at the end, matching its place in the catalogue after Brave.
        QVERIFY(waitForDetected({"chrome", "firefox", "brave", "chromium"}));
        QVERIFY(remove(entries->systemApplications(), QStringLiteral("chromium.desktop")));
        // Removing the entry drops Chromium again, so detected() reads GIO anew on each call
        // instead of keeping an old answer.
        QVERIFY(waitForDetected({"chrome", "firefox", "brave"}));
    }

    void installOpensTheListingInThatBrowser_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QUrl>("listing");
        // Exec "%U" in a distribution entry.
        QTest::newRow("chrome") << "chrome" << ChromeListing;
        // Exec "%u" in an entry hidden from menus.
        QTest::newRow("firefox") << "firefox" << FirefoxListing;
        // A Flatpak export's Exec, with its "@@u %U @@" markers.
        QTest::newRow("brave (flatpak)") << "brave" << ChromeListing;
    }

    void installOpensTheListingInThatBrowser()
    {
        QFETCH(QString, id);
        QFETCH(QUrl, listing);
        // install() returns once the launch is asked for; the browser records its arguments later,
        // hence the 10 s wait.
        QVERIFY(BrowserInstall::install(byId(id), apps()));
        QTRY_VERIFY_WITH_TIMEOUT(!entries->recorded(QStringLiteral("browser")).isEmpty(), 10000);
        const QStringList arguments = entries->recorded(QStringLiteral("browser"));
        // Prints every argument on failure, so a mangled or split URL can be seen.
        QVERIFY2(arguments.contains(listing.toString(QUrl::FullyEncoded)), qPrintable(arguments.join(u' ')));
    }

    void installDoesNothingWithoutListingOrBrowser_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("no listing configured (Edge)") << "edge";
        QTest::newRow("not installed (Chromium)") << "chromium";
        QTest::newRow("no listing and no entry (Safari)") << "safari";
    }

    void installDoesNothingWithoutListingOrBrowser()
    {
        QFETCH(QString, id);
        // A refused install returns false; the 200 ms wait gives a stray launch time to be
        // recorded before checking there was none.
        QVERIFY(!BrowserInstall::install(byId(id), apps()));
        QTest::qWait(200);
        QVERIFY(entries->recorded(QStringLiteral("browser")).isEmpty());
    }

    void browserRemovedAfterItsRowWasDrawn()
    {
        QVERIFY(DesktopEntries::writeEntry(entries->systemApplications(),
                                           QStringLiteral("microsoft-edge.desktop"), QStringLiteral("Edge"),
                                           program + QStringLiteral(" %U")));
        // An Edge listing, for this once.
        Browser edge = byId(QStringLiteral("edge"));
        // The catalogue's Edge listing is empty; this copy gets one so that only the entry
        // decides.
        edge.storeURL = QUrl(QStringLiteral("https://store.example.test/edge/tavlo"));
        // The user's Hidden entry still shadows the new one.
        QTest::qWait(200);
        // Still refused: the user's Hidden entry shadows the distribution entry just written.
        QVERIFY(!BrowserInstall::install(edge, apps()));
        QVERIFY(remove(entries->userApplications(), QStringLiteral("microsoft-edge.desktop")));
        // With the shadow gone, Edge appears second, in catalogue order.
        QVERIFY(waitForDetected({"chrome", "edge", "firefox", "brave"}));

        BrowserInstallSection section(testCatalogue(), apps());
        section.show();
        // QTRY_ because the section's rows may arrive after show().
        QTRY_COMPARE(idsOf(section.browsers()), (QStringList{"chrome", "edge", "firefox", "brave"}));

        QVERIFY(remove(entries->systemApplications(), QStringLiteral("microsoft-edge.desktop")));
        QVERIFY(waitForDetected({"chrome", "firefox", "brave"}));
        // install() checks the entry at call time, so a row drawn earlier cannot launch a removed
        // browser.
        QVERIFY(!BrowserInstall::install(edge, apps()));
        QTest::qWait(200);
        QVERIFY(entries->recorded(QStringLiteral("browser")).isEmpty());
        // The row stays until the section looks again.
        QCOMPARE(section.browsers().size(), 4);
        // refresh() makes the section read again and drop Edge's row.
        section.refresh();
        QCOMPARE(idsOf(section.browsers()), (QStringList{"chrome", "firefox", "brave"}));
    }

    void settingsSectionRows()
    {
        BrowserInstallSection section(testCatalogue(), apps());
        section.show();
        // Chrome, Firefox and Brave: Edge is shadowed again after the previous test's removals,
        // and Chromium's entry was deleted earlier.
        QTRY_COMPARE(section.rows().size(), 3);
        const QList<BrowserRow *> rows = section.rows();
        QStringList names;
        for (BrowserRow *row : rows) {
            names << row->browser().name;
            QVERIFY(row->installButton());
            QCOMPARE(row->installButton()->text(), QStringLiteral("Install"));
            // Each button's tooltip comes from installToolTip for that row's browser.
            QCOMPARE(row->installButton()->toolTip(), BrowserInstall::installToolTip(row->browser()));
        }
        QCOMPARE(names, (QStringList{"Google Chrome", "Firefox", "Brave"}));

        // Install on a row opens the listing in that row's browser.
        QTest::mouseClick(rows.at(1)->installButton(), Qt::LeftButton);
        // rows.at(1) is Firefox, per the names checked above, so its own listing must be what was
        // launched.
        QTRY_VERIFY_WITH_TIMEOUT(!entries->recorded(QStringLiteral("browser")).isEmpty(), 10000);
        QVERIFY(entries->recorded(QStringLiteral("browser"))
                    .contains(FirefoxListing.toString(QUrl::FullyEncoded)));

        // The empty line shows only when no browser is found.
        QLabel *empty = nullptr;
        // The empty-state label is found by its text; it exists while rows are shown but stays
        // hidden.
        const QList<QLabel *> labels = section.findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->text() == BrowserInstall::settingsEmptyText())
                empty = label;
        }
        QVERIFY(empty);
        QVERIFY(!empty->isVisible());
        // Neither Safari nor Arc has an entry on Linux, so this section has no rows; refresh()
        // makes it read before checking.
        BrowserInstallSection nothing({byId(QStringLiteral("safari")), byId(QStringLiteral("arc"))}, apps());
        nothing.show();
        nothing.refresh();
        QVERIFY(nothing.rows().isEmpty());
        const QList<QLabel *> nothingLabels = nothing.findChildren<QLabel *>();
        bool shown = false;
        for (QLabel *label : nothingLabels)
            shown |= label->text() == BrowserInstall::settingsEmptyText() && label->isVisible();
        QVERIFY(shown);
    }

    void howToInstallOpensTheShippedPage()
    {
        // The companion where an install puts it, in a data folder of the
        // desktop's.
        const QString folder = QFileInfo(entries->systemApplications()).path() + u"/tavlo/companion"_s;
        // The companion folder sits under the parent of the system applications folder, where
        // installedInstallPage() looks.
        QVERIFY(QDir().mkpath(folder));
        QFile html(folder + u"/install.html"_s);
        QVERIFY(html.open(QIODevice::WriteOnly));
        QVERIFY(html.write("<!doctype html><title>Install the Tavlo companion</title>") > 0);
        html.close();
        // Returns the page as a file URL only because the file now exists there.
        const std::optional<QUrl> page = BrowserInstall::installedInstallPage();
        QCOMPARE(page, QUrl::fromLocalFile(html.fileName()));

        // Chrome's listing is configured, Firefox's is not.
        BrowserInstallSection section(
            BrowserInstall::catalogue({ChromeListing.toString(QUrl::FullyEncoded), QString(), QString()},
                                      page),
            apps());
        section.show();
        QTRY_COMPARE(section.rows().size(), 3);
        const QList<BrowserRow *> rows = section.rows();
        QCOMPARE(rows.at(0)->installButton()->text(), u"Install"_s);
        // Firefox has no listing here but the install page is given, so its button turns into "How
        // to install".
        QPushButton *firefox = rows.at(1)->installButton();
        QVERIFY(firefox);
        QCOMPARE(firefox->text(), u"How to install"_s);
        QCOMPARE(firefox->accessibleName(), u"How to install in Firefox"_s);
        QCOMPARE(firefox->toolTip(), u"Open the companion's install page in Firefox"_s);

        // The page opens in the browser of the row, not the default one (GIO
        // hands a local file over by its path).
        QTest::mouseClick(firefox, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!entries->recorded(QStringLiteral("browser")).isEmpty(), 10000);
        const QStringList arguments = entries->recorded(QStringLiteral("browser"));
        // Compared against the local path, since GIO passes a local file to the browser as a path.
        QVERIFY2(arguments.contains(page->toLocalFile()), qPrintable(arguments.join(u' ')));
        // Removes the page so it is not found by anything run after this test.
        QVERIFY(QFile::remove(html.fileName()));
    }

    void everyRowOffersAButtonOrSaysWhyNot_data()
    {
        QTest::addColumn<bool>("chromeListed");
        QTest::addColumn<bool>("installPage");
        QTest::newRow("no listing, no install page") << false << false;
        QTest::newRow("Chrome listed, no install page") << true << false;
        QTest::newRow("no listing, install page") << false << true;
    }

    void everyRowOffersAButtonOrSaysWhyNot()
    {
        QFETCH(bool, chromeListed);
        QFETCH(bool, installPage);
        // The page path is never opened here; only what each row offers is checked.
        const std::optional<QUrl> page =
            installPage ? std::optional(QUrl::fromLocalFile(u"/nonexistent/tavlo/companion/install.html"_s))
                        : std::nullopt;
        const QList<Browser> catalogue = BrowserInstall::catalogue(
            {chromeListed ? ChromeListing.toString(QUrl::FullyEncoded) : QString(), QString(), QString()},
            page);
        // Checks every browser in both row variants.
        for (const Browser &browser : catalogue) {
            for (BrowserRow::Variant variant :
                 {BrowserRow::Variant::Walkthrough, BrowserRow::Variant::Settings}) {
                BrowserRow row(browser, variant);
                QLabel *why = row.noInstallLabel();
                // A button, or guidance, or words on why there is neither.
                QVERIFY2(row.installButton() || browser.guidance || (why && !why->text().isEmpty()),
                         qPrintable(browser.name));
                // The "why not" label exists exactly when there is neither a button nor guidance.
                QCOMPARE(why != nullptr, !row.installButton() && !browser.guidance);
                if (why) {
                    // The accessible name equals the text, so assistive tools read the same words.
                    QCOMPARE(why->accessibleName(), why->text());
                    QVERIFY(why->wordWrap());
                }
            }
        }
        // Firefox without a listing or the shipped page says why.
        const Browser firefox = *std::find_if(catalogue.cbegin(), catalogue.cend(), [](const Browser &b) {
            return b.id == QLatin1String("firefox");
        });
        // In no data row does Firefox have a listing, so only the install page spares it the
        // reason text.
        QCOMPARE(BrowserInstall::noInstallText(firefox).has_value(), !installPage);
    }

    void safariRowHasGuidanceAndNoButton()
    {
        const Browser safari = byId(QStringLiteral("safari"));
        BrowserRow row(safari, BrowserRow::Variant::Walkthrough);
        QVERIFY(!row.installButton());
        bool guidance = false;
        const QList<QLabel *> labels = row.findChildren<QLabel *>();
        for (QLabel *label : labels)
            guidance |= label->text() == *safari.guidance && label->wordWrap();
        QVERIFY(guidance);
    }
};

int main(int argc, char **argv)
{
    DesktopEntries folders;
    entries = &folders;
    // Everything below is written before QApplication exists, so GIO first reads the finished
    // folders.
    program = folders.recordingProgram(QStringLiteral("browser"));
    const QString sys = folders.systemApplications();
    DesktopEntries::writeEntry(sys, QStringLiteral("google-chrome.desktop"), QStringLiteral("Google Chrome"),
                               program + QStringLiteral(" %U"));
    // A Flatpak export: X-Flatpak key and the "@@u %U @@" markers around the URL field code.
    DesktopEntries::writeEntry(folders.flatpakApplications(), QStringLiteral("com.brave.Browser.desktop"),
                               QStringLiteral("Brave"),
                               program + QStringLiteral(" --branch=stable --command=brave @@u %U @@"),
                               {QStringLiteral("X-Flatpak=com.brave.Browser")});
    // NoDisplay hides it from menus but the browser still counts as installed.
    DesktopEntries::writeEntry(sys, QStringLiteral("firefox-esr.desktop"), QStringLiteral("Firefox ESR"),
                               program + QStringLiteral(" %u"), {QStringLiteral("NoDisplay=true")});
    // Removed again below; it is written only so the user's Hidden entry has something it would
    // shadow.
    DesktopEntries::writeEntry(sys, QStringLiteral("microsoft-edge.desktop"), QStringLiteral("Edge"),
                               program + QStringLiteral(" %U"));
    DesktopEntries::writeEntry(folders.userApplications(), QStringLiteral("microsoft-edge.desktop"),
                               QStringLiteral("Edge"), program + QStringLiteral(" %U"),
                               {QStringLiteral("Hidden=true")});
    // Exec names a program under bin() that this test never writes.
    DesktopEntries::writeEntry(sys, QStringLiteral("chromium.desktop"), QStringLiteral("Chromium"),
                               folders.bin() + QStringLiteral("/removed-chromium %U"));
    // The distribution's Edge is replaced by nothing in a moment; start
    // from the shadowed state only.
    QFile::remove(sys + QStringLiteral("/microsoft-edge.desktop"));
    // Called once every entry is in place, before the application starts.
    folders.install();

    // A QApplication, not a QCoreApplication, because the tests show widgets.
    QApplication app(argc, argv);
    BrowserInstallTest test;
    // Runs the private slots in declaration order, with init() before each, so the Edge and
    // Chromium changes carry into later tests.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserinstall.moc"
