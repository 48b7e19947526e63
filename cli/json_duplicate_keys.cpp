// A scan over well-formed JSON for keys given twice in the objects of its top-level array.
#include "cli/json_duplicate_keys.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <set>

namespace quillmar::cli {

namespace {

// The end of the string literal that starts at `open` (the index after its closing quote).
std::size_t StringEnd(std::string_view json, std::size_t open) {
  std::size_t i = open + 1;
  while (i < json.size() && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
  return i + 1;
}

// A string literal's text; escapes are decoded by the JSON reader itself, so that "a" and
// "\u0061" are the same key, as they are to the reader.
std::string KeyText(std::string_view literal) {
  if (literal.find('\\') == std::string_view::npos) return std::string(literal.substr(1, literal.size() - 2));
  const QByteArray wrapped = "[" + QByteArray(literal.data(), static_cast<qsizetype>(literal.size())) + "]";
  return QJsonDocument::fromJson(wrapped).array().at(0).toString().toStdString();
}

}  // namespace

std::optional<DuplicateKey> FindDuplicateKey(std::string_view json) {
  int depth = 0;
  std::size_t element = 0;
  bool elementStarted = false;  // at depth 1: the current element has begun
  bool inElementObject = false;
  bool expectKey = false;
  std::set<std::string> keys;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (depth == 1 && c != ',' && c != ']' && !elementStarted) {
      elementStarted = true;
      inElementObject = c == '{';
      keys.clear();
    }
    if (c == '"') {
      const std::size_t end = StringEnd(json, i);
      if (depth == 2 && inElementObject && expectKey) {
        std::string key = KeyText(json.substr(i, end - i));
        if (!keys.insert(key).second) return DuplicateKey{element, std::move(key)};
        expectKey = false;
      }
      i = end;
      continue;
    }
    switch (c) {
      case '{':
      case '[':
        ++depth;
        if (depth == 2) expectKey = c == '{';
        break;
      case '}':
      case ']':
        --depth;
        break;
      case ',':
        if (depth == 1) {
          ++element;
          elementStarted = false;
        } else if (depth == 2) {
          expectKey = true;
        }
        break;
      default:
        break;
    }
    ++i;
  }
  return std::nullopt;
}

}  // namespace quillmar::cli
