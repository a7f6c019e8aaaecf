#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/input.h"

namespace {

// A fake standard input handing out scripted chunks.
std::vector<std::string> chunks;
size_t nextChunk = 0;
// Like a pipe: readable while bytes wait and once it has ended.
bool fakeAvailable() { return true; }
int fakeRead(char* buffer, int size) {
  if (nextChunk >= chunks.size()) return 0;
  std::string& c = chunks[nextChunk];
  int n = static_cast<int>(c.size()) < size ? static_cast<int>(c.size()) : size;
  c.copy(buffer, static_cast<size_t>(n));
  c.erase(0, static_cast<size_t>(n));
  if (c.empty()) ++nextChunk;
  return n;
}

struct InputTest : ::testing::Test {
  void feed(std::vector<std::string> script) {
    chunks = std::move(script);
    nextChunk = 0;
    setInputSource({fakeAvailable, fakeRead});
  }
  void TearDown() override { resetInput(); }
  std::string line(int blocking = 1) {
    char out[kInputLineSize];
    int r = readInputLine(blocking, out);
    return r == 1 ? std::string(out) : r == 0 ? "<none>" : "<end>";
  }
};

TEST_F(InputTest, LinesSplitAcrossChunksAndCarriageReturns) {
  feed({"uc", "i\r\nisre", "ady\n", "go de", "pth 3\r\n"});
  EXPECT_EQ(line(0), "<none>");  // "uc" alone is no line yet
  EXPECT_TRUE(readerHasPartialLine());
  EXPECT_EQ(line(0), "uci");
  EXPECT_EQ(line(), "isready");
  EXPECT_EQ(line(), "go depth 3");
  EXPECT_EQ(line(), "<end>");
  EXPECT_TRUE(readerInputEnded());
}

TEST_F(InputTest, LastLineWithoutLineEndIsNotLost) {
  feed({"new\nquit"});
  EXPECT_EQ(line(), "new");
  EXPECT_EQ(line(), "quit");
  EXPECT_EQ(line(), "<end>");
}

int overlongNotices = 0;

TEST_F(InputTest, OverlongLineIsDroppedWholeAndReadingGoesOn) {
  std::string longLine(20000, 'x');
  overlongNotices = 0;
  inputState.overlongLineNotice = [] { ++overlongNotices; };
  feed({longLine + "\nisready\n"});
  EXPECT_EQ(line(), "isready");  // no cut piece of the long line is a line
  EXPECT_EQ(line(), "<end>");
  EXPECT_EQ(overlongNotices, 1);
  inputState.overlongLineNotice = nullptr;
}

TEST_F(InputTest, OverlongWordIsCutAndReadingGoesOn) {
  std::string longWord(20000, 'x');
  feed({longWord.substr(0, 5000), longWord.substr(5000) + "\nquit\n"});
  char word[64];
  EXPECT_EQ(readInputWord(word, sizeof word), 63);
  EXPECT_EQ(std::string(word), std::string(63, 'x'));
  EXPECT_EQ(line(), "");  // the end of the word's line
  EXPECT_EQ(line(), "quit");
}

TEST_F(InputTest, WordsComeFromTheSameBuffer) {
  feed({"bail\n", "  3000 next\n"});
  EXPECT_EQ(line(), "bail");
  char word[64];
  EXPECT_EQ(readInputWord(word, sizeof word), 4);
  EXPECT_STREQ(word, "3000");
  EXPECT_EQ(line(), " next");
}

TEST_F(InputTest, NonBlockingReadSeesTheEnd) {
  feed({});
  EXPECT_EQ(line(0), "<none>");
  EXPECT_TRUE(readerInputEnded());
  EXPECT_EQ(line(), "<end>");
  EXPECT_TRUE(readerInputEnded());
}

// A fresh reader forgets everything of the old one: a buffered partial
// line, the end of input and the dropping of an overlong line.
TEST_F(InputTest, WholeReaderResetForgetsTheBufferAndTheEnd) {
  feed({"uc"});
  EXPECT_EQ(line(0), "<none>");
  ASSERT_TRUE(readerHasPartialLine());
  inputState = InputState{};
  EXPECT_FALSE(readerHasPartialLine());

  feed({std::string(9000, 'x')});
  EXPECT_EQ(line(0), "<none>");  // the overlong line is being dropped
  EXPECT_EQ(line(), "<end>");
  ASSERT_TRUE(readerInputEnded());
  inputState = InputState{};
  EXPECT_FALSE(readerInputEnded());
  inputState.source = {fakeAvailable, fakeRead};
  chunks = {"isready\n"};
  nextChunk = 0;
  EXPECT_EQ(line(), "isready");
}

}  // namespace
