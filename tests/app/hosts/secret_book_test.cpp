/*
 * Checks the book of secret sets, which keeps named values per project and environment and hides
 * those values in any text passed through its mask. Sets are stored as items of a signed-in app
 * instance, so the tests either write through the book or put raw JSON into the item sync and look
 * at what the book makes of it. Writes that need the vault fail until it is open. The same mask is
 * hooked into the log book and the output recorder, so a value saved in the book changes what
 * those two let through.
 */
#include "app/hosts/secret_book.h"
#include "domain/ports/secure_random.h"

#include "support/app_instance.h"
#include "support/qt_printers.h"

namespace vt::secret_book_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The app is not built in SetUp, because one test needs it before any sign-in; the others call
// startSignedIn first, and book() needs one of the two done.
class SecretBookTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(service.start()); }
    void TearDown() override { app.reset(); }

    void startSignedIn()
    {
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
    }
    SecretBook &book() { return *app->secrets; }
    std::size_t storedSets() const { return app->items->ofKind(ItemKind::secretSet).size(); }
    // Goes around the book, so a test can store sets with missing fields or two sets for one pair.
    void store(const char *id, const char *json)
    {
        test::await(app->items->save(ItemKind::secretSet, s(id), parseJson(QByteArray(json))));
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
};

TEST_F(SecretBookTest, WritesFailUntilTheVaultIsOpen)
{
    app = std::make_unique<test::AppInstance>(service, browser, clock);
    EXPECT_FALSE(book().ready());
    EXPECT_TRUE(book().sets().empty());
    try {
        test::await(book().ensure(s("shop"), s("prod")));
        // Reached only when ensure does not throw.
        FAIL() << "saved while signed out";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(), s("보관함이 열리지 않았다"));
    }
    // Nothing to do: no set, so nothing is saved and nothing fails.
    test::await(book().setValue(s("nope"), s("db.password"), s("x")));
    EXPECT_EQ(book().mask(s("anything at all")), s("anything at all"));
}

TEST_F(SecretBookTest, KeepsOneSetPerPairAndChangesItsValuesInPlace)
{
    startSignedIn();
    ASSERT_TRUE(book().ready());
    int notices = 0;
    QObject::connect(&book(), &SecretBook::changed, [&] { ++notices; });

    const SecretSet made = test::await(book().ensure(s("shop"), s("prod")));
    EXPECT_EQ(made.name, s("shop/prod"));
    // The pair of project and environment finds the set; the different name given here does not
    // make a second one.
    const SecretSet again = test::await(book().ensure(s("shop"), s("prod"), s("other")));
    EXPECT_EQ(again.id, made.id);
    EXPECT_EQ(storedSets(), 1u);
    EXPECT_GT(notices, 0);
    // A new set takes the name given, where the one above was named "shop/prod" from its pair.
    EXPECT_EQ(test::await(book().ensure(s("shop"), s("dev"), s("Shop dev"))).name, s("Shop dev"));
    EXPECT_EQ(storedSets(), 2u);

    const QString id = made.id;
    test::await(book().setValue(id, s("db.password"), s("first")));
    // An empty value keeps its key in the set, but the key does not count as filled.
    test::await(book().setValue(id, s("db.user"), s("")));
    test::await(book().setValue(id, s("db.password"), s("second")));
    // This key is not accepted: nothing is thrown and, as the next comparison shows, nothing is
    // stored.
    test::await(book().setValue(id, s("DB.bad"), s("ignored")));
    std::optional<SecretSet> set = book().byId(id);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->values, (SecretValues{{s("db.password"), s("second")}, {s("db.user"), QString()}}));
    EXPECT_TRUE(set->filled(s("db.password")));
    EXPECT_FALSE(set->filled(s("db.user")));

    // Lengths are held between 16 and 128: the 8 asked for here gives 16 characters and the 500
    // below gives 128.
    test::await(book().generate(id, s("app.short"), 8));
    test::await(book().generate(id, s("app.long"), 500));
    test::await(book().removeKey(id, s("db.user")));
    // The ideographic space U+3000 is trimmed like the ordinary ones.
    test::await(book().rename(id, s("  Shop live \u3000")));
    // Nothing is left of this name after trimming, so the earlier one stays.
    test::await(book().rename(id, s(" \t")));
    set = book().byId(id);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->name, s("Shop live"));
    ASSERT_EQ(set->values.size(), 3u);
    // Values keep the order they were added in: sorted by key, app.long would stand here.
    EXPECT_EQ(set->values[1].key, s("app.short"));
    EXPECT_EQ(set->values[1].value.size(), 16);
    EXPECT_EQ(set->values[2].value.size(), 128);
    // The stored item holds what the book shows.
    EXPECT_EQ(SecretSet::fromJson(id, *app->items->item(id)->data), set);

    test::await(book().deleteSet(id));
    EXPECT_FALSE(book().byId(id));
    EXPECT_TRUE(app->items->item(id)->deleted);
    EXPECT_EQ(book().sets().size(), 1u);
}

