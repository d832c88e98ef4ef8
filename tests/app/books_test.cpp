/*
 * Checks that callers can ask for the books while BooksOpening is still opening them. Wait holds a
 * caller until the opening has ended and then gives it the books or the error; Finish hands the
 * result to the owner. One test holds the opening back with a promise inside a startup hook, the
 * other makes it fail with several threads waiting.
 */
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/books.h"
#include "support/temp_dir.h"

namespace ledgora::app {
namespace {

using testing::TempDir;

TEST(BooksOpeningThreadTest, CallsWaitForTheBooksAndThenAnswerFromThem) {
  TempDir tmp;
  std::promise<void> release;
  StartupHooks hooks;
  // A shared_future can be copied, so the hook can be too; capturing a plain future would make the
  // lambda move-only.
  hooks.applyPendingRestore = [held = release.get_future().share()](const std::filesystem::path&) {
    held.wait();  // the books stay closed until the test lets go
    return Ok();
  };
  std::atomic<int> failures = 0;
  BooksOpening opening(tmp.path(), false, hooks, {}, [&] { ++failures; });

  std::atomic<bool> answered = false;
  std::string answer;
  std::thread caller([&] {
    auto books = opening.Wait();
    ASSERT_TRUE(books) << books.error().message;
    auto reply =
        (*books)->table.CallText("settings.Service.OnboardingRequired", json::Json::array());
    ASSERT_TRUE(reply) << reply.error().message;
    answer = *reply;
    answered = true;
  });
  // The pause gives the caller time to go wrong. A slow machine cannot fail the test here, because
  // the hook still holds the opening.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(opening.Ready());
  EXPECT_FALSE(answered) << "a call ran before the books were open";

  // This must come before the join, or the caller would wait for books that never open.
  release.set_value();
  caller.join();
  EXPECT_TRUE(opening.Ready());
  EXPECT_EQ(answer, "true") << "a fresh folder asks for setup";
  EXPECT_EQ(failures, 0);
  auto books = opening.Finish();
  ASSERT_TRUE(books);
  EXPECT_TRUE(books->scheduler.has_value()) << "the hourly pass runs once the books are open";
}

TEST(BooksOpeningThreadTest,
     ADatabaseThatCannotOpenAnswersEveryWaiterWithTheReasonAndCallsForTheEnd) {
  TempDir tmp;
  std::atomic<int> failures = 0;
  BooksOpening opening(tmp / "a?b", false, {}, {}, [&] { ++failures; });
  // Sized up front so that the references held by the threads stay valid; each thread writes only
  // its own element and needs no lock.
  std::vector<std::string> errors(3);
  std::vector<std::thread> waiters;
  for (auto& error : errors) {
    waiters.emplace_back([&] {
      auto books = opening.Wait();
      error = books ? "opened" : books.error().message;
    });
  }
  for (auto& w : waiters) w.join();
  for (const auto& error : errors) EXPECT_TRUE(error.starts_with("open database: ")) << error;
  EXPECT_EQ(opening.Finish(), nullptr);
  // Three waiters got the error, yet the failure callback ran once.
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace ledgora::app
