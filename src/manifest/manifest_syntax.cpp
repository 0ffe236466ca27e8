#include "manifest/manifest_syntax.h"

#include <cstdio>
#include <optional>

namespace brenvolt {

namespace {

/// Accepts every event.
class AnyValue : public JsonHandler {
public:
  void scalar(JsonScalar&) override {}
  void open(JsonKind) override {}
  void close() override {}
  void key(std::string&) override {}
};

/// True when the parser reads all of `text` without a grammar fault: the
/// value is complete, or only more input is missing.
bool parsesToEnd(std::string_view text) {
  AnyValue anyValue;
  TextSource source(text);
  JsonEnd end = feedJsonEvents(source, anyValue);
  if (end.Failure) return false;
  return !end.GrammarFault || end.GrammarFault->Position > text.size();
}

/// Where a string starts that the body ends inside of, if it does. Only
/// called once every token before the last has been read without fault, so
/// outside strings a quote always opens one.
std::optional<size_t> openStringStart(std::string_view body) {
  std::optional<size_t> start;
  for (size_t i = 0; i < body.size(); ++i) {
    if (!start) {
      if (body[i] == '"') start = i;
    } else if (body[i] == '\\') {
      ++i;
    } else if (body[i] == '"') {
      start.reset();
    }
  }
  return start;
}

/// The body with its unfinished last token completed to one of the same kind,
/// or nothing when it doesn't end in an unfinished string, literal or number.
std::optional<std::string> completeLastToken(std::string_view body) {
  if (std::optional<size_t> start = openStringStart(body)) {
    return std::string(body.substr(0, *start)) + "\"\"";
  }
  for (std::string_view literal : {"true", "false", "null"}) {
    for (size_t length = literal.size() - 1; length > 0; --length) {
      if (body.ends_with(literal.substr(0, length)))
        return std::string(body) + std::string(literal.substr(length));
    }
  }
  // An unfinished number ends in a sign, a point or an exponent mark.
  if (!body.empty() && std::string_view("-+.eE").find(body.back()) != std::string_view::npos) {
    return std::string(body) + "0";
  }
  return std::nullopt;
}

/// True when the fault is the end of input inside a value whose bytes so far
/// are all valid.
bool cutShort(std::string_view body, const SyntaxFault& fault) {
  if (fault.Position <= body.size()) return false;
  // The end of input came between two tokens, so every token before it was
  // valid where it stood.
  std::optional<std::string> completed = completeLastToken(body);
  if (!completed) return true;
  // Or the parser stopped inside a token that the end of input cut. Whether
  // the bytes before it were valid shows once the token is completed: the
  // library reports a token it doesn't expect only after reading all of it.
  return parsesToEnd(*completed);
}

/// The parser's message without its tag, with a long last token shortened to
/// its end (where the fault is) and every byte outside printable ASCII
/// written as \xNN.
std::string messageText(const SyntaxFault& fault) {
  std::string text = fault.Message;
  if (text.starts_with("[json.exception.")) {
    size_t tagEnd = text.find("] ");
    if (tagEnd != std::string::npos) text.erase(0, tagEnd + 2);
  }
  constexpr size_t kLongestToken = 40;
  const std::string quoted = "last read: '" + fault.LastToken + "'";
  size_t at = text.find(quoted);
  if (fault.LastToken.size() > kLongestToken && at != std::string::npos) {
    text.replace(at, quoted.size(),
                 "last read: '..." + fault.LastToken.substr(fault.LastToken.size() - kLongestToken) + "'");
  }
  std::string line = "json: ";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      line += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      line += escaped;
    }
  }
  return line;
}

} // namespace

Error syntaxError(std::string_view body, const SyntaxFault& fault) {
  if (cutShort(body, fault)) return Error("unexpected EOF", Error::Kind::EndOfInput);
  return Error(messageText(fault));
}

} // namespace brenvolt