TEST_F(SecretBookTest, ListsStoredSetsByNameAndMasksTheirValues)
{
    startSignedIn();
    // Together with s2 this makes two sets for one pair, shop and prod.
    store("s1", R"({"name":"b-set","kestrow":{"project":"shop","env":"prod"},"values":{"db.a":"a.b*c+d9"}})");
    store("s2",
          R"({"name":"A-set","kestrow":{"project":"shop","env":"prod"},"values":{"db.b":"Hunter22x","db.c":"short"}})");
    // Without an environment the set is neither listed nor used for masking, so its value passes
    // through below.
    store("s3", R"({"kestrow":{"project":"shop"},"values":{"db.a":"unlinked-secret"}})");
    store("s4", R"({"kestrow":{"project":"shop","env":"dev"}})");
    std::vector<QString> names;
    for (const SecretSet &set : book().sets())
        names.push_back(set.name);
    // Sorted without regard to letter case; s4 has no name and is shown by its pair.
    EXPECT_EQ(names, (std::vector<QString>{s("A-set"), s("b-set"), s("shop/dev")}));
    // Of the two sets for this pair, the first in the list's order is taken.
    EXPECT_EQ(book().of(s("shop"), s("prod"))->id, s("s2"));
    EXPECT_FALSE(book().of(s("shop"), s("stage")));
    // The five characters of "short" are too few to be masked; the eight of "a.b*c+d9" are enough.
    EXPECT_EQ(book().maskValues(), (QStringList{s("Hunter22x"), s("a.b*c+d9")}));

    // The values are looked for literally and by letter case, so the near misses "a.bbc+d9" and
    // "hunter22x" must come through unchanged.
    const QString line = s("a.b*c+d9 a.bbc+d9 hunter22x Hunter22x unlinked-secret short");
    const QString masked = s("•••• a.bbc+d9 hunter22x •••• unlinked-secret short");
    EXPECT_EQ(book().mask(line), masked);
    // Start-up's wiring: the book's mask is the hook of the log book and the recorder.
    ASSERT_TRUE(app->logs->mask && app->recorder->mask);
    EXPECT_EQ(app->logs->mask(line), masked);
    EXPECT_EQ(app->recorder->mask(line), masked);

    // A value set through the book is masked from then on.
    test::await(book().setValue(s("s4"), s("db.token"), s("fresh-secret-1")));
    // The hook was set at start-up and not renewed, so it has to look at the book's present
    // values.
    EXPECT_EQ(app->logs->mask(s("token fresh-secret-1.")), s("token ••••."));
    EXPECT_EQ(app->recorder->mask(s("fresh-secret-1")), s("••••"));

    // Work still running on the pool when a book goes (a chunk compressed at quit) keeps masking.
    auto other = std::make_unique<SecretBook>(*app->items, fillSecureRandom);
    // The function must own or share what it needs, since the book that made it is destroyed
    // before it is called.
    const auto masking = other->masking();
    other.reset();
    EXPECT_EQ(masking(line), masked);
}

} // namespace
} // namespace vt::secret_book_test
