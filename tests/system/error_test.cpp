#include "system/error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(ErrorTest, AResultHoldsAValueOrAnErrorNeverBoth) {
  // Scenario: a value, an error, and the value of a failed Result asked for anyway.
  Result<std::string> value = std::string("digest");
  EXPECT_TRUE(value.ok());
  EXPECT_EQ(value.value(), "digest");
  EXPECT_FALSE(value.error());

  Result<std::string> failed = Error("read x: Is a directory");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "read x: Is a directory");
  EXPECT_DEATH((void)failed.value(), "value\\(\\) of a failed Result: read x: Is a directory");
  EXPECT_DEATH((void)Result<int>{Error()}, "holds no failure");
}

TEST(ErrorTest, SystemErrorsKeepTheirErrnoAndSayWhetherThePathIsMissing) {
  // Scenario: system errors by errno, a plain error, and a wrapper keeping its cause.
  Error missing = systemError("open", "/x/a", ENOENT);
  EXPECT_EQ(missing.text(), "open /x/a: No such file or directory");
  EXPECT_EQ(missing.kind(), Error::Kind::System);
  EXPECT_EQ(missing.systemCode(), ENOENT);
  EXPECT_TRUE(missing.isNotFound());

  EXPECT_FALSE(systemError("read", "/x", EISDIR).isNotFound());
  EXPECT_FALSE(Error("EOF", Error::Kind::EndOfInput).isNotFound());
  EXPECT_EQ(Error("EOF", Error::Kind::EndOfInput).kind(), Error::Kind::EndOfInput);

  Error wrapped("could not replace a: " + missing.text(), missing);
  EXPECT_EQ(wrapped.cause().text(), missing.text());
  EXPECT_EQ(wrapped.kind(), Error::Kind::Other);
}

} // namespace
} // namespace brenvolt
