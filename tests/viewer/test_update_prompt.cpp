// Update questions asked from a worker thread and answered on the window's thread.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>

#include "ui/message_port.h"
#include "ui/subclass_record.h"
#include "viewer/update_prompt.h"

namespace quillmar {
namespace {

// Lets a worker thread ask an update question while the test thread, which owns the window, shows
// the box and presses its buttons. Ask holds the worker until there is an answer, so the test
// thread has to keep processing events, which WaitForBox does. The result arrives in `answer_`: -1
// while open, 1 for yes and 0 for no or cancelled. Hook comes before the first question, and the
// worker must be joined before another one starts.
class UpdatePromptTest : public ::testing::Test {
 protected:
  // Asks from a thread of its own, as the checker does; the answer lands in `answer`.
  void AskInBackground(UpdateQuestion question, UpdateQuestionTexts texts) {
    // Question and texts are captured by copy, because this function returns while the thread is
    // still using them.
    asker_ = std::thread([this, question, texts] { answer_ = prompt_.Ask(question, texts) ? 1 : 0; });
  }
  void TearDown() override {
    // Cancel goes first: a worker still waiting in Ask would otherwise never finish, and join
    // would hang.
    prompt_.Cancel();
    if (asker_.joinable()) asker_.join();
  }
  ui::QuestionBox* WaitForBox() {
    if (!QTest::qWaitFor(
            [this] { return prompt_.question_box() != nullptr && prompt_.question_box()->isVisible(); },
            5000)) {
      return nullptr;
    }
    return prompt_.question_box();
  }

  // Declared first and so destroyed last, after the port and the prompt that hold pointers to it.
  QWidget window_;
  std::shared_ptr<ui::MessagePort> port_ = std::make_shared<ui::MessagePort>(&window_);
  std::vector<QUrl> opened_;
  UpdatePrompt prompt_{&window_, port_, [this](const QUrl& url) { opened_.push_back(url); }};
  std::thread asker_;
  std::atomic<int> answer_{-1};
};

TEST_F(UpdatePromptTest, HelpLeavesTheQuestionOpenAndYesAnswersIt) {
  window_.show();
  ASSERT_TRUE(prompt_.Hook());
  // The window carries the hook's property, so a second hook of the same purpose is refused.
  EXPECT_NE(ui::SubclassRecord::Find(&window_, ui::kTagUpdateWatch), nullptr);
  UpdatePrompt second(&window_, port_);
  EXPECT_FALSE(second.Hook());

  AskInBackground(UpdateQuestion::kUpdate, {u"Quillmar", u"Update to 1.3?", u"https://help.example/update"});
  ui::QuestionBox* box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillmar"));
  ASSERT_NE(box->buttons()->button(QDialogButtonBox::Help), nullptr);
  box->buttons()->button(QDialogButtonBox::Help)->click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://help.example/update")));
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(answer_.load(), -1);

  box->buttons()->button(QDialogButtonBox::Yes)->click();
  // Once the worker is joined, its result is sure to be stored.
  asker_.join();
  EXPECT_EQ(answer_.load(), 1);
}

TEST_F(UpdatePromptTest, RestartQuestionHasNoHelpAndHelpOpensOnlyWebPages) {
  window_.show();
  ASSERT_TRUE(prompt_.Hook());
  // A help address is passed on purpose, so the missing button follows from the kind of question
  // and not from an empty address.
  AskInBackground(UpdateQuestion::kRestart, {u"Quillmar", u"Restart now?", u"https://help.example/"});
  ui::QuestionBox* box = WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->buttons()->button(QDialogButtonBox::Help), nullptr);
  box->buttons()->button(QDialogButtonBox::No)->click();
  asker_.join();
  EXPECT_EQ(answer_.load(), 0);

  AskInBackground(UpdateQuestion::kUpdate, {u"Quillmar", u"Update?", u"file:///usr/bin/xterm"});
  box = WaitForBox();
  ASSERT_NE(box, nullptr);
  box->buttons()->button(QDialogButtonBox::Help)->click();
  // The Help button exists for this address too, but pressing it opens nothing. The question is
  // still open here, and TearDown cancels it.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(UpdatePromptTest, CancelAnswersAnOpenQuestionNoAndLaterOnesAtOnce) {
  window_.show();
  ASSERT_TRUE(prompt_.Hook());
  AskInBackground(UpdateQuestion::kUpdate, {u"Quillmar", u"Update?", u""});
  ASSERT_NE(WaitForBox(), nullptr);
  prompt_.Cancel();
  asker_.join();
  EXPECT_EQ(answer_.load(), 0);
  // The worker's answer does not wait for the box to go away, so its removal is awaited
  // separately.
  EXPECT_TRUE(QTest::qWaitFor([this] { return prompt_.question_box() == nullptr; }, 2000));
  // Called on the window's own thread, which is possible only because a cancelled prompt returns
  // without waiting for a box.
  EXPECT_FALSE(prompt_.Ask(UpdateQuestion::kRestart, {u"Quillmar", u"Restart?", u""}));
}

}  // namespace
}  // namespace quillmar
