#include "digest/digest_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/sha256.h"

namespace brenvolt {
namespace {

std::string digestOf(const std::string& bytes) {
  Sha256 digest;
  EXPECT_FALSE(digest.update(bytes.data(), bytes.size()));
  return digest.finish().value();
}

TEST(DigestThreadTest, HashesExactlyTheBytesGivenInOrder) {
  // Scenario: nothing, one byte, and pieces of every size past the queue's bound give the same digest as
  // hashing on the caller's thread.
  std::string bytes;
  for (size_t i = 0; bytes.size() < (5u << 20); ++i) bytes += static_cast<char>((i * 2654435761u) >> 13);
  struct Row {
    std::string Scenario;
    std::string Bytes;
    std::vector<size_t> Pieces; ///< sizes fed in turn, repeated to the end
  };
  const std::vector<Row> rows = {
      {"nothing", "", {1}},
      {"one byte", "a", {1}},
      {"64 KiB pieces", bytes, {65536}},
      {"odd pieces", bytes, {1, 7, 65537, 3000, 0}},
      {"pieces larger than the queue", bytes, {3u << 20}},
  };
  for (const Row& row : rows) {
    DigestThread digest;
    size_t at = 0;
    for (size_t i = 0; at < row.Bytes.size(); ++i) {
      size_t size = std::min(row.Pieces[i % row.Pieces.size()], row.Bytes.size() - at);
      digest.update(row.Bytes.data() + at, size);
      at += size;
    }
    Result<std::string> text = digest.finish();
    ASSERT_TRUE(text.ok()) << row.Scenario;
    EXPECT_EQ(text.value(), digestOf(row.Bytes)) << row.Scenario;
  }
}

TEST(DigestThreadTest, GoesAwayWithWorkStillQueued) {
  // Scenario: a download that fails mid-way drops its digest unfinished; the thread stops without hashing on.
  std::string piece(1 << 20, 'x');
  for (int i = 0; i < 3; ++i) {
    DigestThread digest;
    for (int j = 0; j < 8; ++j) digest.update(piece.data(), piece.size());
  }
}

} // namespace
} // namespace brenvolt
