// An in-memory XML tree over libxml2, addressed by backslash-separated element paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "text/wide_string.h"

struct _xmlDoc;
struct _xmlNode;

namespace quillmar {

// Paths are names separated by backslashes; empty names are skipped. The first name
// addresses the root element, each further name an attribute or child of the node reached
// so far, attributes first, compared without regard to case. "#text" (exactly so) stays on
// the node and yields its text. The text of an element is all text beneath it; the text of
// an attribute is its value. Numbers kept as text are unsigned 64-bit decimals; a leading
// minus gives the two's complement, so callers that keep signed 32-bit values take the
// low 32 bits.
//
// Parsing never resolves external entities, never loads a DTD and never touches the
// network, whatever the flags say. Without kAllowDocumentType a document that carries a
// document type declaration is refused outright. A text with an element of more than
// kMaxAttributesPerElement attributes is refused by a linear scan before libxml2 sees it:
// its parser checks each attribute against all before it on the element, so the time grows
// with the square of their number, and no format of this program needs that many.
class XmlDocument {
 public:
  using Node = _xmlNode*;  // an element or an attribute of this document
  enum CreationFlags : std::uint32_t {
    kNoValidation = 1,
    kNoExternals = 2,
    kAllowDocumentType = 4,
  };
  enum NodeKind : int { kChildNode = 0, kAttributeNode = 1 };
  // Receives kind, node, name and text; returns 1 to stop and anything else to go on.
  using Callback = std::function<int(int kind, Node node, std::u16string_view name, std::u16string_view text)>;

  // The most attributes (namespace declarations included) any element may carry: the settings
  // file keeps every value of one key on one element (about 25 today); an alias needs 7,
  // an update answer's url element and a saved row 3 each.
  static constexpr std::size_t kMaxAttributesPerElement = 64;
  // The largest file `LoadFile` reads unless told otherwise.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;

  XmlDocument() = default;
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Starts an empty document. 1 on success.
  int Create(std::uint32_t flags);
  void Release();
  bool IsCreated() const { return document_ != nullptr; }

  // 1 when the file was read and is well-formed; the document is then replaced. A file
  // larger than `max_bytes` is refused unread.
  int LoadFile(std::u16string_view path, std::size_t max_bytes = kMaxFileBytes);
  // Tries the text as UTF-16, then its low bytes in the encoding its declaration names,
  // then once more without the declaration's encoding.
  int LoadText(std::u16string_view text);
  // Writes the tree as UTF-8, replacing the file only once the whole text was written.
  int SaveFile(std::u16string_view path) const;

  int ReadValue(std::u16string_view path, WideString& text, Node start = nullptr) const;
  std::uint64_t ReadNumber(std::u16string_view path, std::uint64_t default_value, Node start = nullptr) const;
  // Creates missing elements along the path and sets the last node's text to the number.
  int WriteNumber(std::u16string_view path, std::uint64_t value, Node start = nullptr);
  // The node at the path, creating missing elements; nullptr on failure.
  Node NodeAt(std::u16string_view path, Node start = nullptr);
  // Offers every attribute and then every child of the node at the path to the callback
  // (the root alone for an empty path). The last callback result, 0 if the path was not found.
  int Enumerate(std::u16string_view path, const Callback& callback, Node start = nullptr) const;

  // Appends an element to the parent (the document when absent: it holds one root at most).
  int AddElement(Node parent, std::u16string_view name, std::optional<std::u16string_view> text,
                 Node* created = nullptr);
  int SetAttribute(Node node, std::u16string_view name, std::u16string_view value);
  int SetText(Node node, std::u16string_view text);
  // One step of a path walk from `node` (the document when nullptr); see the class comment.
  // On a match `node` moves there and `text` holds its text; without a match `text` is
  // empty and the result is the last callback result (0 without one).
  int FindChild(std::optional<std::u16string_view> name, const Callback* callback, WideString& text,
                Node& node) const;
  // The same step without the text: true when `node` moved to the named child.
  bool StepTo(std::u16string_view name, Node& node) const;

  static WideString NodeName(Node node);
  static WideString NodeText(Node node);
  // Reads an unsigned 64-bit decimal number at the start of the text (see the class comment).
  static std::optional<std::uint64_t> ParseNumberText(std::u16string_view text);
  // False when some element of the text carries more than `limit` attributes. The text is
  // bytes in an encoding that keeps ASCII as it is, or UTF-16 (`utf16`, or a byte order mark
  // says so); malformed text is counted as best it can be, the parser refuses it anyway.
  static bool AttributesWithinLimit(std::string_view bytes, std::size_t limit, bool utf16 = false);

 private:
  int Parse(const char* bytes, std::size_t size, const char* encoding);

  _xmlDoc* document_ = nullptr;
  std::uint32_t flags_ = 0;
};

}  // namespace quillmar
