// Whole-row writes through the generic helpers against the real database: a save only ever
// updates the row it names, and a locked read-modify-save loses nobody's change.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "db/query.hpp"
#include "support/test_env.hpp"

namespace pos {
namespace {

struct Note {
    Uuid id;
    std::string title;
    int64_t count = 0;
    TimePoint created_at{};
    TimePoint updated_at{};
};

}  // namespace

template <>
struct db::Table<Note> {
    static constexpr std::string_view kName = "notes";
    static constexpr std::array<std::string_view, 5> kColumns = {"id", "title", "count", "created_at",
                                                                 "updated_at"};
    static constexpr bool kHasUpdatedAt = true;
    static Params ToParams(const Note& n) {
        return {P(n.id), P(n.title), P(n.count), P(n.created_at), P(n.updated_at)};
    }
    static Result<Note> FromRow(const Row& r, int first) {
        return Note{r.GetUuid(first), r.String(first + 1), r.Int(first + 2), r.Time(first + 3),
                    r.Time(first + 4)};
    }
    static void BeforeCreate(Note& n, TimePoint now) { db::Stamp(n.id, n.created_at, n.updated_at, now); }
    static void BeforeSave(Note& n, TimePoint now) { n.updated_at = now; }
};

namespace {

class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pool().ExecWrite(
            "CREATE TABLE notes (id uuid PRIMARY KEY, title text NOT NULL, count bigint NOT NULL, "
            "created_at timestamptz NOT NULL, updated_at timestamptz NOT NULL)"));
    }
    db::Pool& pool() { return db_.Pool(); }
    Note Stored(const std::string& title) {
        Note n{{}, title, 0, {}, {}};
        EXPECT_TRUE(db::Insert(pool(), n));
        return n;
    }
    int64_t Rows() { return (*pool().ExecRead("SELECT count(*) FROM notes"))[0].Int(0); }
    testing::FreshDatabase db_;
};

TEST_F(SaveTest, SavingARowDeletedMeanwhileIsNotFoundAndBringsNothingBack) {
    Note n = Stored("first");
    n.title = "edited";
    ASSERT_TRUE(db::Save(pool(), n));
    EXPECT_EQ(db::First<Note>(pool(), db::Where().Eq("id", db::P(n.id)))->title, "edited");

    ASSERT_TRUE(db::Delete<Note>(pool(), db::Where().Eq("id", db::P(n.id))));
    n.title = "edited again";
    auto saved = db::Save(pool(), n);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(errors::IsRecordNotFound(saved.error())) << saved.error().Message();
    EXPECT_EQ(Rows(), 0);
}

// Two writers each change their own column of one row. Each locks the row before reading it,
// so the second reads what the first saved; a plain read would let the second put back the
// first one's column as it was.
TEST_F(SaveTest, LockedReadModifySavesOfDifferentColumnsBothSurvive) {
    const Note n = Stored("original");
    const auto where = db::Where().Eq("id", db::P(n.id));
    std::atomic<bool> first_holds_lock{false};
    Status renamed, counted;
    std::thread renamer([&] {
        renamed = pool().Transaction([&]() -> Status {
            auto row = db::FirstForUpdate<Note>(pool(), where);
            if (!row) return std::unexpected(row.error());
            first_holds_lock = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the other one reads meanwhile
            row->title = "renamed";
            return db::Save(pool(), *row);
        });
    });
    while (!first_holds_lock) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    counted = pool().Transaction([&]() -> Status {
        auto row = db::FirstForUpdate<Note>(pool(), where);
        if (!row) return std::unexpected(row.error());
        row->count += 1;
        return db::Save(pool(), *row);
    });
    renamer.join();
    ASSERT_TRUE(renamed) << renamed.error().Message();
    ASSERT_TRUE(counted) << counted.error().Message();
    auto stored = db::First<Note>(pool(), where);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, "renamed");
    EXPECT_EQ(stored->count, 1);
}

}  // namespace
}  // namespace pos
